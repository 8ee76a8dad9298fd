#include "logic/extended.h"

#include <bit>
#include <cstring>
#include <utility>

namespace cohensf2 {

namespace {

// ---- A 128-bit unsigned integer ---------------------------------------------
// Native where the compiler has one (every 64-bit Debian architecture); two
// 64-bit halves elsewhere (i386, armhf). Only what the rounding needs.

#if defined(__SIZEOF_INT128__) && !defined(COHENSF2_PORTABLE_INT128)
__extension__ typedef unsigned __int128 U128;

U128 Make(std::uint64_t hi, std::uint64_t lo) { return (static_cast<U128>(hi) << 64) | lo; }
std::uint64_t High(U128 v) { return static_cast<std::uint64_t>(v >> 64); }
std::uint64_t Low(U128 v) { return static_cast<std::uint64_t>(v); }
U128 Multiply(std::uint64_t a, std::uint64_t b) { return static_cast<U128>(a) * b; }
U128 ShiftLeft(U128 v, int n) { return n >= 128 ? 0 : v << n; }
U128 ShiftRight(U128 v, int n) { return n >= 128 ? 0 : v >> n; }
U128 Add(U128 a, U128 b) { return a + b; }
U128 Subtract(U128 a, U128 b) { return a - b; }
bool Less(U128 a, U128 b) { return a < b; }
// (a * 2^64) / b and the remainder, for a < 2^64 <= 2 * b.
U128 DivideShifted(std::uint64_t a, std::uint64_t b, std::uint64_t& remainder) {
    const U128 n = static_cast<U128>(a) << 64;
    remainder = static_cast<std::uint64_t>(n % b);
    return n / b;
}
#else
struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

U128 Make(std::uint64_t hi, std::uint64_t lo) { return U128{hi, lo}; }
std::uint64_t High(U128 v) { return v.hi; }
std::uint64_t Low(U128 v) { return v.lo; }
U128 Multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFU, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFU, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFU) + (p10 & 0xFFFFFFFFU);
    return U128{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFU)};
}
U128 ShiftLeft(U128 v, int n) {
    if (n == 0) return v;
    if (n >= 128) return U128{};
    if (n >= 64) return U128{v.lo << (n - 64), 0};
    return U128{(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}
U128 ShiftRight(U128 v, int n) {
    if (n == 0) return v;
    if (n >= 128) return U128{};
    if (n >= 64) return U128{0, v.hi >> (n - 64)};
    return U128{v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
}
U128 Add(U128 a, U128 b) {
    const std::uint64_t lo = a.lo + b.lo;
    return U128{a.hi + b.hi + (lo < a.lo ? 1U : 0U), lo};
}
U128 Subtract(U128 a, U128 b) { return U128{a.hi - b.hi - (a.lo < b.lo ? 1U : 0U), a.lo - b.lo}; }
bool Less(U128 a, U128 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
// (a * 2^64) / b and the remainder, for a < 2^64 <= 2 * b: the quotient
// has at most 65 bits. Restoring division, one bit at a time.
U128 DivideShifted(std::uint64_t a, std::uint64_t b, std::uint64_t& remainder) {
    const std::uint64_t top = a >= b ? 1U : 0U;
    std::uint64_t r = a - (top != 0 ? b : 0);
    std::uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
        const bool carry = (r >> 63) != 0;
        r <<= 1;
        if (carry || r >= b) {
            r -= b;
            q |= std::uint64_t{1} << i;
        }
    }
    remainder = r;
    return U128{top, q};
}
#endif

bool IsZero128(U128 v) { return High(v) == 0 && Low(v) == 0; }
int BitLength(U128 v) {
    return High(v) != 0 ? 128 - std::countl_zero(High(v)) : 64 - std::countl_zero(Low(v));
}
// Shift right, or-ing every bit shifted out into the lowest bit, so that a
// later rounding still sees that the value was not exact.
U128 ShiftRightJam(U128 v, int n) {
    if (n <= 0) return v;
    const U128 kept = ShiftRight(v, n);
    const bool lost = Less(ShiftLeft(kept, n), v);
    return lost ? Make(High(kept), Low(kept) | 1U) : kept;
}

// ---- Rounding ------------------------------------------------------------------

// A binary format: `precision` significand bits, values significand * 2^q
// with q from min_q (where subnormals live) to max_q (the largest normal).
struct Format {
    int precision;
    int min_q;
    int max_q;
};
constexpr Format kExtendedFormat{64, 1 - 16446, 0x7FFE - 16446};
constexpr Format kDoubleFormat{53, -1074, 0x7FE - 1075};

struct Rounded {
    std::uint64_t significand;  // below 2^precision; leading bit set unless q == min_q
    int q;
    bool overflow;
};

// What m's lowest bit is: a bit of the value, or a sticky bit that stands
// for bits shifted out (set when any of them was).
enum class LowestBit { kExact, kSticky };

// m * 2^q, rounded once to the format, ties to even. m's lowest bit may be
// a sticky bit, as long as it lies at least two places below the rounding.
Rounded Round(U128 m, int q, const Format& format, LowestBit lowest = LowestBit::kExact) {
    if (IsZero128(m)) return {0, format.min_q, false};
    const int length = BitLength(m);
    int shift = length - format.precision;
    if (q + shift < format.min_q) shift = format.min_q - q;
    COHENSF2_EXPECTS(lowest == LowestBit::kExact || shift >= 2);
    std::uint64_t significand = 0;
    bool carried = false;
    if (shift > length) {
        // Below half the least subnormal: rounds to zero.
        significand = 0;
    } else if (shift > 0) {
        const U128 kept = ShiftRight(m, shift);
        const U128 rest = Subtract(m, ShiftLeft(kept, shift));
        const U128 half = ShiftLeft(Make(0, 1), shift - 1);
        significand = Low(kept);
        if (Less(half, rest) || (!Less(rest, half) && (significand & 1U) != 0)) {
            ++significand;
            // All ones rounded up: a new leading bit, one place higher.
            carried = format.precision == 64 ? significand == 0 : (significand >> format.precision) != 0;
        }
    } else {
        significand = Low(ShiftLeft(m, -shift));
    }
    q += shift;
    if (carried) {
        significand = std::uint64_t{1} << (format.precision - 1);
        ++q;
    }
    return {significand, q, q > format.max_q};
}

// ---- Unpacking -------------------------------------------------------------------

// A finite non-zero value as m * 2^q with m's leading bit at bit 63.
struct Unpacked {
    std::uint64_t m;
    int q;
};

Unpacked Normalize(std::uint16_t exponent, std::uint64_t significand) {
    const int q = (exponent == 0 ? 1 : exponent) - Extended::kExponentBias - 63;
    const int shift = std::countl_zero(significand);
    return {significand << shift, q - shift};
}

Extended Pack(bool negative, U128 m, int q, LowestBit lowest = LowestBit::kExact) {
    const Rounded r = Round(m, q, kExtendedFormat, lowest);
    if (r.overflow) return Extended::Infinity(negative);
    if (r.significand == 0) return Extended::FromFields(negative, 0, 0);
    if ((r.significand >> 63) == 0) return Extended::FromFields(negative, 0, r.significand);
    return Extended::FromFields(negative, static_cast<std::uint16_t>(r.q + Extended::kExponentBias + 63), r.significand);
}

constexpr Extended NaN() { return Extended::FromFields(true, Extended::kMaxBiasedExponent, std::uint64_t{3} << 62); }

}  // namespace

// ---- Conversions -------------------------------------------------------------------

Extended Extended::FromUnsigned(std::uint64_t value) noexcept {
    if (value == 0) return Extended();
    const int shift = std::countl_zero(value);
    return FromNormal(value << shift, -shift);
}

Extended Extended::FromDouble(double value) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) return fraction == 0 ? Infinity(negative) : NaN();
    if (exponent == 0 && fraction == 0) return FromFields(negative, 0, 0);
    const std::uint64_t m = exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int q = (exponent == 0 ? 1 : exponent) - 1075;
    const int shift = std::countl_zero(m);
    const Extended magnitude = FromNormal(m << shift, q - shift);
    return negative ? -magnitude : magnitude;
}

double Extended::ToDouble() const noexcept {
    const std::uint64_t sign = negative_ ? std::uint64_t{1} << 63 : 0;
    std::uint64_t bits = 0;
    if (IsNaN()) {
        bits = sign | std::uint64_t{0x7FF8} << 48;
    } else if (IsInfinite()) {
        bits = sign | std::uint64_t{0x7FF} << 52;
    } else if (IsZero()) {
        bits = sign;
    } else {
        const Unpacked u = Normalize(exponent_, significand_);
        const Rounded r = Round(Make(0, u.m), u.q, kDoubleFormat);
        if (r.overflow) {
            bits = sign | std::uint64_t{0x7FF} << 52;
        } else if ((r.significand >> 52) == 0) {
            bits = sign | r.significand;  // subnormal or zero
        } else {
            const auto biased = static_cast<std::uint64_t>(r.q + 1075);
            bits = sign | biased << 52 | (r.significand & ((std::uint64_t{1} << 52) - 1));
        }
    }
    return std::bit_cast<double>(bits);
}

// ---- Arithmetic -------------------------------------------------------------------

Extended operator*(const Extended& a, const Extended& b) noexcept {
    const bool negative = a.negative_ != b.negative_;
    if (a.IsNaN() || b.IsNaN()) return NaN();
    if (a.IsInfinite() || b.IsInfinite()) {
        return a.IsZero() || b.IsZero() ? NaN() : Extended::Infinity(negative);
    }
    if (a.IsZero() || b.IsZero()) return Extended::FromFields(negative, 0, 0);
    const Unpacked x = Normalize(a.exponent_, a.significand_);
    const Unpacked y = Normalize(b.exponent_, b.significand_);
    return Pack(negative, Multiply(x.m, y.m), x.q + y.q);
}

Extended operator/(const Extended& a, const Extended& b) noexcept {
    const bool negative = a.negative_ != b.negative_;
    if (a.IsNaN() || b.IsNaN()) return NaN();
    if (a.IsInfinite()) return b.IsInfinite() ? NaN() : Extended::Infinity(negative);
    if (b.IsInfinite()) return Extended::FromFields(negative, 0, 0);
    if (b.IsZero()) return a.IsZero() ? NaN() : Extended::Infinity(negative);
    if (a.IsZero()) return Extended::FromFields(negative, 0, 0);
    const Unpacked x = Normalize(a.exponent_, a.significand_);
    const Unpacked y = Normalize(b.exponent_, b.significand_);
    // (x.m * 2^64) / y.m with both significands in [2^63, 2^64) lies in
    // (2^63, 2^65): 64 or 65 quotient bits, then one more and a sticky bit
    // from the remainder: enough for one correct rounding.
    std::uint64_t remainder = 0;
    const U128 quotient = DivideShifted(x.m, y.m, remainder);
    const bool half_or_more = remainder >= y.m - remainder;
    const std::uint64_t rest = half_or_more ? remainder - (y.m - remainder) : remainder;
    const U128 m = Add(ShiftLeft(quotient, 2), Make(0, (half_or_more ? 2U : 0U) | (rest != 0 ? 1U : 0U)));
    return Pack(negative, m, x.q - y.q - 64 - 2, LowestBit::kSticky);
}

Extended operator+(const Extended& a, const Extended& b) noexcept {
    if (a.IsNaN() || b.IsNaN()) return NaN();
    if (a.IsInfinite() || b.IsInfinite()) {
        if (a.IsInfinite() && b.IsInfinite() && a.negative_ != b.negative_) return NaN();
        return a.IsInfinite() ? a : b;
    }
    if (a.IsZero() && b.IsZero()) return Extended::FromFields(a.negative_ && b.negative_, 0, 0);
    if (a.IsZero()) return b;
    if (b.IsZero()) return a;
    Unpacked x = Normalize(a.exponent_, a.significand_);
    Unpacked y = Normalize(b.exponent_, b.significand_);
    bool negative = a.negative_;
    if (x.q < y.q || (x.q == y.q && x.m < y.m)) {
        std::swap(x, y);
        negative = b.negative_;
    }
    // The larger operand at bits 62..125 leaves room for a carry above and
    // for 62 guard bits below; the smaller is aligned to it, its lost bits
    // jammed into a sticky bit.
    constexpr int kGuard = 62;
    const U128 big = ShiftLeft(Make(0, x.m), kGuard);
    const U128 small = ShiftRightJam(ShiftLeft(Make(0, y.m), kGuard), x.q - y.q);
    // Only an alignment past the guard bits can lose bits into the sticky bit.
    const LowestBit lowest = x.q - y.q > kGuard ? LowestBit::kSticky : LowestBit::kExact;
    if (a.negative_ == b.negative_) return Pack(negative, Add(big, small), x.q - kGuard, lowest);
    const U128 difference = Subtract(big, small);
    if (IsZero128(difference)) return Extended();
    return Pack(negative, difference, x.q - kGuard, lowest);
}

Extended operator-(const Extended& a, const Extended& b) noexcept { return a + -b; }


std::partial_ordering operator<=>(const Extended& a, const Extended& b) noexcept {
    if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
    if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
    if (a.negative_ != b.negative_) return a.negative_ ? std::partial_ordering::less : std::partial_ordering::greater;
    // Same sign: the fields order the magnitudes.
    const auto magnitude = [](const Extended& v) { return Make(v.BiasedExponent(), v.Significand()); };
    if (Less(magnitude(a), magnitude(b))) return a.negative_ ? std::partial_ordering::greater : std::partial_ordering::less;
    if (Less(magnitude(b), magnitude(a))) return a.negative_ ? std::partial_ordering::less : std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

}  // namespace cohensf2
