/*
 * Checks the path from typed text to printed result line: reading a number with a given decimal
 * separator, computing x / (1 - x), and formatting it with three decimals. Most tests compare
 * whole output lines or exact error messages, so a change in reading, rounding or padding shows up
 * in the text. Others set the rounding mode, exception flags, C locale or locale variables and
 * check that results stay the same or follow the setting as intended. That state belongs to the
 * whole process or thread, so such tests must put it back for those that follow. The stored locale
 * separator is read from the environment only on a refresh, which therefore has to come after any
 * change to the variables.
 */
#include "logic/conversion.h"
#include "logic/extended.h"

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "logic/exceptions.h"
#include "logic/table.h"

namespace cohensf2 {
namespace {

// Texts are written with ',' as separator; the point run swaps ',' and '.'.
std::string Swapped(std::string text) {
    // Both swaps are decided in one pass per character. Replacing ',' first and '.' afterwards
    // would turn every separator into the same one.
    for (char& c : text) c = c == ',' ? '.' : (c == '.' ? ',' : c);
    return text;
}

struct LineCase {
    const char* text;
    const char* field;  // the number field, without its padding
};

// The parameter is the decimal separator, so every text below runs under both conventions.
class ResultLineCases : public testing::TestWithParam<char> {};

// The documented examples, each read once with ',' and once with '.'.
TEST_P(ResultLineCases, MatchTheExamples) {
    // Expected fields follow x / (1 - x): 0,25 gives 0.25 / 0.75 = 0.333, and -0,5 gives -0.5 /
    // 1.5 = -0.333.
    const LineCase cases[] = {
        {"0,25", "0.333"}, {"0,5", "1.000"}, {"-0,5", "-0.333"}, {"0", "0.000"},
        {"0,36", "0.562"},   // f is exactly 0.5625: the tie goes to the even digit
        {"0,872", "6.812"},  // f is exactly 6.8125
        {"0,05882352941176471", "0.062"},  // needs the difference in extended
        {"0,0005", "0.001"}, {"0,0004", "0.000"}, {"0,99", "99.000"},
        {"0,999999", "999999.000"}, {"0,9999999", "9999999.005"},
        {"0,9999999999999999", "9007199254740991.000"},
        {"-1", "-0.500"}, {"-1000", "-0.999"}, {"-1e300", "-1.000"},
        {"-0", "-0.000"}, {"-0,0001", "-0.000"}, {"-0,0005", "-0.000"}, {"-1e-400", "-0.000"},
        {"1e-400", "0.000"}, {"1e-4999", "0.000"}, {",", "0.000"}, {"-,", "-0.000"},
        {",5", "1.000"}, {"0,5e", "1.000"}, {"0,5e-", "1.000"}, {"5e-1", "1.000"},
        {"2,5E-1", "0.333"}, {"25e-2", "0.333"}, {"+0,25", "0.333"}, {"000,25", "0.333"},
        {"0,250", "0.333"}, {" 0,25 ", "0.333"}, {"0,333333333333333333333333333333", "0.500"},
        // The 2^64 edge of the integer fast path: 2^64 - 1 is its last value,
        // and 2^64 must go on in extended rather than wrap to 0.
        {"0,18446744073709551615", "0.226"}, {"0,18446744073709551616", "0.226"},
        {"0,18446744073709551619", "0.226"}, {"0,1844674407370955161", "0.226"},
        {"-18446744073709551615", "-1.000"}, {"-18446744073709551616", "-1.000"},
        {"-18446744073709551619", "-1.000"},
    };
    const char sep = GetParam();
    for (const LineCase& c : cases) {
        const std::string text = sep == ',' ? c.text : Swapped(c.text);
        std::string expected = " f^2 =";
        const std::string field = c.field;
        // Fields are right-aligned to six characters and longer ones are kept whole: "0.333" gets
        // one space, "-0.333" none. The size test comes first because the unsigned subtraction
        // would wrap for a longer field.
        expected += std::string(field.size() < 6 ? 6 - field.size() : 0, ' ') + field;
        EXPECT_EQ(ComputeResultLine(text, sep), expected) << "text '" << text << "'";
    }
}

// A wrong separator, an inner blank or a tab makes the whole text invalid. Size can do so too:
// 1e4933 lies beyond the extended range and is refused here, while 1e4932 still fits it and is
// reported as an overflow of double.
TEST_P(ResultLineCases, RejectTextsThatAreNotNumbers) {
    const char* texts[] = {"   ", "abc", "0.25", "1.000,5", "0,2 5", "1 e5", "1e 5", "- 5", "+-5",
                           "e5", "1e2,5", "1e5000", "1e-5000", "1e9999", "1e4933", "1e4999", "+", "-", "",
                           "\t0,25", "0,25\t", "0,25\r", "0x1p3", "inf", "NAN", "0,,5", "1e5e5"};
    const char sep = GetParam();
    for (const char* raw : texts) {
        const std::string text = sep == ',' ? raw : Swapped(raw);
        try {
            ComputeResultLine(text, sep);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as passed in, with its blanks and tabs, not a
            // trimmed copy.
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid floating point value");
        }
    }
}

// These texts are well-formed and fit the extended format, but not a double, whose largest value
// is about 1.797e308. Hence 1,8e308 already overflows.
TEST_P(ResultLineCases, ReportOverflowForNumbersBeyondDouble) {
    const char* texts[] = {"1e400", "-1e400", "1e0500", "1e999", "1,8e308", "-1,8e308", "1e4932"};
    const char sep = GetParam();
    for (const char* raw : texts) {
        const std::string text = sep == ',' ? raw : Swapped(raw);
        try {
            ComputeResultLine(text, sep);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EOverflow& e) {
            EXPECT_EQ(e.Message(), "Floating point overflow");
            // Callers that catch the wider EMathError must receive the overflow as well.
            EXPECT_NE(dynamic_cast<const EMathError*>(&e), nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, ResultLineCases, testing::Values(',', '.'),
                         [](const testing::TestParamInfo<char>& p) { return p.param == ',' ? "Comma" : "Point"; });

// The first text is the smallest double above zero, the second the smallest normal magnitude with
// a minus sign. Both vanish at three decimals, but the sign must stay.
TEST(ResultLine, SubnormalDoublesPrintAsZero) {
    EXPECT_EQ(ComputeResultLine("4,9406564584124654e-324", ','), " f^2 = 0.000");
    EXPECT_EQ(ComputeResultLine("-2,2250738585072014e-308", ','), " f^2 =-0.000");
}

// The scale p = exponent - fraction digits gives zero from -5120 down,
// even where the value itself is far inside the extended range; -5119 is
// still scaled, by the largest power-of-ten factors. Exponents stop at
// 500, so only fraction digits reach these scales: "1," and 4,621 zeros
// is N = 10^4621 with 4,621 fraction digits.
TEST(Reader, ZeroScaleStartsAtMinus5120) {
    const auto zeros = [](std::size_t n) { return std::string(n, '0'); };
    struct Case {
        std::string text;
        bool zero;
        bool negative;
    };
    // The scale is the written exponent less the number of fraction digits: -499 - 4621 = -5120
    // gives zero, and one digit fewer, -499 - 4620 = -5119, does not.
    const Case cases[] = {
        {"1," + zeros(4621) + "e-499", true, false},    // p = -5120: 10^-499 read as zero
        {"-1," + zeros(4621) + "e-499", true, true},    //   keeping its sign
        {"," + zeros(4620) + "1e-499", true, false},    //   N = 1
        {"1," + zeros(4620) + "e-499", false, false},   // p = -5119: 10^-499
        {"-1," + zeros(4620) + "e-499", false, true},
    };
    for (const Case& c : cases) {
        Extended value;
        // The checks below read `value`, so a failed read has to end the test here.
        ASSERT_EQ(ReadExtendedNumber(c.text, ',', value), ReadStatus::kOk) << c.text;
        EXPECT_EQ(value.IsZero(), c.zero) << c.text;
        EXPECT_EQ(value.SignBit(), c.negative) << c.text;
        // 10^-499 is a normal extended value, below every double.
        if (!c.zero) {
            // A biased exponent of 0 would mean zero or a subnormal.
            EXPECT_NE(value.BiasedExponent(), 0) << c.text;
        }
        // Both sides of the limit print alike, so the result line could not show the difference;
        // that is why the reader is also called directly above.
        EXPECT_EQ(ComputeResultLine(c.text, ','), c.negative ? " f^2 =-0.000" : " f^2 = 0.000") << c.text;
    }
}

TEST(ResultLine, ValuesOfOneOrMoreGiveTheNotBelowOneText) {
    // 0,99999999999999999 is below one as written, but the nearest double is 1.0. With one nine
    // fewer it stays below one and gives a result.
    for (const char* text : {"1", "1,0", "0,99999999999999999", "2", "1e300", "18446744073709551615",
                             "18446744073709551616"}) {
        const std::string line = ComputeResultLine(text, ',');
        EXPECT_EQ(line, kNotBelowOneLine) << text;
        // rfind with position 0 looks only at the start of the line, so this checks that the
        // prefix of a real result is absent.
        EXPECT_NE(line.rfind(kResultPrefix, 0), 0U) << "must not read as a result";
    }
}

TEST(ResultLine, NextConversionWorksAfterAnOverflow) {
    EXPECT_THROW(ComputeResultLine("1e400", ','), EOverflow);
    EXPECT_EQ(ComputeResultLine("0,25", ','), " f^2 = 0.333");
}

TEST(ResultLine, MegabyteTextsAreAnsweredWhole) {
    const std::string zeros = "0," + std::string(1 << 20, '0') + "1";
    EXPECT_EQ(ComputeResultLine(zeros, ','), " f^2 = 0.000");
    // A million sevens exceed even the extended range, so the answer is the invalid-number error
    // and not an overflow.
    const std::string digits(1 << 20, '7');
    try {
        ComputeResultLine(digits, ',');
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), NotAValidFloatMessage(digits));
        // 38 is the two quotes plus the 36 characters after them, which shows that the megabyte of
        // digits was not cut.
        EXPECT_EQ(e.Message().size(), digits.size() + 38);
    }
}

// Why the floating-point environment here cannot hold what a caller sets,
// with nothing of ours in between; empty where it can. A soft-float ABI on
// hardware without a floating-point unit refuses the modes, and some
// emulators (qemu-mips64el) drop the mode and the flags they are given.
std::string UnkeptFloatingPointState() {
    // Call this before setting any state of your own: the rounding mode is put back, but the
    // exception flags end up cleared.
    const int original = std::fegetround();
    std::string reason;
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        if (std::fesetround(mode) != 0) {
            reason = "fesetround(" + std::to_string(mode) + ") is refused";
        } else if (const int got = std::fegetround(); got != mode) {
            reason = "rounding mode " + std::to_string(mode) + " reads back as " + std::to_string(got);
        }
        // Stopping here keeps the first reason from being overwritten by a later mode.
        if (!reason.empty()) break;
    }
    // Placed after the loop so that it also runs when a mode failed and the loop was left early.
    std::fesetround(original);
    if (reason.empty()) {
        std::feclearexcept(FE_ALL_EXCEPT);
        // The second test wants exactly this one flag, so an environment that loses it or adds
        // another is rejected as well.
        if (std::feraiseexcept(FE_DIVBYZERO) != 0 || std::fetestexcept(FE_ALL_EXCEPT) != FE_DIVBYZERO) {
            reason = "a raised divide-by-zero flag reads back as " + std::to_string(std::fetestexcept(FE_ALL_EXCEPT));
        }
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    return reason.empty() ? reason : reason + ": this environment keeps no floating-point state to test against";
}

// The arithmetic is done on integers, so a caller's rounding mode can
// neither change a result nor be changed.
TEST(FloatingPointState, RoundingModeNeitherMattersNorChanges) {
    // The probe changes the rounding mode itself, so it has to finish before the original mode is
    // saved and the loop starts.
    if (const std::string unkept = UnkeptFloatingPointState(); !unkept.empty()) GTEST_SKIP() << unkept;
    const int original = std::fegetround();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        std::string line;
        EXPECT_EQ(TryComputeResultLine("1e400", '.', line), ConversionStatus::kOverflow) << mode;
        // 0.36 / 0.64 is exactly 0.5625, so upward rounding would print 0.563 if the caller's mode
        // reached the formatting.
        EXPECT_EQ(ComputeResultLine("0.36", '.'), " f^2 = 0.562") << mode;
        EXPECT_EQ(ComputeResultLine("0.05882352941176471", '.'), " f^2 = 0.062") << mode;
        EXPECT_EQ(ComputeResultLine("0.9999999", '.'), " f^2 =9999999.005") << mode;
        // Read after all conversions of this round, including the overflow, so a path that leaves
        // another mode behind is caught.
        EXPECT_EQ(std::fegetround(), mode);
    }
    std::fesetround(original);
}

#if defined(__x86_64__) || defined(__i386__)
// A caller that left the x87 at double precision, upward rounding and an
// unmasked overflow trap gets neither other results nor a SIGFPE.
TEST(FloatingPointState, X87ControlWordNeitherMattersNorChanges) {
    fpu_control_t original = 0;
    _FPU_GETCW(original);
    // The precision and rounding fields are cleared before their new bits go in, since OR alone
    // could leave old bits standing. Clearing the overflow mask bit turns an x87 overflow into a
    // trap.
    const fpu_control_t hostile = static_cast<fpu_control_t>((_FPU_DEFAULT & ~(_FPU_EXTENDED | _FPU_RC_ZERO | _FPU_MASK_OM)) |
                                                             _FPU_DOUBLE | _FPU_RC_UP);
    fpu_control_t set = hostile;
    _FPU_SETCW(set);
    std::string line;
    const ConversionStatus overflow = TryComputeResultLine("1e400", '.', line);
    const std::string tie = ComputeResultLine("0.36", '.');
    const std::string extended = ComputeResultLine("0.05882352941176471", '.');
    fpu_control_t after = 0;
    _FPU_GETCW(after);
    // The original word returns before any check, so the test framework never runs with the trap
    // enabled. That is why the results are collected in variables first.
    _FPU_SETCW(original);
    EXPECT_EQ(overflow, ConversionStatus::kOverflow);
    EXPECT_EQ(tie, " f^2 = 0.562");
    EXPECT_EQ(extended, " f^2 = 0.062");
    EXPECT_EQ(after, hostile);
}
#endif

// The conversion raises no floating-point flag of its own (not even
// inexact, which any hardware division would), and flags the caller had
// pending survive.
TEST(FloatingPointState, ExceptionFlagsAreTheCallersOwn) {
    if (const std::string unkept = UnkeptFloatingPointState(); !unkept.empty()) GTEST_SKIP() << unkept;
    std::string line;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(TryComputeResultLine("1e400", ',', line), ConversionStatus::kOverflow);
    EXPECT_EQ(TryComputeResultLine("1e-4999", ',', line), ConversionStatus::kOk);
    EXPECT_EQ(TryComputeResultLine("0,1", ',', line), ConversionStatus::kOk);
    // Building the table belongs to the same promise, so it runs before the flags are read.
    EXPECT_EQ(TableLines()[13].size(), 76U);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);

    // With one flag pending, an inexact conversion (0.25 / 0.75) must neither clear it nor add
    // another.
    std::feraiseexcept(FE_DIVBYZERO);
    EXPECT_EQ(TryComputeResultLine("0,25", ',', line), ConversionStatus::kOk);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_DIVBYZERO);
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Qt's application object calls setlocale(LC_ALL, ""), so in the GUI the C
// library's number formatting follows a decimal-comma locale.
TEST(Formatting, DecimalCommaCLocaleNeverReachesTheOutput) {
    // On failure setlocale changes nothing, so skipping needs no cleanup.
    if (std::setlocale(LC_ALL, "da_DK.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale da_DK.UTF-8 is not generated on this machine";
    }
    const std::string line = ComputeResultLine("0,25", ',');
    const std::string negative_zero = FormatFixed(-0.0, 6, 3);
    // Both texts are made under the comma locale, and "C" is set again before the checks so that a
    // failure cannot leave the locale behind for later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(line, " f^2 = 0.333");
    EXPECT_EQ(negative_zero, "-0.000");
}

// Only values a double holds exactly can be ties: 0.5625 is 562.5 thousandths and goes to the even
// 562, and 0.0625 likewise to 62. The width is a minimum, so the sixteen-digit number keeps all
// its digits.
TEST(Formatting, FixedFieldsRoundTiesToEvenAndNeverCut) {
    EXPECT_EQ(FormatFixed(0.5625, 6, 3), " 0.562");
    EXPECT_EQ(FormatFixed(6.8125, 6, 3), " 6.812");
    EXPECT_EQ(FormatFixed(0.0625, 6, 3), " 0.062");
    EXPECT_EQ(FormatFixed(0.0, 7, 3), "  0.000");
    EXPECT_EQ(FormatFixed(9007199254740991.0, 6, 3), "9007199254740991.000");
    EXPECT_EQ(FormatFixed(-1e-300, 6, 3), "-0.000");
}

// Gives a test a known set of locale variables and restores the earlier ones at the end of the
// scope. The constructor does not refresh the stored separator, so the test must do that itself.
class ScopedEnv {
public:
    explicit ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(name);
            // The value is copied because getenv's pointer may not survive later changes to the
            // environment. An unset variable is kept apart from an empty one, so it can be unset
            // again.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            // All three are removed, not just those given, or the machine's own LC_ALL could
            // override the case being tested.
            unsetenv(name);
        }
        for (const auto& [name, value] : vars) setenv(name, value, 1);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
        }
        // Runs after the variables are back; otherwise later tests would go on with this scope's
        // separator.
        RefreshLocaleDecimalSeparator();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DecimalSeparator, FollowsTheUsersNumericLocaleInPosixOrder) {
    if (DecimalSeparatorOfLocale("da_DK.UTF-8") != ',') GTEST_SKIP() << "da_DK.UTF-8 is not generated";
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> env;
        char expected;
    };
    // LC_ALL wins over LC_NUMERIC, and that over LANG. With nothing set, or with a locale that
    // does not exist, the separator is a point.
    const Case cases[] = {
        {{}, '.'},
        {{{"LANG", "da_DK.UTF-8"}}, ','},
        {{{"LC_NUMERIC", "da_DK.UTF-8"}, {"LANG", "C"}}, ','},
        {{{"LC_ALL", "C"}, {"LC_NUMERIC", "da_DK.UTF-8"}}, '.'},
        {{{"LC_ALL", "da_DK.UTF-8"}}, ','},
        {{{"LC_ALL", "xx_NOWHERE.UTF-8"}}, '.'},
    };
    // A null second argument only asks for the name. It is copied because a later setlocale call
    // may overwrite the returned text.
    const std::string c_numeric = std::setlocale(LC_NUMERIC, nullptr);
    for (const Case& c : cases) {
        ScopedEnv env(c.env);
        EXPECT_EQ(RefreshLocaleDecimalSeparator(), c.expected);
        // The refresh must store what it returns, since later conversions read the stored value.
        EXPECT_EQ(LocaleDecimalSeparator(), c.expected);
    }
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), c_numeric) << "the process locale was switched";
}

// A locale's decimal point gives the separator only when it is one byte:
// the byte U+066B begins with would make neither "0.25" nor "0,25" a
// number. Real locales where they are generated (ps_AF's is U+066B).
TEST(DecimalSeparator, OnlyAOneByteDecimalPointIsTheSeparator) {
    const struct {
        const char* decimal_point;
        char expected;
    } cases[] = {
        {",", ','}, {".", '.'}, {"'", '\''}, {"\xd9\xab", '.'}, {"\xe2\x80\xa4", '.'}, {",,", '.'}, {"", '.'},
        {nullptr, '.'},
    };
    for (const auto& c : cases) {
        // The null case is replaced by a word because streaming a null char pointer is undefined.
        EXPECT_EQ(SeparatorFromDecimalPoint(c.decimal_point), c.expected)
            << (c.decimal_point != nullptr ? c.decimal_point : "(null)");
    }
    for (const char* locale : {"ps_AF.UTF-8", "fa_IR.UTF-8"}) {
        // Makes a separate locale object, so the expected point can be read without switching the
        // process locale.
        locale_t loc = newlocale(LC_NUMERIC_MASK, locale, static_cast<locale_t>(nullptr));
        if (loc == static_cast<locale_t>(nullptr)) continue;
        // Copied into a string before freelocale, after which the returned pointer may no longer
        // be used.
        const std::string point = nl_langinfo_l(RADIXCHAR, loc);
        freelocale(loc);
        const char separator = DecimalSeparatorOfLocale(locale);
        EXPECT_EQ(separator, point.size() == 1 ? point[0] : '.') << locale;
        // Whatever separator was chosen, a number written with it must read back as 0.25.
        EXPECT_EQ(ComputeResultLine(std::string("0") + separator + "25", separator), " f^2 = 0.333") << locale;
    }
}

TEST(DecimalSeparator, ChangedSettingsApplyToTheNextConversion) {
    if (DecimalSeparatorOfLocale("da_DK.UTF-8") != ',') GTEST_SKIP() << "da_DK.UTF-8 is not generated";
    ScopedEnv comma({{"LC_ALL", "da_DK.UTF-8"}});
    RefreshLocaleDecimalSeparator();
    // Without a separator argument the conversion uses the one stored by the last refresh.
    EXPECT_EQ(ComputeResultLine("0,25"), " f^2 = 0.333");
    EXPECT_THROW(ComputeResultLine("0.25"), EConvertError);
    // This change inside the scope is undone as well, because the destructor restores the values
    // saved at construction.
    setenv("LC_ALL", "C", 1);
    RefreshLocaleDecimalSeparator();
    EXPECT_EQ(ComputeResultLine("0.25"), " f^2 = 0.333");
    EXPECT_THROW(ComputeResultLine("0,25"), EConvertError);
}

// The point is byte 0x2E: '/' (0x2F) gets a full stop, '-' (0x2D) does not. The byte 0xE6 shows
// that the comparison is unsigned, as a signed char would be negative and fall below the point. An
// empty message stays empty.
TEST(FullStop, AppendedOnlyAfterBytesAbovePoint) {
    const std::pair<std::string, std::string> cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"ends.", "ends."}, {"ends!", "ends!"}, {"ends)", "ends)"}, {"ends ", "ends "},
        {"ends-", "ends-"}, {"ends\n", "ends\n"}, {"ends/", "ends/."}, {"ends9", "ends9."},
        {"ends?", "ends?."}, {"ends:", "ends:."}, {"\xE6", "\xE6."}, {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(WithFullStop(message), shown) << message;
}

// Code that catches a whole family relies on these bases: a create error must be caught as a
// stream error, and running out of resources as a heap error.
TEST(Exceptions, KeepTheirFamilies) {
    const EFCreateError create("x");
    const Exception& base = create;
    EXPECT_NE(dynamic_cast<const EStreamError*>(&base), nullptr);
    const EOutOfResources out("y");
    EXPECT_NE(dynamic_cast<const EHeapException*>(&out), nullptr);
    EXPECT_STREQ(out.what(), "y");
}

}  // namespace
}  // namespace cohensf2
