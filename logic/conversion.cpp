#include "logic/conversion.h"
#include "logic/reading_step.h"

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

// Extended values nearest to the powers of ten, as exact 64-bit
// significands and binary exponents, so that no rounding error from
// repeated multiplication creeps in.
constexpr std::array<Extended, 32> kPow10Small = {
    Extended::FromNormal(0x8000000000000000, -63),  // 1e0
    Extended::FromNormal(0xA000000000000000, -60),  // 1e1
    Extended::FromNormal(0xC800000000000000, -57),  // 1e2
    Extended::FromNormal(0xFA00000000000000, -54),  // 1e3
    Extended::FromNormal(0x9C40000000000000, -50),  // 1e4
    Extended::FromNormal(0xC350000000000000, -47),  // 1e5
    Extended::FromNormal(0xF424000000000000, -44),  // 1e6
    Extended::FromNormal(0x9896800000000000, -40),  // 1e7
    Extended::FromNormal(0xBEBC200000000000, -37),  // 1e8
    Extended::FromNormal(0xEE6B280000000000, -34),  // 1e9
    Extended::FromNormal(0x9502F90000000000, -30),  // 1e10
    Extended::FromNormal(0xBA43B74000000000, -27),  // 1e11
    Extended::FromNormal(0xE8D4A51000000000, -24),  // 1e12
    Extended::FromNormal(0x9184E72A00000000, -20),  // 1e13
    Extended::FromNormal(0xB5E620F480000000, -17),  // 1e14
    Extended::FromNormal(0xE35FA931A0000000, -14),  // 1e15
    Extended::FromNormal(0x8E1BC9BF04000000, -10),  // 1e16
    Extended::FromNormal(0xB1A2BC2EC5000000, -7),  // 1e17
    Extended::FromNormal(0xDE0B6B3A76400000, -4),  // 1e18
    Extended::FromNormal(0x8AC7230489E80000, 0),  // 1e19
    Extended::FromNormal(0xAD78EBC5AC620000, 3),  // 1e20
    Extended::FromNormal(0xD8D726B7177A8000, 6),  // 1e21
    Extended::FromNormal(0x878678326EAC9000, 10),  // 1e22
    Extended::FromNormal(0xA968163F0A57B400, 13),  // 1e23
    Extended::FromNormal(0xD3C21BCECCEDA100, 16),  // 1e24
    Extended::FromNormal(0x84595161401484A0, 20),  // 1e25
    Extended::FromNormal(0xA56FA5B99019A5C8, 23),  // 1e26
    Extended::FromNormal(0xCECB8F27F4200F3A, 26),  // 1e27
    Extended::FromNormal(0x813F3978F8940984, 30),  // 1e28
    Extended::FromNormal(0xA18F07D736B90BE5, 33),  // 1e29
    Extended::FromNormal(0xC9F2C9CD04674EDF, 36),  // 1e30
    Extended::FromNormal(0xFC6F7C4045812296, 39),  // 1e31
};
// Index i: 10^(32*i); entry 0 unused.
constexpr std::array<Extended, 16> kPow10Mid = {
    Extended::FromNormal(0x8000000000000000, -63),  // 1e0
    Extended::FromNormal(0x9DC5ADA82B70B59E, 43),  // 1e32
    Extended::FromNormal(0xC2781F49FFCFA6D5, 149),  // 1e64
    Extended::FromNormal(0xEFB3AB16C59B14A3, 255),  // 1e96
    Extended::FromNormal(0x93BA47C980E98CE0, 362),  // 1e128
    Extended::FromNormal(0xB616A12B7FE617AA, 468),  // 1e160
    Extended::FromNormal(0xE070F78D3927556B, 574),  // 1e192
    Extended::FromNormal(0x8A5296FFE33CC930, 681),  // 1e224
    Extended::FromNormal(0xAA7EEBFB9DF9DE8E, 787),  // 1e256
    Extended::FromNormal(0xD226FC195C6A2F8C, 893),  // 1e288
    Extended::FromNormal(0x81842F29F2CCE376, 1000),  // 1e320
    Extended::FromNormal(0x9FA42700DB900AD2, 1106),  // 1e352
    Extended::FromNormal(0xC4C5E310AEF8AA17, 1212),  // 1e384
    Extended::FromNormal(0xF28A9C07E9B09C59, 1318),  // 1e416
    Extended::FromNormal(0x957A4AE1EBF7F3D4, 1425),  // 1e448
    Extended::FromNormal(0xB83ED8DC0795A262, 1531),  // 1e480
};
// Index i: 10^(512*i); entry 0 unused. 10^5120 would overflow and is never needed.
constexpr std::array<Extended, 10> kPow10Big = {
    Extended::FromNormal(0x8000000000000000, -63),  // 1e0
    Extended::FromNormal(0xE319A0AEA60E91C7, 1637),  // 1e512
    Extended::FromNormal(0xC976758681750C17, 3338),  // 1e1024
    Extended::FromNormal(0xB2B8353B3993A7E4, 5039),  // 1e1536
    Extended::FromNormal(0x9E8B3B5DC53D5DE5, 6740),  // 1e2048
    Extended::FromNormal(0x8CA554C020A1F0A6, 8441),  // 1e2560
    Extended::FromNormal(0xF9895D25D88B5A8B, 10141),  // 1e3072
    Extended::FromNormal(0xDD5DC8A2BF27F3F8, 11842),  // 1e3584
    Extended::FromNormal(0xC46052028A20979B, 13543),  // 1e4096
    Extended::FromNormal(0xAE3511626ED559F0, 15244),  // 1e4608
};

constexpr Extended kOne = Extended::FromNormal(0x8000000000000000, -63);
constexpr int kExponentStop = 500;          // exponent digits are read until the value reaches this
constexpr std::int64_t kZeroScale = -5120;  // 10^-5120 and below flush to zero

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Multiply or divide by 10^|p| with the three factors, each result rounded.
Extended Scale(Extended n, std::int64_t p) {
    if (p == 0) return n;
    if (p <= kZeroScale) return Extended();
    const auto a = static_cast<std::uint64_t>(p < 0 ? -p : p);
    const Extended& f1 = kPow10Small[static_cast<std::size_t>(a % 32)];
    const auto mid = static_cast<std::size_t>((a / 32) % 16);
    const auto big = static_cast<std::size_t>(a / 512);  // below 10: p > -5120, and p < 5120 always
    if (p > 0) {
        n = n * f1;
        if (mid != 0) n = n * kPow10Mid[mid];
        if (big != 0) n = n * kPow10Big[big];
    } else {
        n = n / f1;
        if (mid != 0) n = n / kPow10Mid[mid];
        if (big != 0) n = n / kPow10Big[big];
    }
    return n;
}

// N = N * 10 + digit over all digits, each step rounded to extended.
class Mantissa {
public:
    // Takes the digits from `s` on; returns where they end.
    const char* Read(const char* s, const char* end) {
        if (!wide_) {
            // While N fits in 64 bits every step is exact: plain integers.
            std::uint64_t small = small_;
            for (; s != end && IsDigit(*s); ++s) {
                const auto d = static_cast<std::uint64_t>(*s - '0');
                if (small > kFitsAnyDigit && (small != kFitsAnyDigit + 1 || d > kLastDigitAtTheEdge)) break;
                small = small * 10 + d;
            }
            small_ = small;
            if (s == end || !IsDigit(*s)) return s;
            wide_ = true;
            n_ = Extended::FromUnsigned(small) * kTen + Extended::FromUnsigned(static_cast<std::uint64_t>(*s++ - '0'));
        }
        // Past 2^64 - 1: the reading step, N kept in registers. An infinite
        // N stays infinite, and the text invalid whatever follows.
        Extended n = n_;
        for (; s != end && IsDigit(*s); ++s) n = TimesTenPlus(n, static_cast<unsigned>(*s - '0'));
        n_ = n;
        return s;
    }
    bool Overflowed() const { return wide_ && n_.IsInfinite(); }
    Extended Value() const { return wide_ ? n_ : Extended::FromUnsigned(small_); }

private:
    // N * 10 + d fits in 64 bits for every digit while N is at most this,
    // and one above it for a digit up to 5.
    static constexpr std::uint64_t kFitsAnyDigit = ~std::uint64_t{0} / 10 - 1;
    static constexpr std::uint64_t kLastDigitAtTheEdge = ~std::uint64_t{0} % 10;
    static constexpr Extended kTen = Extended::FromNormal(0xA000000000000000, -60);
    std::uint64_t small_ = 0;
    Extended n_;
    bool wide_ = false;
};

ReadStatus Read(std::string_view text, char separator, Extended& value) noexcept {
    const char* s = text.data();
    const char* const end = s + text.size();

    while (s != end && *s == ' ') ++s;
    bool negative = false;
    if (s != end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }

    // Every digit, a leading zero or one after N became infinite too, costs
    // one integer step or one reading step: a megabyte stays linear.
    Mantissa n;
    const char* digits = s;
    s = n.Read(s, end);
    bool mantissa_seen = s != digits;
    std::int64_t fraction_digits = 0;
    if (s != end && *s == separator) {
        ++s;
        mantissa_seen = true;
        digits = s;
        s = n.Read(s, end);
        fraction_digits = s - digits;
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
    if (s != end || n.Overflowed()) return ReadStatus::kInvalid;

    const Extended v = Scale(n.Value(), exponent - fraction_digits);
    if (v.IsInfinite()) return ReadStatus::kInvalid;
    value = negative ? -v : v;
    return ReadStatus::kOk;
}

}  // namespace

Extended PowerOfTenFactor(int k) noexcept {
    if (k >= 0 && k < 32) return kPow10Small[static_cast<std::size_t>(k)];
    if (k > 0 && k % 32 == 0 && k / 32 < 16) return kPow10Mid[static_cast<std::size_t>(k / 32)];
    if (k > 0 && k % 512 == 0 && k / 512 < 10) return kPow10Big[static_cast<std::size_t>(k / 512)];
    return Extended();
}

ReadStatus ReadExtendedNumber(std::string_view text, char separator, Extended& value) noexcept {
    return Read(text, separator, value);
}

std::string NotAValidFloatMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' is not a valid floating point value";
    return message;
}

double EtaSquaredToFSquared(double x) noexcept {
    COHENSF2_EXPECTS(x < 1.0);
    const Extended xe = Extended::FromDouble(x);
    return (xe / (kOne - xe)).ToDouble();
}

std::string FormatFixed(double value, int width, int decimals) {
    COHENSF2_EXPECTS(decimals >= 0 && decimals <= 80);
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
    Extended value;
    if (Read(text, separator, value) != ReadStatus::kOk) return ConversionStatus::kNotANumber;
    const double x = value.ToDouble();
    if (std::isinf(x)) return ConversionStatus::kOverflow;
    if (!(x < 1.0)) {
        line = kNotBelowOneLine;
        return ConversionStatus::kOk;
    }
    line = kResultPrefix;
    line += FormatFixed(EtaSquaredToFSquared(x), 6, 3);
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
    const char separator = SeparatorFromDecimalPoint(nl_langinfo_l(RADIXCHAR, loc));
    freelocale(loc);
    return separator;
}

char SeparatorFromDecimalPoint(const char* decimal_point) {
    if (decimal_point == nullptr || decimal_point[0] == '\0' || decimal_point[1] != '\0') return '.';
    return decimal_point[0];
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
