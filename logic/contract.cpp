/*
 * Reports a broken precondition with its place on standard error, then aborts without returning.
 */
#include "logic/contract.h"

#include <cstdio>
#include <cstdlib>

namespace cohensf2::detail {

void ContractBroken(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: precondition broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace cohensf2::detail
