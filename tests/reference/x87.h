// The x87 unit itself as a second, independent reference for single
// extended operations. x86 only; test code only.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define COHENSF2_HAVE_X87 1

#include "tests/reference/reference.h"

namespace cohensf2::x87 {

// The operation on the hardware, with 64-bit precision control, rounding
// to nearest and every exception masked; the caller's control word and
// flags are put back afterwards.
reference::ExtendedBits Apply(reference::Operation op, const reference::ExtendedBits& a,
                              const reference::ExtendedBits& b);
double RoundToDouble(const reference::ExtendedBits& a);

}  // namespace cohensf2::x87
#endif
