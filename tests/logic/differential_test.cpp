// The production conversion against the MPFR/GMP model, over the
// documented corner cases and many random texts.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "logic/conversion.h"
#include "logic/table.h"
#include "tests/reference/reference.h"

namespace cohensf2 {
namespace {

using reference::Outcome;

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

TEST(PowerOfTenFactors, AreTheNearestExtendedValues) {
    std::vector<int> ks;
    for (int k = 0; k < 32; ++k) ks.push_back(k);
    for (int i = 1; i < 16; ++i) ks.push_back(32 * i);
    for (int i = 1; i < 10; ++i) ks.push_back(512 * i);
    for (int k : ks) {
        unsigned long long significand = 0;
        long exponent = 0;
        reference::NearestExtendedPowerOfTen(k, significand, exponent);
        const long double nearest = std::ldexp(static_cast<long double>(significand), static_cast<int>(exponent));
        EXPECT_EQ(PowerOfTenFactor(k), nearest) << "10^" << k;
    }
}

// Regression guard: building 10^4608 by repeated multiplication drifts
// away from the nearest value, which changes printed results.
TEST(PowerOfTenFactors, RepeatedMultiplicationWouldBeWrong) {
    long double built = 1.0L;
    for (int i = 0; i < 9; ++i) built *= PowerOfTenFactor(512);
    EXPECT_NE(built, PowerOfTenFactor(4608));
}

TEST(Differential, FixedTextMatchesTheRationalModel) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 100);
        ASSERT_EQ(FormatFixed(v, 6, 3), reference::FixedText(v, 6, 3)) << v;
        ASSERT_EQ(FormatFixed(-v, 7, 2), reference::FixedText(-v, 7, 2)) << v;
    }
}

TEST(Differential, CornerTextsMatchTheModel) {
    const char* texts[] = {
        "0,36", "0,05882352941176471", "0,9999999", "0,9999999999999999", "0,99999999999999994",
        "0,99999999999999995", "1e-4951", "1e-4950", "3,6e-4951", "1,8e-4951", "-1e-4951",
        "1e4932", "1,18e4932", "1,19e4932", "1,189731495357231765e4932", "1,189731495357231766e4932",
        "2,2250738585072014e-308", "4,9406564584124654e-324", "2,4703282292062327e-324",
        "2,4703282292062328e-324", "1,7976931348623158e308", "1,7976931348623159e308",
        "123456789012345678901234567890e-30", "0,1234567890123456789012345", "1e499", "1e-499",
        "0,00000000000000000000000000000000000001e38", ",e5", "-,e-5", "99999999999999999999",
    };
    for (const char* t : texts) {
        ExpectSameAsReference(t, ',');
        ExpectSameAsReference(t, '.');
    }
}

// Random texts: mostly well-formed numbers of every size, some mutated.
std::string RandomText(std::mt19937_64& rng, char sep) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto digits = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    };
    std::string t(pick(8) == 0 ? pick(3) : 0, ' ');
    if (pick(3) == 0) t += "+-"[pick(2)];
    t += digits(pick(4) == 0 ? pick(40) : pick(3));
    if (pick(4) != 0) t += sep + digits(pick(5) == 0 ? pick(40) : pick(20));
    if (pick(3) == 0) {
        t += "eE"[pick(2)];
        if (pick(2) == 0) t += "+-"[pick(2)];
        const std::size_t n = pick(6);
        t += pick(2) == 0 ? std::to_string(pick(n == 0 ? 1 : 400)) : digits(n);
    }
    if (pick(8) == 0) t += std::string(pick(3), ' ');
    if (pick(10) == 0 && !t.empty()) {
        static const char kJunk[] = " +-eE.,0123456789\tx";
        t[pick(t.size())] = kJunk[pick(sizeof kJunk - 1)];
    }
    return t;
}

TEST(Differential, RandomTextsMatchTheModel) {
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 100000; ++i) {
        const char sep = i % 2 == 0 ? ',' : '.';
        ExpectSameAsReference(RandomText(rng, sep), sep);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Values in [0, 1) with every kind of binary expansion, straight as doubles.
TEST(Differential, RandomEtaSquaredValuesMatchTheModel) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 100000; ++i) {
        const double x = std::ldexp(static_cast<double>(rng() >> 11), -53 - static_cast<int>(rng() % 8));
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", x);
        ExpectSameAsReference(text, '.');
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace cohensf2
