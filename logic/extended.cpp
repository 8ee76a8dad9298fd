#include "logic/extended.h"

#include <fpu_control.h>
#include <xmmintrin.h>

namespace cohensf2 {

namespace {
// 64-bit precision, round to nearest, all six exceptions masked.
constexpr fpu_control_t kExtendedNearestMasked = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM |
                                                 _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM |
                                                 _FPU_MASK_UM | _FPU_MASK_PM;
// SSE: all exceptions masked, round to nearest, no flush-to-zero.
constexpr unsigned kMxcsrNearestMasked = 0x1F80U;
}  // namespace

ExtendedPrecisionScope::ExtendedPrecisionScope() noexcept {
    std::fegetenv(&saved_);
    fpu_control_t cw = kExtendedNearestMasked;
    _FPU_SETCW(cw);
    _mm_setcsr(kMxcsrNearestMasked);
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() { std::fesetenv(&saved_); }

}  // namespace cohensf2
