#pragma once
// The one check for defects of the program itself (a broken invariant, a
// built-in pattern that does not compile, a misuse of an API), in every build
// type: the failure is written to standard error with its file and line, and
// the program aborts. Failures that can happen in use are errors as values
// (platform/base/result.h), never checks.
//
//   MEROVAN_CHECK(ok(), "value() of a failed Result");

#include <cstdio>
#include <cstdlib>

namespace merovan::detail {

// Writes "<file>:<line>: <what>" to standard error and aborts.
[[noreturn]] inline void check_failed(const char* what, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

} // namespace merovan::detail

// Aborts with `what` (a C string), the file and the line when `cond` is false.
#define MEROVAN_CHECK(cond, what)                                                                  \
    do {                                                                                           \
        if (!(cond)) [[unlikely]] {                                                                \
            ::merovan::detail::check_failed((what), __FILE__, __LINE__);                           \
        }                                                                                          \
    } while (false)
