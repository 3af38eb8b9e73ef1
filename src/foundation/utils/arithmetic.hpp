// Root of the arithmetic modules: the arithmetic failures, the rounding mode
// of integer division and the ranges a big integer's word is made of.
#pragma once

#include <cstdint>

#include "utils/exceptions.hpp"

namespace utils::arithmetic {

UTILS_DECLARE_EXCEPTION(illegal_operation, exceptions::exception,
                        "UTILS.ARITHMETIC.ILLEGAL_OPERATION");
UTILS_DECLARE_EXCEPTION(illegal_infinities, exceptions::exception,
                        "UTILS.ARITHMETIC.ILLEGAL_INFINITIES");
UTILS_DECLARE_EXCEPTION(positive_overflow, exceptions::exception,
                        "UTILS.ARITHMETIC.POSITIVE_OVERFLOW");
UTILS_DECLARE_EXCEPTION(negative_overflow, exceptions::exception,
                        "UTILS.ARITHMETIC.NEGATIVE_OVERFLOW");
UTILS_DECLARE_EXCEPTION(positive_underflow, exceptions::exception,
                        "UTILS.ARITHMETIC.POSITIVE_UNDERFLOW");
UTILS_DECLARE_EXCEPTION(negative_underflow, exceptions::exception,
                        "UTILS.ARITHMETIC.NEGATIVE_UNDERFLOW");

// A byte stream ended inside a value that was being read back.
UTILS_DECLARE_EXCEPTION(end_error, exceptions::exception, "END_ERROR");

enum class rounding_mode { ROUND_TOWARD_ZERO, ROUND_TOWARD_NEGATIVE_INFINITY };
using enum rounding_mode;

// The values a big integer keeps in its own word.
using small_int = std::int32_t;
inline constexpr small_int small_int_first = -0x0FFF'FFFF;
inline constexpr small_int small_int_last = 0x0FFF'FFFF;
constexpr bool is_small_int(std::int64_t v) { return v >= small_int_first && v <= small_int_last; }

// The ids of interned magnitudes.
using big_int_id = std::int32_t;
inline constexpr big_int_id big_int_id_first = 300'000'000;
inline constexpr big_int_id big_int_id_last = 399'999'999;

}  // namespace utils::arithmetic
