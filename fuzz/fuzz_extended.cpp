// Differential fuzzing of single extended operations: any two operands in
// the x87 layout, any of the four operations and the rounding to double,
// against the MPFR model and, on x86, the x87 unit itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logic/extended.h"
#include "tests/reference/reference.h"
#include "tests/reference/x87.h"

namespace {

using cohensf2::Extended;
using cohensf2::reference::ExtendedBits;
using cohensf2::reference::Operation;

// Ten bytes: the significand, then sign and exponent. Operands the x87
// rejects as invalid (a biased exponent above 0 without the leading bit)
// get the leading bit, so every input means a value both sides agree on.
ExtendedBits Operand(const std::uint8_t* p) {
    ExtendedBits v;
    std::memcpy(&v.significand, p, 8);
    const auto top = static_cast<std::uint16_t>(p[8] | p[9] << 8);
    v.negative = (top & 0x8000) != 0;
    v.biased_exponent = static_cast<std::uint16_t>(top & 0x7FFF);
    if (v.biased_exponent != 0) v.significand |= std::uint64_t{1} << 63;
    return v;
}

Extended Ours(const ExtendedBits& v) { return Extended::FromFields(v.negative, v.biased_exponent, v.significand); }

bool Same(const Extended& ours, const ExtendedBits& theirs) {
    if (ours.IsNaN() || theirs.IsNaN()) return ours.IsNaN() && theirs.IsNaN();
    return ours.SignBit() == theirs.negative && ours.BiasedExponent() == theirs.biased_exponent &&
           ours.Significand() == theirs.significand;
}

std::uint64_t Bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 21) return 0;
    const ExtendedBits a = Operand(data + 1);
    const ExtendedBits b = Operand(data + 11);
    const Extended x = Ours(a), y = Ours(b);
    const auto op = static_cast<Operation>(data[0] % 4);
    Extended result;
    switch (op) {
        case Operation::kMultiply: result = x * y; break;
        case Operation::kDivide: result = x / y; break;
        case Operation::kAdd: result = x + y; break;
        case Operation::kSubtract: result = x - y; break;
    }
    if (!Same(result, cohensf2::reference::Apply(op, a, b))) std::abort();
    const bool a_is_nan = a.IsNaN();
    if (!a_is_nan && Bits(x.ToDouble()) != Bits(cohensf2::reference::RoundToDouble(a))) std::abort();
#if defined(COHENSF2_HAVE_X87)
    if (!Same(result, cohensf2::x87::Apply(op, a, b))) std::abort();
    if (!a_is_nan && Bits(x.ToDouble()) != Bits(cohensf2::x87::RoundToDouble(a))) std::abort();
#endif
    return 0;
}
