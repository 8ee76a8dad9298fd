// The reading step of the number reader, on its own so that only the
// reader and its tests depend on it: inline, as it is the reader's inner
// loop, one step per digit.
#pragma once

#include <cstdint>

#include "logic/contract.h"
#include "logic/extended.h"

namespace cohensf2 {

// The reading step N * 10 + digit: N * 10 rounded to extended, then the
// digit added and rounded again. The same bits as
// n * FromUnsigned(10) + FromUnsigned(digit), at a fraction of the
// cost. For an n of at least 2^63 and a digit of 0 to 9 (preconditions);
// infinity once N * 10 overflows, and from infinity.
//   TimesTenPlus(E(0xFFFFFFFFFFFFFFFF, 0), 9)   -> E(0xA000000000000000, 4)  (the digit, 9/16 of a last place, rounds up)
//   TimesTenPlus(E(0x8000000000000000, 0), 7)   -> E(0xA000000000000001, 3)  (5 * 2^64 + 7: 7/8 rounds up)
//   TimesTenPlus(E(0x8000000000000000, 0), 4)   -> E(0xA000000000000000, 3)  (a half: ties to even)
//   TimesTenPlus(E(0xFFFFFFFFFFFFFFFF, 16320), 0) -> +infinity
inline Extended TimesTenPlus(const Extended& n, unsigned digit) noexcept {
    COHENSF2_EXPECTS(!n.SignBit() && n.BiasedExponent() >= Extended::kExponentBias + 63 && (n.Significand() >> 63) != 0);
    COHENSF2_EXPECTS(n.BiasedExponent() < Extended::kMaxBiasedExponent || n.IsInfinite());
    COHENSF2_EXPECTS(digit <= 9);
    // s * 10: 67 or 68 bits, as hi:lo with hi 5 to 9.
    const std::uint64_t s = n.Significand();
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
    int exponent = n.BiasedExponent() + r;
    // + digit: the product's last place is 2^k with k >= 3. From k = 5 on
    // a digit is below half of it and changes nothing: one test for that
    // usual case and for the end of the range.
    const int k = exponent - Extended::kExponentBias - 63;
    if (static_cast<unsigned>(k - 5) < static_cast<unsigned>(Extended::kMaxBiasedExponent - Extended::kExponentBias - 63 - 5)) {
        return Extended::FromFields(false, static_cast<std::uint16_t>(exponent), p);
    }
    if (exponent >= Extended::kMaxBiasedExponent) return Extended::Infinity(false);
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
        if (exponent >= Extended::kMaxBiasedExponent) return Extended::Infinity(false);
    }
    return Extended::FromFields(false, static_cast<std::uint16_t>(exponent), m);
}

}  // namespace cohensf2
