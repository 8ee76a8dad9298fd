// The 80-bit extended format, in portable integer arithmetic.
//
// Every printed result of this program is defined by steps in the x87
// extended format: a sign, a 15-bit biased exponent and a 64-bit significand
// whose leading bit is explicit. Extended carries exactly those three fields
// and implements the few operations the computation uses on 64-bit and
// 128-bit integers, so results are the same on every architecture and under
// every compiler setting: nothing here touches the host's floating-point
// unit, its rounding mode, its exception flags, FLT_EVAL_METHOD, FMA
// contraction or the host's own wide floating-point type.
//
// Values:
//   biased exponent 1..32766   significand * 2^(e - 16446), leading bit set
//   biased exponent 0          significand * 2^-16445 (subnormal or zero)
//   biased exponent 32767      infinity (significand 2^63) or NaN (other)
// Largest finite: (2^64 - 1) * 2^16320, about 1.19e4932.
// Smallest subnormal: 2^-16445, about 3.6e-4951.
//
// Every arithmetic result is the exact result rounded once to the format:
// to nearest, ties to the even significand, below the normal range to a
// subnormal or a zero of the same sign, above the largest finite value to
// infinity. Invalid operations (0 * inf, inf - inf, 0/0, inf/inf) give NaN.
// An exact zero sum or difference is +0. These are the x87's answers with
// 64-bit precision control, round-to-nearest and all exceptions masked.
//
// Examples (hexadecimal significands; E(s, q) is s * 2^q):
//   FromUnsigned(10)                      -> E(0xA000000000000000, -60)
//   FromDouble(0.1)                       -> E(0xCCCCCCCCCCCCD000, -67)  exact
//   FromUnsigned(1) / FromUnsigned(3)     -> E(0xAAAAAAAAAAAAAAAB, -65)  rounded up
//   FromUnsigned(2^64 - 1) + 1            -> E(0x8000000000000000, +1)   = 2^64
//   (2^64 - 1) * 2^16320 * 2              -> +infinity
//   E(1, -16445) / 2                      -> +0        (half the least subnormal: tie to even)
//   E(3, -16445) / 2                      -> E(2, -16445) (1.5: tie to even)
//   1 - FromDouble(0.36), then 0.36 / it  -> ToDouble() == 0.5625 exactly
//   E(0xFFFFFFFFFFFFFC00, 960).ToDouble() -> +infinity (2^1024 - 2^970: the tie goes up)
//   E(0xFFFFFFFFFFFFFBFF, 960).ToDouble() -> DBL_MAX   (2^1024 - 2^971)
#pragma once

#include <compare>
#include <cstdint>

#include "logic/contract.h"

namespace cohensf2 {

class Extended {
public:
    static constexpr int kExponentBias = 16383;
    static constexpr std::uint16_t kMaxBiasedExponent = 0x7FFF;  // infinity and NaN

    // +0.
    constexpr Extended() noexcept = default;

    // The three fields as the x87 stores them. A pseudo-denormal (biased
    // exponent 0 with the leading bit set) is stored as the equal normal
    // value, biased exponent 1, as the x87 does when it loads one.
    static constexpr Extended FromFields(bool negative, std::uint16_t biased_exponent,
                                         std::uint64_t significand) noexcept {
        const auto exponent = static_cast<std::uint16_t>(biased_exponent & kMaxBiasedExponent);
        const bool pseudo_denormal = exponent == 0 && (significand >> 63) != 0;
        return Extended(negative, pseudo_denormal ? std::uint16_t{1} : exponent, significand);
    }

    // The positive value significand * 2^exponent for a significand with
    // its leading bit set, exactly; for constants written in hexadecimal.
    // Only for values in the normal range.
    //   FromNormal(0x8000000000000000, -63) -> 1     FromNormal(1, 0) -> broken contract
    static constexpr Extended FromNormal(std::uint64_t significand, int exponent) noexcept {
        COHENSF2_EXPECTS((significand >> 63) != 0);
        COHENSF2_EXPECTS(exponent + kExponentBias + 63 >= 1 && exponent + kExponentBias + 63 < kMaxBiasedExponent);
        return Extended(false, static_cast<std::uint16_t>(exponent + kExponentBias + 63), significand);
    }

    static Extended FromUnsigned(std::uint64_t value) noexcept;  // exact
    static Extended FromDouble(double value) noexcept;           // exact
    static constexpr Extended Infinity(bool negative) noexcept {
        return Extended(negative, kMaxBiasedExponent, std::uint64_t{1} << 63);
    }

    // Rounded to nearest, ties to even; subnormal or signed zero below the
    // double range, infinity at 2^1024 - 2^970 and above.
    double ToDouble() const noexcept;

    // The reading step N * 10 + digit: N * 10 rounded to extended, then the
    // digit added and rounded again. The same bits as
    // n * FromUnsigned(10) + FromUnsigned(digit), at a fraction of the
    // cost. For an n of at least 2^63 and a digit of 0 to 9 (preconditions);
    // infinity once N * 10 overflows, and from infinity.
    //   TimesTenPlus(E(0xFFFFFFFFFFFFFFFF, 0), 9)   -> E(0xA000000000000000, 4)  (the digit, 9/16 of a last place, rounds up)
    //   TimesTenPlus(E(0x8000000000000000, 0), 7)   -> E(0xA000000000000001, 3)  (5 * 2^64 + 7: 7/8 rounds up)
    //   TimesTenPlus(E(0x8000000000000000, 0), 4)   -> E(0xA000000000000000, 3)  (a half: ties to even)
    //   TimesTenPlus(E(0xFFFFFFFFFFFFFFFF, 16320), 0) -> +infinity
    // Inline: it is the reader's inner loop.
    friend Extended TimesTenPlus(const Extended& n, unsigned digit) noexcept {
        COHENSF2_EXPECTS(!n.negative_ && n.exponent_ >= kExponentBias + 63 && (n.significand_ >> 63) != 0);
        COHENSF2_EXPECTS(n.exponent_ < kMaxBiasedExponent || n.IsInfinite());
        COHENSF2_EXPECTS(digit <= 9);
        // s * 10: 67 or 68 bits, as hi:lo with hi 5 to 9.
        const std::uint64_t s = n.significand_;
#if defined(__SIZEOF_INT128__) && !defined(COHENSF2_PORTABLE_INT128)
        __extension__ typedef unsigned __int128 Wide;
        const Wide x = static_cast<Wide>(s) * 10U;
        std::uint64_t lo = static_cast<std::uint64_t>(x);
        std::uint64_t hi = static_cast<std::uint64_t>(x >> 64);
#else
        const std::uint64_t lo8 = s << 3;
        std::uint64_t lo = lo8 + (s << 1);
        std::uint64_t hi = (s >> 61) + (s >> 63) + (lo < lo8 ? 1U : 0U);
#endif
        // Rounded to 64 bits once, ties to even (nothing lies below lo, so
        // no sticky bit): 3 bits go, or 4 from hi = 8 on. Adding half the
        // last place less one, plus the kept part's lowest bit, then
        // cutting, rounds exactly so. It never carries out of 64 bits: p is
        // all ones only for s * 10 = 2^67 - 8, whose rest is 0.
        const int r = hi < 8 ? 3 : 4;
        const std::uint64_t add = (std::uint64_t{1} << (r - 1)) - 1 + ((lo >> r) & 1U);
        lo += add;
        hi += lo < add ? 1U : 0U;
        const std::uint64_t p = r == 3 ? (hi << 61 | lo >> 3) : (hi << 60 | lo >> 4);
        int exponent = n.exponent_ + r;
        // + digit: the product's last place is 2^k with k >= 3. From k = 5 on
        // a digit is below half of it and changes nothing: one test for that
        // usual case and for the end of the range.
        const int k = exponent - kExponentBias - 63;
        if (static_cast<unsigned>(k - 5) < static_cast<unsigned>(kMaxBiasedExponent - kExponentBias - 63 - 5)) {
            return Extended(false, static_cast<std::uint16_t>(exponent), p);
        }
        if (exponent >= kMaxBiasedExponent) return Infinity(false);
        const std::uint64_t ulp_half = std::uint64_t{1} << (k - 1);
        const std::uint64_t below = digit & ((std::uint64_t{1} << k) - 1);
        std::uint64_t m = p + (digit >> k);
        bool carried = m < p;
        if (!carried && (below > ulp_half || (below == ulp_half && (m & 1U) != 0))) carried = ++m == 0;
        // A carry out of 64 bits is exactly 2^64 * 2^k: the digit's rest lies
        // below half of the new last place.
        if (carried) {
            m = std::uint64_t{1} << 63;
            ++exponent;
            if (exponent >= kMaxBiasedExponent) return Infinity(false);
        }
        return Extended(false, static_cast<std::uint16_t>(exponent), m);
    }

    friend Extended operator*(const Extended& a, const Extended& b) noexcept;
    friend Extended operator/(const Extended& a, const Extended& b) noexcept;
    friend Extended operator+(const Extended& a, const Extended& b) noexcept;
    friend Extended operator-(const Extended& a, const Extended& b) noexcept;
    constexpr Extended operator-() const noexcept { return Extended(!negative_, exponent_, significand_); }

    // Numeric order: -0 == +0, NaN is unordered.
    friend std::partial_ordering operator<=>(const Extended& a, const Extended& b) noexcept;
    friend bool operator==(const Extended& a, const Extended& b) noexcept { return (a <=> b) == 0; }

    // The same fields, for tests and diagnostics.
    friend constexpr bool Identical(const Extended& a, const Extended& b) noexcept {
        return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
    }

    constexpr bool SignBit() const noexcept { return negative_; }
    constexpr std::uint16_t BiasedExponent() const noexcept { return exponent_; }
    constexpr std::uint64_t Significand() const noexcept { return significand_; }
    constexpr bool IsZero() const noexcept { return exponent_ == 0 && significand_ == 0; }
    constexpr bool IsInfinite() const noexcept {
        return exponent_ == kMaxBiasedExponent && significand_ == std::uint64_t{1} << 63;
    }
    constexpr bool IsNaN() const noexcept {
        return exponent_ == kMaxBiasedExponent && significand_ != std::uint64_t{1} << 63;
    }

private:
    constexpr Extended(bool negative, std::uint16_t exponent, std::uint64_t significand) noexcept
        : significand_(significand), exponent_(exponent), negative_(negative) {}

    std::uint64_t significand_ = 0;
    std::uint16_t exponent_ = 0;
    bool negative_ = false;
};

Extended TimesTenPlus(const Extended& n, unsigned digit) noexcept;

}  // namespace cohensf2
