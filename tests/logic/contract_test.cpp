// Every precondition a logic header states is checked where contracts are
// on (debug, sanitizer and fuzzing builds): breaking one aborts, naming it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "logic/conversion.h"
#include "logic/extended.h"

namespace cohensf2 {
namespace {

// The call is stored rather than run, because building the table must not abort. `names` goes into
// a regular expression, so its dot matches any character and any other special character would
// need escaping.
struct BrokenPrecondition {
    const char* name;
    std::function<void()> call;
    const char* names;  // what the message says
};

// Each call breaks one limit. With 2^63 as significand, exponent 16384 means 2^16447, far beyond
// the largest allowed power 2^16383, and 81 decimals is one more than the 80 permitted.
const BrokenPrecondition kBroken[] = {
    {"FromNormal without its leading bit", [] { (void)Extended::FromNormal(1, 0); }, "significand >> 63"},
    {"FromNormal below the normal range", [] { (void)Extended::FromNormal(std::uint64_t{1} << 63, -16446 - 63); },
     "kExponentBias"},
    {"FromNormal above the finite range", [] { (void)Extended::FromNormal(std::uint64_t{1} << 63, 16384); },
     "kExponentBias"},
    {"EtaSquaredToFSquared of 1", [] { (void)EtaSquaredToFSquared(1.0); }, "x < 1.0"},
    {"FormatFixed with negative decimals", [] { (void)FormatFixed(0.5, 6, -1); }, "decimals >= 0"},
    {"FormatFixed with more decimals than its buffer", [] { (void)FormatFixed(1e308, 6, 81); }, "decimals <= 80"},
};

// Named in test names by its case, not by its bytes.
void PrintTo(const BrokenPrecondition& broken, std::ostream* os) { *os << broken.name; }

// Each table row becomes a test of its own, so one contract that fails to abort does not hide the
// others.
class ContractDeathTest : public ::testing::TestWithParam<BrokenPrecondition> {};

TEST_P(ContractDeathTest, BrokenPreconditionAbortsNamingIt) {
#if defined(COHENSF2_CHECK_CONTRACTS)
    // The threadsafe style starts the test binary afresh for the dying child instead of going on
    // from a bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in a child process, so its abort ends only that child. The test needs both the
    // death and a matching message on stderr.
    EXPECT_DEATH(GetParam().call(), std::string("precondition broken: .*") + GetParam().names);
#else
    GTEST_SKIP() << "contracts are compiled away in this build (COHENSF2_CONTRACTS=OFF)";
#endif
}

INSTANTIATE_TEST_SUITE_P(Headers, ContractDeathTest, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenPrecondition>& param) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so spaces are dropped. Names must stay distinct after that.
                             std::string name;
                             for (const char* c = param.param.name; *c != '\0'; ++c) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

// The edges the contracts allow still work.
TEST(Contract, EdgesThatAreAllowed) {
    // 2^63 times 2^(-16382 - 63) is 2^-16382, the smallest normal value: -16382 + 16383 = 1.
    EXPECT_EQ(Extended::FromNormal(std::uint64_t{1} << 63, -16382 - 63).BiasedExponent(), 1);
    // 2^16383 has biased exponent 16383 + 16383 = 0x7FFE. The next one, 0x7FFF, stands for
    // infinity and NaN.
    EXPECT_EQ(Extended::FromNormal(std::uint64_t{1} << 63, 16383 - 63).BiasedExponent(), 0x7FFE);
    EXPECT_EQ(FormatFixed(0.5, 0, 0), "0");
    // 1e308 has 309 digits before the point, then come the point and the 80 decimals.
    EXPECT_EQ(FormatFixed(1e308, 0, 80).size(), 309U + 1U + 80U);
}

}  // namespace
}  // namespace cohensf2
