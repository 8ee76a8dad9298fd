// The production conversion against the MPFR/GMP model, over the
// documented corner cases and many random texts.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "logic/conversion.h"
#include "logic/reading_step.h"
#include "logic/table.h"
#include "tests/reference/reference.h"
#include "tests/reference/x87.h"

namespace cohensf2 {
namespace {

using reference::Outcome;

// The status is compared for whichever outcome the model reports, but the text of the line only
// when the model produces one. The ASSERT macros return from this function alone, so a caller that
// wants to stop at the first mismatch has to ask HasFatalFailure itself.
void ExpectSameAsReference(const std::string& text, char sep) {
    std::string line;
    const ConversionStatus status = TryComputeResultLine(text, sep, line);
    const reference::Result ref = reference::Compute(text, sep, kNotBelowOneLine);
    switch (ref.outcome) {
        case Outcome::kLine:
            ASSERT_EQ(status, ConversionStatus::kOk) << "'" << text << "'";
            ASSERT_EQ(line, ref.line) << "'" << text << "'";
            break;
        case Outcome::kNotANumber:
            ASSERT_EQ(status, ConversionStatus::kNotANumber) << "'" << text << "'";
            break;
        case Outcome::kOverflow:
            ASSERT_EQ(status, ConversionStatus::kOverflow) << "'" << text << "'";
            break;
    }
}

// These are 56 exponents in three tiers: the units 0 to 31, the multiples of 32 up to 480, and the
// multiples of 512 up to 4608. One from each tier adds up to any power below 5120; 4951, for
// example, is 4608 + 320 + 23.
TEST(PowerOfTenFactors, AreTheNearestExtendedValues) {
    std::vector<int> ks;
    for (int k = 0; k < 32; ++k) ks.push_back(k);
    for (int i = 1; i < 16; ++i) ks.push_back(32 * i);
    for (int i = 1; i < 10; ++i) ks.push_back(512 * i);
    for (int k : ks) {
        unsigned long long significand = 0;
        long exponent = 0;
        reference::NearestExtendedPowerOfTen(k, significand, exponent);
        const Extended nearest = Extended::FromNormal(significand, static_cast<int>(exponent));
        // Identical is stricter than ==, which lets zeros of opposite sign pass as equal.
        EXPECT_TRUE(Identical(PowerOfTenFactor(k), nearest)) << "10^" << k;
    }
}

// Regression guard: building 10^4608 by repeated multiplication drifts
// away from the nearest value, which changes printed results.
TEST(PowerOfTenFactors, RepeatedMultiplicationWouldBeWrong) {
    // The first product is 1 times the factor and loses nothing, so whatever drift there is comes
    // from the eight products after it.
    Extended built = Extended::FromUnsigned(1);
    for (int i = 0; i < 9; ++i) built = built * PowerOfTenFactor(512);
    EXPECT_NE(built, PowerOfTenFactor(4608));
}

TEST(Differential, FixedTextMatchesTheRationalModel) {
    // The seed is fixed, so a failing value turns up again on the next run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // The shift leaves a 53-bit integer, which a double holds exactly, and ldexp scales it by
        // 2^-100 to 2^19 without rounding. The values therefore run from 0 to just under 2^72.
        const double v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 100);
        ASSERT_EQ(FormatFixed(v, 6, 3), reference::FixedText(v, 6, 3)) << v;
        // The negated value is formatted with a different pair of arguments, so one drawn value
        // exercises both signs and two layouts.
        ASSERT_EQ(FormatFixed(-v, 7, 2), reference::FixedText(-v, 7, 2)) << v;
    }
}

TEST(Differential, CornerTextsMatchTheModel) {
    // Several neighbours lie on either side of a rounding limit. 2,4703282292062327e-324 is just
    // under half the least subnormal double and the text ending in 8 is just over it;
    // 1,7976931348623158e308 still rounds to the largest double, while the one ending in 9 is past
    // the point where doubles become infinite. The pair at 1,18973149535723176e4932 does the same
    // for the largest extended value.
    const char* texts[] = {
        "0,36", "0,05882352941176471", "0,9999999", "0,9999999999999999", "0,99999999999999994",
        "0,99999999999999995", "1e-4951", "1e-4950", "3,6e-4951", "1,8e-4951", "-1e-4951",
        "1e4932", "1,18e4932", "1,19e4932", "1,189731495357231765e4932", "1,189731495357231766e4932",
        "2,2250738585072014e-308", "4,9406564584124654e-324", "2,4703282292062327e-324",
        "2,4703282292062328e-324", "1,7976931348623158e308", "1,7976931348623159e308",
        "123456789012345678901234567890e-30", "0,1234567890123456789012345", "1e499", "1e-499",
        "0,00000000000000000000000000000000000001e38", ",e5", "-,e-5", "99999999999999999999",
    };
    // Each text is also read with the separator it was not written for, and the model decides what
    // the result must be. There is no check for a fatal failure here, so one bad text does not
    // hide the ones after it.
    for (const char* t : texts) {
        ExpectSameAsReference(t, ',');
        ExpectSameAsReference(t, '.');
    }
}

// Random texts: mostly well-formed numbers of every size, some mutated.
std::string RandomText(std::mt19937_64& rng, char sep) {
    // Gives 0 to n - 1. n must not be 0, because it is the divisor; the calls below that could
    // meet an empty range guard against it.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto digits = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    };
    std::string t(pick(8) == 0 ? pick(3) : 0, ' ');
    if (pick(3) == 0) t += "+-"[pick(2)];
    // One text in four gets up to 39 digits before the separator, more than a 64-bit significand
    // can hold; the others get two at most. Both can be empty, which yields texts such as "-,5".
    t += digits(pick(4) == 0 ? pick(40) : pick(3));
    // Up to 39 digits follow the separator in one case of five, otherwise up to 19. Zero digits
    // are possible, so a separator may stand at the end or entirely alone.
    if (pick(4) != 0) t += sep + digits(pick(5) == 0 ? pick(40) : pick(20));
    if (pick(3) == 0) {
        t += "eE"[pick(2)];
        if (pick(2) == 0) t += "+-"[pick(2)];
        const std::size_t n = pick(6);
        // Half of the exponents are numbers from 0 to 399, or plain 0 when n is 0. The other half
        // are n raw digits: with n = 0 the "e" has nothing after it, and with n = 5 the exponent
        // can be far beyond the range or start with zeros.
        t += pick(2) == 0 ? std::to_string(pick(n == 0 ? 1 : 400)) : digits(n);
    }
    if (pick(8) == 0) t += std::string(pick(3), ' ');
    // Overwrites a single character in one text of ten. The test for an empty text comes first
    // because pick(0) would divide by zero.
    if (pick(10) == 0 && !t.empty()) {
        static const char kJunk[] = " +-eE.,0123456789\tx";
        // The - 1 leaves out the terminating zero of kJunk, so no NUL character enters the text.
        t[pick(t.size())] = kJunk[pick(sizeof kJunk - 1)];
    }
    return t;
}

TEST(Differential, RandomTextsMatchTheModel) {
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 100000; ++i) {
        const char sep = i % 2 == 0 ? ',' : '.';
        ExpectSameAsReference(RandomText(rng, sep), sep);
        // A failed ASSERT inside the helper only leaves the helper. Without this line the loop
        // would carry on and report mismatch after mismatch.
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Values in [0, 1) with every kind of binary expansion, straight as doubles.
TEST(Differential, RandomEtaSquaredValuesMatchTheModel) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 100000; ++i) {
        // A 53-bit integer times 2^-53 lies in [0, 1), and the further 0 to 7 places move some
        // values down below 2^-7. The scaling is exact.
        const double x = std::ldexp(static_cast<double>(rng() >> 11), -53 - static_cast<int>(rng() % 8));
        char text[64];
        // 17 significant digits are enough to identify any double, so 0.1 is written as
        // 0.10000000000000001. Values below 0.0001 come out with an exponent, which tests that
        // notation as well.
        std::snprintf(text, sizeof text, "%.17g", x);
        ExpectSameAsReference(text, '.');
        if (testing::Test::HasFatalFailure()) return;
    }
}


// ---- Single operations: Extended against MPFR, and against the x87 ---------

using reference::ExtendedBits;
using reference::Operation;

ExtendedBits BitsOf(const Extended& v) { return {v.SignBit(), v.BiasedExponent(), v.Significand()}; }
Extended FromBits(const ExtendedBits& b) { return Extended::FromFields(b.negative, b.biased_exponent, b.significand); }

// Runs the operators under test, so that one parameter can select the same operation here and in
// the references.
Extended ApplyExtended(Operation op, const Extended& a, const Extended& b) {
    switch (op) {
        case Operation::kMultiply: return a * b;
        case Operation::kDivide: return a / b;
        case Operation::kAdd: return a + b;
        case Operation::kSubtract: return a - b;
    }
    return Extended();
}

// Operands that reach the hard cases often: significands with long runs of
// zeros or ones (exact and halfway results), the subnormal range, the edge
// of overflow, and close exponents (cancellation in sums).
class OperandSource {
public:
    // The tests pass different seeds, so each works through its own sequence of operands.
    explicit OperandSource(std::uint64_t seed) : rng_(seed) {}

    // Always with its leading bit: the x87 treats anything else above the
    // subnormal range as an invalid operand.
    std::uint64_t Significand() { return AnySignificand() | std::uint64_t{1} << 63; }

    // Mixes six equally likely draws, two of them plain random. Only the case near 2^64 can lack
    // the leading bit, when its shift is small, which is why Significand sets that bit again.
    // Shift counts stay below 64, since a shift by the full width is undefined.
    std::uint64_t AnySignificand() {
        const std::uint64_t top = std::uint64_t{1} << 63;
        switch (Pick(6)) {
            case 0: return top | (rng_() >> Pick(64));                        // few low bits
            // With a pick of 3 the mask clears the lowest three bits; with 63 only the leading bit
            // survives.
            case 1: return (top | rng_()) & ~((std::uint64_t{1} << Pick(64)) - 1);  // zeros below
            case 2: return ~std::uint64_t{0} - (rng_() >> Pick(64));          // near 2^64
            case 3: return top | (std::uint64_t{1} << Pick(63));                // two bits
            default: return top | rng_();
        }
    }

    // Never returns 0 or 0x7FFF, the exponents of zeros and subnormals and of infinities and NaNs;
    // Value puts those in itself. Five draws in eight fall within about 70 powers of two of 1, so
    // that products and quotients often stay in range.
    std::uint16_t Exponent() {
        switch (Pick(8)) {
            case 0: return static_cast<std::uint16_t>(1 + Pick(140));            // bottom of the range
            case 1: return static_cast<std::uint16_t>(0x7FFE - Pick(140));       // top of the range
            case 2: return static_cast<std::uint16_t>(1 + Pick(0x7FFE));        // anywhere
            default: return static_cast<std::uint16_t>(16383 - 70 + Pick(140)); // ordinary sizes
        }
    }

    ExtendedBits Value() {
        ExtendedBits v{Pick(2) == 0, Exponent(), Significand()};
        switch (Pick(64)) {
            // The significand arrives with its leading bit set. Shifting by at least 1 clears that
            // bit, as a subnormal requires, and shifting by at most 63 leaves at least the value
            // 1, so this case never turns into zero.
            case 0: v.biased_exponent = 0; v.significand >>= 1 + Pick(63); break;  // subnormal
            case 1: v.biased_exponent = 0; v.significand = 0; break;                  // zero
            // An infinity: the highest exponent with nothing but the leading bit. NaNs are not
            // drawn as operands; they arise as results, for instance from 0 / 0.
            case 2: v.biased_exponent = 0x7FFF; v.significand = std::uint64_t{1} << 63; break;
            default: break;
        }
        return v;
    }

    // A second operand near the first in size, for sums and differences.
    ExtendedBits Near(const ExtendedBits& a) {
        ExtendedBits b = Value();
        // Three times in four the exponent is tied to that of a. A zero, subnormal or infinite a
        // keeps an unrelated partner.
        if (Pick(4) != 0 && a.biased_exponent != 0 && a.biased_exponent != 0x7FFF) {
            // The distance is -140 to 140 places. That covers operands whose 64 bits overlap as
            // well as those where the smaller one lies wholly below the last place of the larger.
            const long e = static_cast<long>(a.biased_exponent) + static_cast<long>(Pick(281)) - 140;
            // Clamping to 1 and 0x7FFE keeps b a normal number, so an a at the edge of the range
            // cannot push b into the special exponents.
            b.biased_exponent = static_cast<std::uint16_t>(e < 1 ? 1 : (e > 0x7FFE ? 0x7FFE : e));
            if (b.significand >> 63 == 0) b.significand |= std::uint64_t{1} << 63;
            // A shift by s leaves the top s bits equal to those of a. With s = 63 the two differ
            // in the last bit at most, and a difference at equal exponents cancels nearly
            // everything.
            if (Pick(4) == 0) b.significand = a.significand ^ (rng_() >> Pick(64));  // cancellation
            // A shift of 0 can flip the leading bit, and b may have come from Value as zero or
            // subnormal, so the bit is set last.
            b.significand |= std::uint64_t{1} << 63;
        }
        return b;
    }

    // a / b lands close to halfway between two extended values.
    std::pair<ExtendedBits, ExtendedBits> NearHalfwayQuotient() {
        ExtendedBits b{Pick(2) == 0, Exponent(), Significand()};
        // __extension__ keeps GCC and Clang from warning about the non-standard 128-bit type in
        // pedantic builds.
        __extension__ typedef unsigned __int128 U128;
        const std::uint64_t h = Significand();
        // b * (h + 1/2), rounded down; it has 127 or 128 bits. Its top 64
        // bits a make a / b lie within a few units of h + 1/2 (times a power
        // of two): halfway between two extended values.
        const U128 product = static_cast<U128>(b.significand) * h + (b.significand >> 1);
        const auto high = static_cast<std::uint64_t>(product >> 64);
        // The upper half has 63 or 64 significant bits, so drop is 63 or 64 and the shifted
        // product fills exactly 64 bits.
        const int drop = 64 - std::countl_zero(high);
        std::uint64_t a = static_cast<std::uint64_t>(product >> drop);
        // Moves a by -1, 0 or +1 to land on both sides of the halfway point. The arithmetic is
        // unsigned, so a pick of 0 wraps round to a subtraction of 1.
        a += static_cast<std::uint64_t>(Pick(3)) - 1;
        // The step above can fall below 2^63 or wrap past 2^64; either way the leading bit must be
        // there again.
        a |= std::uint64_t{1} << 63;
        // Exponents at most 100 apart keep the quotient clear of overflow and of the subnormal
        // range, where it would be rounded at another place and no longer be near a tie.
        long e = static_cast<long>(b.biased_exponent) + static_cast<long>(Pick(200)) - 100;
        e = e < 1 ? 1 : (e > 0x7FFE ? 0x7FFE : e);
        return {ExtendedBits{Pick(2) == 0, static_cast<std::uint16_t>(e), a}, b};
    }

    // Takes exactly one number from the generator, so adding or moving a call changes all operands
    // drawn after it. n must not be 0.
    std::uint64_t Pick(std::uint64_t n) { return rng_() % n; }

private:
    std::mt19937_64 rng_;
};

// The environment variable sets how many operations each of the long tests runs. Text that does
// not begin with a number counts as 0, and the loops then do nothing.
long OperationCount() {
    const char* env = std::getenv("COHENSF2_DIFFERENTIAL_OPERATIONS");
    return env != nullptr ? std::atol(env) : 3000000;
}

const char* Name(Operation op) {
    switch (op) {
        case Operation::kMultiply: return "*";
        case Operation::kDivide: return "/";
        case Operation::kAdd: return "+";
        case Operation::kSubtract: return "-";
    }
    return "?";
}

// Writes sign, biased exponent and significand in hexadecimal, so 1 appears as
// +3FFF:8000000000000000 and two results that differ in the last bit can be told apart.
std::string Show(const ExtendedBits& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%c%04X:%016llX", v.negative ? '-' : '+', v.biased_exponent,
                  static_cast<unsigned long long>(v.significand));
    return text;
}

// Two NaNs match whatever their sign and remaining bits, because the references may encode them
// differently.
bool SameResult(const ExtendedBits& x, const ExtendedBits& y) { return x == y || (x.IsNaN() && y.IsNaN()); }

// Every reference this machine has.
void ExpectOperationAgreesWithTheReferences(Operation op, const ExtendedBits& a, const ExtendedBits& b) {
    const ExtendedBits ours = BitsOf(ApplyExtended(op, FromBits(a), FromBits(b)));
    const ExtendedBits mpfr = reference::Apply(op, a, b);
    ASSERT_TRUE(SameResult(ours, mpfr)) << Show(a) << " " << Name(op) << " " << Show(b) << ": " << Show(ours)
                                        << ", MPFR " << Show(mpfr);
#if defined(COHENSF2_HAVE_X87)
    const ExtendedBits hardware = x87::Apply(op, a, b);
    ASSERT_TRUE(SameResult(ours, hardware)) << Show(a) << " " << Name(op) << " " << Show(b) << ": " << Show(ours)
                                            << ", x87 " << Show(hardware);
#endif
}

void ExpectDoubleAgreesWithTheReferences(const ExtendedBits& a) {
    const double ours = FromBits(a).ToDouble();
    // Comparing bit patterns separates -0.0 from 0.0, which == on doubles would not.
    const auto bits = [](double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    ASSERT_EQ(bits(ours), bits(reference::RoundToDouble(a))) << Show(a) << " MPFR";
#if defined(COHENSF2_HAVE_X87)
    ASSERT_EQ(bits(ours), bits(x87::RoundToDouble(a))) << Show(a) << " x87";
#endif
}

class ExtendedOperations : public testing::TestWithParam<Operation> {};

TEST_P(ExtendedOperations, RandomOperandsMatchTheReferences) {
    const Operation op = GetParam();
    OperandSource source(1000 + static_cast<std::uint64_t>(op));
    const long count = OperationCount();
    for (long i = 0; i < count; ++i) {
        const ExtendedBits a = source.Value();
        // Two unrelated exponents are mostly too far apart for the significands of a sum to meet,
        // so sums and differences take a partner near a.
        const ExtendedBits b = op == Operation::kAdd || op == Operation::kSubtract ? source.Near(a) : source.Value();
        ExpectOperationAgreesWithTheReferences(op, a, b);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST_P(ExtendedOperations, EveryPowerOfTenFactorMatchesTheReferences) {
    const Operation op = GetParam();
    OperandSource source(2000 + static_cast<std::uint64_t>(op));
    std::vector<int> ks;
    for (int k = 0; k < 32; ++k) ks.push_back(k);
    for (int i = 1; i < 16; ++i) ks.push_back(32 * i);
    for (int i = 1; i < 10; ++i) ks.push_back(512 * i);
    for (const int k : ks) {
        for (int i = 0; i < 2000; ++i) {
            // The factor is the right-hand operand throughout, so it serves as divisor and
            // subtrahend but not as dividend or minuend.
            ExpectOperationAgreesWithTheReferences(op, source.Value(), BitsOf(PowerOfTenFactor(k)));
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the symbols from Name
// cannot be used.
std::string TestName(const testing::TestParamInfo<Operation>& param) {
    switch (param.param) {
        case Operation::kMultiply: return "Multiply";
        case Operation::kDivide: return "Divide";
        case Operation::kAdd: return "Add";
        case Operation::kSubtract: return "Subtract";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(AllFour, ExtendedOperations,
                         testing::Values(Operation::kMultiply, Operation::kDivide, Operation::kAdd, Operation::kSubtract),
                         TestName);

TEST(ExtendedDivision, NearHalfwayQuotientsMatchTheReferences) {
    OperandSource source(3000);
    const long count = OperationCount();
    for (long i = 0; i < count; ++i) {
        const auto [a, b] = source.NearHalfwayQuotient();
        ExpectOperationAgreesWithTheReferences(Operation::kDivide, a, b);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// The reading step against the two general steps as each reference takes
// them: random N from 2^63 to the top of the range, weighted to where the
// roundings bite (the smallest exponents, all-ones and all-zeros low bits).
TEST(ReadingStep, TimesTenPlusMatchesTheReferences) {
    OperandSource source(5000);
    const ExtendedBits ten = BitsOf(Extended::FromUnsigned(10));
    const long count = OperationCount();
    for (long i = 0; i < count; ++i) {
        // At biased exponent 16383 + 63 the last bit of the significand is worth 1, so N starts as
        // a whole number whose last place is 1 to 32.
        ExtendedBits n{false, static_cast<std::uint16_t>(16383 + 63 + source.Pick(6)), source.Pick(~std::uint64_t{0})};
        switch (source.Pick(8)) {
            case 0: n.significand = ~std::uint64_t{0} - source.Pick(16); break;
            case 1: n.significand = source.Pick(16); break;
            // Ten is 1.25 * 2^3, so from exponent 0x7FFC up the product overflows, and at 0x7FFB
            // it does so only for the larger significands.
            case 2: n.biased_exponent = static_cast<std::uint16_t>(0x7FFE - source.Pick(4)); break;
            case 3: n.biased_exponent = static_cast<std::uint16_t>(16383 + 63 + source.Pick(16000)); break;
            default: break;
        }
        n.significand |= std::uint64_t{1} << 63;
        const auto digit = static_cast<unsigned>(source.Pick(10));
        const ExtendedBits ours = BitsOf(TimesTenPlus(FromBits(n), digit));
        const ExtendedBits d = BitsOf(Extended::FromUnsigned(digit));
        // The model rounds after the product and again after the sum. A single rounding of 10 * N
        // + digit could differ in the last place.
        const ExtendedBits mpfr = reference::Apply(Operation::kAdd, reference::Apply(Operation::kMultiply, n, ten), d);
        // Plain equality is enough here: N is finite and positive, so the result is a number or an
        // infinity, never a NaN.
        ASSERT_EQ(ours, mpfr) << Show(n) << " * 10 + " << digit << ": " << Show(ours) << ", MPFR " << Show(mpfr);
#if defined(COHENSF2_HAVE_X87)
        const ExtendedBits hardware = x87::Apply(Operation::kAdd, x87::Apply(Operation::kMultiply, n, ten), d);
        ASSERT_EQ(ours, hardware) << Show(n) << " * 10 + " << digit << ": " << Show(ours) << ", x87 " << Show(hardware);
#endif
    }
}

TEST(ExtendedToDouble, RandomValuesMatchTheReferences) {
    OperandSource source(4000);
    const long count = OperationCount();
    for (long i = 0; i < count; ++i) {
        ExtendedBits v = source.Value();
        // Zeros, subnormals and infinities are checked as drawn, since the reshaping below would
        // turn them into ordinary numbers.
        if (v.biased_exponent == 0x7FFF || v.biased_exponent == 0) {
            ExpectDoubleAgreesWithTheReferences(v);
            continue;
        }
        switch (source.Pick(4)) {
            // Covers 2^-1088 to 2^-1019: values too small for any double, the subnormal doubles
            // from 2^-1074, and the first normal ones from 2^-1022.
            case 0: v.biased_exponent = static_cast<std::uint16_t>(16383 - 1022 - 66 + source.Pick(70)); break;  // subnormal doubles
            case 1: v.biased_exponent = static_cast<std::uint16_t>(16383 + 1021 + source.Pick(4)); break;       // overflow
            // A normal double keeps 53 of the 64 bits. Of the 11 dropped, 0x400 is exactly one
            // half of the last place kept.
            case 2: v.significand = (v.significand & ~std::uint64_t{0x7FF}) | 0x400; break;                      // ties
            default: break;
        }
        v.significand |= std::uint64_t{1} << 63;
        ExpectDoubleAgreesWithTheReferences(v);
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace cohensf2
