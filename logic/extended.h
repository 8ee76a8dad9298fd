// The 80-bit extended format and the floating-point state the exact
// computations rely on.
#pragma once

#include <cstdint>
#include <limits>

namespace cohensf2 {

// All "extended" arithmetic in this library is long double arithmetic. On
// x86-64 Linux that is the x87 80-bit format; anything else would silently
// change printed results, so refuse to build.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand (x87 extended)");
static_assert(std::numeric_limits<long double>::max_exponent == 16384,
              "long double must have a 15-bit exponent (x87 extended)");
static_assert(std::numeric_limits<long double>::has_denorm == std::denorm_present,
              "long double must support subnormals");

// While alive, the x87 unit computes with a 64-bit significand, rounds to
// nearest (ties to even) and has every exception masked, so that overflow
// shows up as an infinite result rather than as a trap. The complete
// previous floating-point state (control word, exception flags, MXCSR) is
// put back on destruction, so callers never notice.
class ExtendedPrecisionScope {
public:
    ExtendedPrecisionScope() noexcept;
    ~ExtendedPrecisionScope();
    ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
    ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

private:
    std::uint16_t control_ = 0;
    std::uint16_t status_ = 0;
    std::uint32_t mxcsr_ = 0;
};

}  // namespace cohensf2
