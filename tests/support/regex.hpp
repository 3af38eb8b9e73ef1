// <regex> for the tests.  g++ 12 with the sanitizers' instrumentation warns
// that members inside std::regex's own matcher may be used uninitialized
// (-Wmaybe-uninitialized, a false report from inlined library code), which
// would stop a sanitizer build that treats warnings as errors.  The warning is
// switched off for the library header only; the tests' own code keeps it.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
