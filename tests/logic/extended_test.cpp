// The extended type's contract, case by case. Needs no reference library,
// so it also runs on every cross-built architecture.
#include "logic/extended.h"
#include "logic/reading_step.h"

#include <cfloat>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace cohensf2 {
namespace {

// The leading bit of a 64-bit significand. E(kTop, e) is therefore 2^(63 + e), and E(kTop, 1) is
// 2^64.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// The value is significand * 2^exponent, with the exponent counted from the last bit and not from
// the first: 10 is 0xA000000000000000 * 2^-60. The calls here all pass a significand with its
// leading bit set.
Extended E(std::uint64_t significand, int exponent) { return Extended::FromNormal(significand, exponent); }
// Counts in units of the least subnormal, 2^-16445, so significand must stay below kTop.
Extended Subnormal(std::uint64_t significand) { return Extended::FromFields(false, 0, significand); }
// This is (2^64 - 1) * 2^16320, one last place short of 2^16384.
Extended Max() { return Extended::FromFields(false, 0x7FFE, ~std::uint64_t{0}); }

std::uint64_t Bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

struct OperationCase {
    const char* what;
    Extended result;
    Extended expected;
};

TEST(Extended, ArithmeticFollowsTheContract) {
    const Extended one = Extended::FromUnsigned(1);
    const Extended two = Extended::FromUnsigned(2);
    // The last place at 2^64 is worth 2. Adding 1 is thus a tie and falls back to the even 2^64,
    // while 2^64 + 3 lies midway between 2^64 + 2 and 2^64 + 4 and goes to the latter, whose
    // significand is even. For the largest value the last place is 2^16320, so E(kTop, 16256),
    // which is 2^16319, is exactly half of it.
    const OperationCase cases[] = {
        {"10", Extended::FromUnsigned(10), E(0xA000000000000000, -60)},
        {"1/3 rounds up", one / Extended::FromUnsigned(3), E(0xAAAAAAAAAAAAAAAB, -65)},
        {"2/3 rounds up", two / Extended::FromUnsigned(3), E(0xAAAAAAAAAAAAAAAB, -64)},
        {"(2^64 - 1) + 1", Extended::FromUnsigned(~std::uint64_t{0}) + one, E(kTop, 1)},
        {"2^64 + 1: tie to even", E(kTop, 1) + one, E(kTop, 1)},
        {"2^64 + 3: tie to even, up", E(kTop, 1) + Extended::FromUnsigned(3), E(kTop | 2, 1)},
        {"2^64 - 1/2: tie to even, up", Extended::FromUnsigned(~std::uint64_t{0}) + E(kTop, -64), E(kTop, 1)},
        {"largest * 2", Max() * two, Extended::Infinity(false)},
        {"largest + half an ulp: tie goes up", Max() + E(kTop, 16256), Extended::Infinity(false)},
        {"least subnormal / 2: tie to zero", Subnormal(1) / two, Extended()},
        {"3 least subnormals / 2: tie to even", Subnormal(3) / two, Subnormal(2)},
        {"least normal / 2", E(kTop, -16445 + 1) / two * two, E(kTop, -16445 + 1)},
        {"subnormal + subnormal becomes normal", Subnormal(kTop - 1) + Subnormal(1), E(kTop, -16445)},
        {"x - x is +0", Extended::FromUnsigned(7) - Extended::FromUnsigned(7), Extended()},
        {"-0 + -0 is -0", -Extended() + -Extended(), -Extended()},
        {"1 - 2^-64 is exact", one - E(kTop, -127), E(~std::uint64_t{0}, -64)},
        {"1 - 2^-65: tie to even, back to 1", one - E(kTop, -128), one},
        {"-5 * 0 is -0", Extended::FromUnsigned(5) * -Extended(), -Extended()},
        {"1 / 0 is infinity", one / Extended(), Extended::Infinity(false)},
        {"0.1 from the double, exactly", Extended::FromDouble(0.1), E(0xCCCCCCCCCCCCD000, -67)},
        {"the least subnormal double", Extended::FromDouble(4.9406564584124654e-324), E(kTop, -1074 - 63)},
    };
    for (const OperationCase& c : cases) {
        EXPECT_TRUE(Identical(c.result, c.expected))
            << c.what << ": " << std::hex << c.result.BiasedExponent() << ":" << c.result.Significand();
    }
    // The invalid operations are asked for IsNaN and kept out of the table, so the test does not
    // fix the sign or remaining bits of a NaN.
    EXPECT_TRUE((Extended() / Extended()).IsNaN());
    EXPECT_TRUE((Extended::Infinity(false) - Extended::Infinity(false)).IsNaN());
    EXPECT_TRUE((Extended::Infinity(true) * Extended()).IsNaN());
}

// An exact cancellation is +0 whichever operand is negative, and for
// subnormal, normal and the largest magnitudes alike; only -0 + -0 is -0.
TEST(Extended, ExactCancellationsArePlusZero) {
    const Extended seven = Extended::FromUnsigned(7);
    // The negative operand appears both first and second, since a sign simply taken over from one
    // side would pass in one order and fail in the other.
    const struct {
        const char* what;
        Extended result;
    } cases[] = {
        {"7 - 7", seven - seven},
        {"-7 + 7", -seven + seven},
        {"7 + -7", seven + -seven},
        {"-7 - -7", -seven - -seven},
        {"-(largest) + largest", -Max() + Max()},
        {"least subnormal - least subnormal", Subnormal(1) - Subnormal(1)},
        {"-(subnormal) + subnormal", -Subnormal(kTop - 1) + Subnormal(kTop - 1)},
        {"+0 + -0", Extended() + -Extended()},
        {"-0 + +0", -Extended() + Extended()},
    };
    for (const auto& c : cases) {
        // == would not do here, because it treats -0 and +0 as equal.
        EXPECT_TRUE(Identical(c.result, Extended())) << c.what << ": sign " << c.result.SignBit();
    }
}

// The reading step's two roundings, at the places where they bite: the
// product's last bits, the digit against the product's last place, the
// carries out of 64 bits, and the top of the range.
TEST(Extended, TimesTenPlusRoundsTwiceLikeTheGeneralSteps) {
    const std::uint64_t ones = ~std::uint64_t{0};
    struct Case {
        const char* what;
        Extended n;
        unsigned digit;
        Extended expected;
    };
    // 2^63 * 10 has a last place of 8, so digit 7 is 7/8 of it and digit 4 a tie. With n = 2^63 +
    // 1 the product is 1.25 places above that and rounds to 1; adding 4 makes 1.5, a tie that goes
    // to the even 2. Digit 0 shows the rounding of the product alone. 0xCCCCCCCCCCCCCCCC * 10 is
    // 2^67 - 8 exactly, and adding 9 crosses 2^67, where the last place doubles to 16 and the
    // extra 1 is lost.
    const Case cases[] = {
        {"2^63: exact product, 7/8 of its last place up", E(kTop, 0), 7, E(0xA000000000000001, 3)},
        {"2^63: a half, ties to even", E(kTop, 0), 4, E(0xA000000000000000, 3)},
        {"2^63 + 1: a half, ties to even, up", E(kTop | 1, 0), 4, E(0xA000000000000002, 3)},
        {"product a tie, kept part even: stays", E(kTop | 2, 0), 0, E(0xA000000000000002, 3)},
        {"product a tie, kept part odd: up", E(kTop | 6, 0), 0, E(0xA000000000000008, 3)},
        {"product of 68 bits a tie, even: stays", E(0xCCCCCCCCCCCCCCD4, 0), 0, E(0x8000000000000004, 4)},
        {"product of 68 bits a tie, odd: up", E(0xCCCCCCCCCCCCCCDC, 0), 0, E(0x800000000000000A, 4)},
        {"all ones: product rounds up a place", E(ones, 0), 9, E(0xA000000000000000, 4)},
        {"digit 8 is one last place at 2^3", E(kTop, 0), 8, E(0xA000000000000001, 3)},
        {"digit carries out of 64 bits", E(0xCCCCCCCCCCCCCCCC, 0), 9, E(0x8000000000000000, 4)},
        {"the digit vanishes from 2^5 up", E(kTop, 2), 9, E(0xA000000000000000, 5)},
        {"largest finite times ten overflows", E(ones, 16320), 0, Extended::Infinity(false)},
    };
    const Extended ten = Extended::FromUnsigned(10);
    for (const Case& c : cases) {
        // The general operators round once in the product and once in the sum, which TimesTenPlus
        // has to reproduce bit for bit.
        const Extended general = c.n * ten + Extended::FromUnsigned(c.digit);
        const Extended fast = TimesTenPlus(c.n, c.digit);
        EXPECT_TRUE(Identical(fast, general)) << c.what << ": " << std::hex << fast.BiasedExponent() << ":"
                                              << fast.Significand() << " vs " << general.Significand();
        // The fixed expectation catches the case where both ways agree on the same wrong result.
        EXPECT_TRUE(Identical(fast, c.expected)) << c.what << ": " << std::hex << fast.BiasedExponent() << ":"
                                                 << fast.Significand();
    }
}

struct DoubleCase {
    const char* what;
    Extended value;
    double expected;
};

TEST(Extended, RoundsToTheNearestDoubleTiesToEven) {
    // 2^1024 - 2^970 lies midway between the largest double and 2^1024, and the tie goes up to
    // infinity; one unit less in the significand stays at DBL_MAX. Likewise 1 + 3 * 2^-53 is
    // midway between 1 + 2^-52 and 1 + 2^-51, and the latter is even. The least subnormal double
    // is 2^-1074, so 2^-1075 is a tie with zero.
    const DoubleCase cases[] = {
        {"0.36 step by step", Extended::FromDouble(0.36) / (Extended::FromUnsigned(1) - Extended::FromDouble(0.36)), 0.5625},
        {"2^1024 - 2^970 rounds up", E(0xFFFFFFFFFFFFFC00, 960), std::numeric_limits<double>::infinity()},
        {"just below stays finite", E(0xFFFFFFFFFFFFFBFF, 960), DBL_MAX},
        {"1 + 2^-53: tie to even", E(kTop | 0x400, -63), 1.0},
        {"1 + 3 * 2^-53: tie to even, up", E(kTop | 0xC00, -63), 1.0 + 4 * DBL_EPSILON / 2},
        {"half the least subnormal double", E(kTop, -1075 - 63), 0.0},
        {"just above half of it", E(kTop | 1, -1075 - 63), 4.9406564584124654e-324},
        {"below every double", Subnormal(1), 0.0},
        {"negative below every double", -Subnormal(1), -0.0},
        {"infinity", -Extended::Infinity(false), -std::numeric_limits<double>::infinity()},
    };
    // The comparison is on bits because one row expects -0.0, which equals 0.0 as a number.
    for (const DoubleCase& c : cases) EXPECT_EQ(Bits(c.value.ToDouble()), Bits(c.expected)) << c.what;
    EXPECT_TRUE(Extended::FromDouble(std::numeric_limits<double>::quiet_NaN()).IsNaN());
}

TEST(Extended, OrdersNumerically) {
    // The list must rise strictly, as the loop compares neighbours only. Subnormal(kTop - 1) and
    // E(kTop, -16445) are one unit apart across the border between subnormal and normal numbers.
    const Extended values[] = {-Extended::Infinity(false), -Max(), Extended::FromDouble(-1.0), -Subnormal(1),
                               Extended(), Subnormal(1), Subnormal(kTop - 1), E(kTop, -16445),
                               Extended::FromDouble(1.0), Max(), Extended::Infinity(false)};
    for (std::size_t i = 0; i + 1 < std::size(values); ++i) {
        EXPECT_LT(values[i], values[i + 1]) << i;
        EXPECT_GT(values[i + 1], values[i]) << i;
    }
    // The two zeros are equal in value although Identical tells them apart.
    EXPECT_EQ(Extended(), -Extended());
    const Extended nan = Extended() / Extended();
    // A NaN is unordered: it is neither equal to itself nor less than zero.
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < Extended());
}

}  // namespace
}  // namespace cohensf2
