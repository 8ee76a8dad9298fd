#include "logic/extended.h"

#include <cstdint>

namespace cohensf2 {

namespace {
// 64-bit precision, round to nearest, all six exceptions masked.
constexpr std::uint16_t kExtendedNearestMasked = 0x037F;
// SSE: all exceptions masked, round to nearest, no flush-to-zero.
constexpr std::uint32_t kMxcsrNearestMasked = 0x1F80;
constexpr std::uint16_t kExceptionFlags = 0x003F;

// The x87 environment image that fnstenv/fldenv use in 32-bit protected mode.
struct X87Environment {
    std::uint16_t control;
    std::uint16_t unused1;
    std::uint16_t status;
    std::uint16_t unused2;
    std::uint32_t rest[5];
};
}  // namespace

// fnstenv/fldenv take about a hundred cycles each, more than the whole
// conversion, so only the control word, the status word and MXCSR are
// saved; the full environment is reloaded only in the rare case that the
// caller had exception flags of its own pending.
ExtendedPrecisionScope::ExtendedPrecisionScope() noexcept {
    asm volatile("fnstcw %0" : "=m"(control_));
    asm volatile("fnstsw %0" : "=m"(status_));
    asm volatile("stmxcsr %0" : "=m"(mxcsr_));
    const std::uint16_t cw = kExtendedNearestMasked;
    const std::uint32_t csr = kMxcsrNearestMasked;
    asm volatile("fldcw %0" : : "m"(cw));
    asm volatile("ldmxcsr %0" : : "m"(csr));
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() {
    std::uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    if ((status & kExceptionFlags) != (status_ & kExceptionFlags)) {
        if ((status_ & kExceptionFlags) == 0) {
            asm volatile("fnclex");
        } else {
            X87Environment env{};
            asm volatile("fnstenv %0" : "=m"(env));
            env.status = status_;
            env.control = control_;
            asm volatile("fldenv %0" : : "m"(env));
        }
    }
    asm volatile("fldcw %0" : : "m"(control_));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
}

}  // namespace cohensf2
