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


}  // namespace cohensf2
