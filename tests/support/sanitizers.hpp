// Whether the tests were built under AddressSanitizer, for tests that
// leave out or shorten what such a build cannot do or does many times
// slower.  g++ says so with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer); TRINDLE_UNDER_ADDRESS_SANITIZER is 1
// under either, for code that must not even be compiled there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TRINDLE_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRINDLE_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TRINDLE_UNDER_ADDRESS_SANITIZER
#define TRINDLE_UNDER_ADDRESS_SANITIZER 0
#endif

namespace test_support {

inline constexpr bool under_address_sanitizer = TRINDLE_UNDER_ADDRESS_SANITIZER != 0;

}  // namespace test_support
