// Preconditions that the headers state, as code.
//
// Debug, sanitizer and fuzzing builds define COHENSF2_CHECK_CONTRACTS
// (CMake's COHENSF2_CONTRACTS): a broken precondition then names itself
// on standard error and aborts. Other builds compile the check away
// without evaluating the condition, so it must have no side effects.
//   COHENSF2_EXPECTS(x < 1.0);   // EtaSquaredToFSquared(1.5) aborts when checked
#pragma once

namespace cohensf2::detail {
[[noreturn]] void ContractBroken(const char* condition, const char* file, int line) noexcept;
}  // namespace cohensf2::detail

#if defined(COHENSF2_CHECK_CONTRACTS)
// Variadic, so that a condition may hold a comma (template arguments).
#define COHENSF2_EXPECTS(...) \
    ((__VA_ARGS__) ? static_cast<void>(0) : ::cohensf2::detail::ContractBroken(#__VA_ARGS__, __FILE__, __LINE__))
#else
#define COHENSF2_EXPECTS(...) static_cast<void>(sizeof((__VA_ARGS__) ? 1 : 0))
#endif
