#include "logic/conversion.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <locale.h>

#include "logic/exceptions.h"
#include "logic/extended.h"

namespace cohensf2 {

namespace {

// Extended values nearest to the powers of ten, as exact hexadecimal
// literals (significand as a 64-bit integer, binary exponent), so that no
// rounding error from repeated multiplication creeps in.
constexpr std::array<long double, 32> kPow10Small = {
    0x8000000000000000p-63L,  // 1e0
    0xA000000000000000p-60L,  // 1e1
    0xC800000000000000p-57L,  // 1e2
    0xFA00000000000000p-54L,  // 1e3
    0x9C40000000000000p-50L,  // 1e4
    0xC350000000000000p-47L,  // 1e5
    0xF424000000000000p-44L,  // 1e6
    0x9896800000000000p-40L,  // 1e7
    0xBEBC200000000000p-37L,  // 1e8
    0xEE6B280000000000p-34L,  // 1e9
    0x9502F90000000000p-30L,  // 1e10
    0xBA43B74000000000p-27L,  // 1e11
    0xE8D4A51000000000p-24L,  // 1e12
    0x9184E72A00000000p-20L,  // 1e13
    0xB5E620F480000000p-17L,  // 1e14
    0xE35FA931A0000000p-14L,  // 1e15
    0x8E1BC9BF04000000p-10L,  // 1e16
    0xB1A2BC2EC5000000p-7L,  // 1e17
    0xDE0B6B3A76400000p-4L,  // 1e18
    0x8AC7230489E80000p+0L,  // 1e19
    0xAD78EBC5AC620000p+3L,  // 1e20
    0xD8D726B7177A8000p+6L,  // 1e21
    0x878678326EAC9000p+10L,  // 1e22
    0xA968163F0A57B400p+13L,  // 1e23
    0xD3C21BCECCEDA100p+16L,  // 1e24
    0x84595161401484A0p+20L,  // 1e25
    0xA56FA5B99019A5C8p+23L,  // 1e26
    0xCECB8F27F4200F3Ap+26L,  // 1e27
    0x813F3978F8940984p+30L,  // 1e28
    0xA18F07D736B90BE5p+33L,  // 1e29
    0xC9F2C9CD04674EDFp+36L,  // 1e30
    0xFC6F7C4045812296p+39L,  // 1e31
};
// Index i: 10^(32*i); entry 0 unused.
constexpr std::array<long double, 16> kPow10Mid = {
    0x8000000000000000p-63L,  // 1e0
    0x9DC5ADA82B70B59Ep+43L,  // 1e32
    0xC2781F49FFCFA6D5p+149L,  // 1e64
    0xEFB3AB16C59B14A3p+255L,  // 1e96
    0x93BA47C980E98CE0p+362L,  // 1e128
    0xB616A12B7FE617AAp+468L,  // 1e160
    0xE070F78D3927556Bp+574L,  // 1e192
    0x8A5296FFE33CC930p+681L,  // 1e224
    0xAA7EEBFB9DF9DE8Ep+787L,  // 1e256
    0xD226FC195C6A2F8Cp+893L,  // 1e288
    0x81842F29F2CCE376p+1000L,  // 1e320
    0x9FA42700DB900AD2p+1106L,  // 1e352
    0xC4C5E310AEF8AA17p+1212L,  // 1e384
    0xF28A9C07E9B09C59p+1318L,  // 1e416
    0x957A4AE1EBF7F3D4p+1425L,  // 1e448
    0xB83ED8DC0795A262p+1531L,  // 1e480
};
// Index i: 10^(512*i); entry 0 unused. 10^5120 would overflow and is never needed.
constexpr std::array<long double, 10> kPow10Big = {
    0x8000000000000000p-63L,  // 1e0
    0xE319A0AEA60E91C7p+1637L,  // 1e512
    0xC976758681750C17p+3338L,  // 1e1024
    0xB2B8353B3993A7E4p+5039L,  // 1e1536
    0x9E8B3B5DC53D5DE5p+6740L,  // 1e2048
    0x8CA554C020A1F0A6p+8441L,  // 1e2560
    0xF9895D25D88B5A8Bp+10141L,  // 1e3072
    0xDD5DC8A2BF27F3F8p+11842L,  // 1e3584
    0xC46052028A20979Bp+13543L,  // 1e4096
    0xAE3511626ED559F0p+15244L,  // 1e4608
};

constexpr int kExponentStop = 500;          // exponent digits are read until the value reaches this
constexpr std::int64_t kZeroScale = -5120;  // 10^-5120 and below flush to zero

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Multiply or divide by 10^|p| with the three factors, each result rounded.
long double Scale(long double n, std::int64_t p) {
    if (p == 0) return n;
    if (p <= kZeroScale) return n * 0.0L;
    const auto a = static_cast<std::uint64_t>(p < 0 ? -p : p);
    const long double f1 = kPow10Small[a % 32];
    const std::uint64_t mid = (a / 32) % 16;
    const std::uint64_t big = a / 512;
    if (p > 0) {
        n *= f1;
        if (mid != 0) n *= kPow10Mid[mid];
        if (big != 0) n *= kPow10Big[big];
    } else {
        n /= f1;
        if (mid != 0) n /= kPow10Mid[mid];
        if (big != 0) n /= kPow10Big[big];
    }
    return n;
}

// The reading proper; the caller holds an ExtendedPrecisionScope.
ReadStatus ReadUnguarded(std::string_view text, char separator, long double& value) noexcept {
    const char* s = text.data();
    const char* const end = s + text.size();

    while (s != end && *s == ' ') ++s;
    bool negative = false;
    if (s != end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }

    long double n = 0.0L;
    bool overflowed = false;
    bool mantissa_seen = false;
    std::int64_t fraction_digits = 0;
    // Once N is infinite the text is invalid whatever follows, so the digit
    // loops only scan; leading zeros cost no arithmetic either. Both keep a
    // megabyte of digits linear and cheap.
    auto accumulate = [&](char c) {
        if (overflowed) return;
        const int digit = c - '0';
        if (digit == 0 && n == 0.0L) return;
        n = n * 10.0L + static_cast<long double>(digit);
        overflowed = std::isinf(n);
    };
    while (s != end && IsDigit(*s)) {
        accumulate(*s++);
        mantissa_seen = true;
    }
    if (s != end && *s == separator) {
        ++s;
        mantissa_seen = true;
        while (s != end && IsDigit(*s)) {
            accumulate(*s++);
            ++fraction_digits;
        }
    }
    if (!mantissa_seen) return ReadStatus::kInvalid;

    int exponent = 0;
    if (s != end && (*s == 'E' || *s == 'e')) {
        ++s;
        bool exponent_negative = false;
        if (s != end && (*s == '+' || *s == '-')) {
            exponent_negative = *s == '-';
            ++s;
        }
        while (s != end && IsDigit(*s) && exponent < kExponentStop) {
            exponent = exponent * 10 + (*s++ - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }
    while (s != end && *s == ' ') ++s;
    if (s != end || overflowed) return ReadStatus::kInvalid;

    const long double v = Scale(n, exponent - fraction_digits);
    if (std::isinf(v)) return ReadStatus::kInvalid;
    value = negative ? -v : v;
    return ReadStatus::kOk;
}

// f from x; the caller holds an ExtendedPrecisionScope.
double FSquaredUnguarded(double x) noexcept {
    const long double d = 1.0L - static_cast<long double>(x);
    const long double q = static_cast<long double>(x) / d;
    return static_cast<double>(q);
}

}  // namespace

long double PowerOfTenFactor(int k) noexcept {
    if (k >= 0 && k < 32) return kPow10Small[static_cast<std::size_t>(k)];
    if (k > 0 && k % 32 == 0 && k / 32 < 16) return kPow10Mid[static_cast<std::size_t>(k / 32)];
    if (k > 0 && k % 512 == 0 && k / 512 < 10) return kPow10Big[static_cast<std::size_t>(k / 512)];
    return 0.0L;
}

ReadStatus ReadExtendedNumber(std::string_view text, char separator, long double& value) noexcept {
    ExtendedPrecisionScope fp;
    return ReadUnguarded(text, separator, value);
}

std::string NotAValidFloatMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' is not a valid floating point value";
    return message;
}

long double LocaleTextToNumber(std::string_view text, char separator) {
    long double value = 0.0L;
    if (ReadExtendedNumber(text, separator, value) != ReadStatus::kOk) {
        throw EConvertError(NotAValidFloatMessage(text));
    }
    return value;
}

double EtaSquaredToFSquared(double x) noexcept {
    ExtendedPrecisionScope fp;
    return FSquaredUnguarded(x);
}

std::string FormatFixed(double value, int width, int decimals) {
    // Room for the sign, 309 integer digits, the point and the decimals.
    std::array<char, 400> buf{};
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                      std::chars_format::fixed, decimals);
    const auto len = static_cast<std::size_t>(result.ptr - buf.data());
    const std::size_t field = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::string text;
    text.reserve(len > field ? len : field);
    if (len < field) text.append(field - len, ' ');
    text.append(buf.data(), len);
    return text;
}

ConversionStatus TryComputeResultLine(std::string_view text, char separator, std::string& line) {
    double f = 0.0;
    {
        ExtendedPrecisionScope fp;
        long double value = 0.0L;
        if (ReadUnguarded(text, separator, value) != ReadStatus::kOk) {
            return ConversionStatus::kNotANumber;
        }
        const auto x = static_cast<double>(value);
        if (std::isinf(x)) return ConversionStatus::kOverflow;
        if (!(x < 1.0)) {
            line = kNotBelowOneLine;
            return ConversionStatus::kOk;
        }
        f = FSquaredUnguarded(x);
    }
    line = kResultPrefix;
    line += FormatFixed(f, 6, 3);
    return ConversionStatus::kOk;
}

std::string ComputeResultLine(std::string_view text, char separator) {
    std::string line;
    switch (TryComputeResultLine(text, separator, line)) {
        case ConversionStatus::kOk:
            break;
        case ConversionStatus::kNotANumber:
            throw EConvertError(NotAValidFloatMessage(text));
        case ConversionStatus::kOverflow:
            throw EOverflow(std::string(kFloatingPointOverflowMessage));
    }
    return line;
}

std::string ComputeResultLine(std::string_view text) {
    return ComputeResultLine(text, LocaleDecimalSeparator());
}

// ---- Decimal separator -----------------------------------------------------

namespace {
char g_separator = 0;  // 0: not read yet
}

char DecimalSeparatorOfLocale(const char* locale_name) {
    // A private locale object: the process-wide C locale, and with it every
    // printf, stays exactly as it was.
    locale_t loc = newlocale(LC_NUMERIC_MASK, locale_name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char separator = '.';
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
    freelocale(loc);
    return separator;
}

char RefreshLocaleDecimalSeparator() {
    g_separator = DecimalSeparatorOfLocale("");
    return g_separator;
}

char LocaleDecimalSeparator() {
    if (g_separator == 0) RefreshLocaleDecimalSeparator();
    return g_separator;
}

}  // namespace cohensf2
