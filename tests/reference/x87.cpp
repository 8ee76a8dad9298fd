/*
 * Runs single operations on the processor's own x87 unit. Operands are built from their stored
 * fields as 80-bit memory images, computed on under a fixed control word, and taken apart again. A
 * guard object sets that control word first and restores the caller's environment on leaving.
 */
#include "tests/reference/x87.h"

#if defined(COHENSF2_HAVE_X87)
#include <cfenv>
#include <cstring>
#include <fpu_control.h>

namespace cohensf2::x87 {
namespace {

static_assert(sizeof(long double) >= 10, "x87 long double");

// The 80-bit memory image: significand, then sign and exponent, little-endian.
long double Load(const reference::ExtendedBits& a) {
    // long double is wider than its 10 value bytes, so the padding is zeroed.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &a.significand, 8);
    // For -1.0 this is 0x8000 | 0x3FFF = 0xBFFF.
    const auto top = static_cast<std::uint16_t>((a.negative ? 0x8000 : 0) | a.biased_exponent);
    std::memcpy(bytes + 8, &top, 2);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

reference::ExtendedBits Store(long double v) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    reference::ExtendedBits out;
    std::uint16_t top = 0;
    std::memcpy(&out.significand, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    out.negative = (top & 0x8000) != 0;
    out.biased_exponent = static_cast<std::uint16_t>(top & 0x7FFF);
    return out;
}

// The state the extended steps are defined under, for one operation.
class ControlWord {
public:
    ControlWord() {
        // Must come before the new control word is set, or the caller's would be lost.
        std::fegetenv(&saved_);
        fpu_control_t cw = 0x037F;  // 64-bit precision, to nearest, all masked
        _FPU_SETCW(cw);
    }
    ~ControlWord() { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
};

}  // namespace

reference::ExtendedBits Apply(reference::Operation op, const reference::ExtendedBits& a,
                              const reference::ExtendedBits& b) {
    ControlWord cw;
    // volatile forces the arithmetic to happen at run time, between the guard's constructor and
    // destructor, instead of being folded at compile time.
    volatile long double x = Load(a);
    volatile long double y = Load(b);
    volatile long double r = 0;
    switch (op) {
        case reference::Operation::kMultiply: r = x * y; break;
        case reference::Operation::kDivide: r = x / y; break;
        case reference::Operation::kAdd: r = x + y; break;
        case reference::Operation::kSubtract: r = x - y; break;
    }
    return Store(r);
}

double RoundToDouble(const reference::ExtendedBits& a) {
    ControlWord cw;
    volatile long double x = Load(a);
    // The store to memory does the rounding to 53 bits.
    volatile double d = static_cast<double>(x);
    return d;
}

}  // namespace cohensf2::x87
#endif
