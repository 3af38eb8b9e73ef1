// The root module: integer types, the string hash, decimal and hexadecimal
// images, percentages, assertions and the stop for unfinished branches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"

namespace utils {

// ---------------------------------------------------------------- types

using modular = std::uint32_t;
using longest_integer = std::int64_t;
using longest_modular = std::uint64_t;
// Integers from the lowest value of the 32-bit / 64-bit signed type up to 0.
using nonpositive_integer = std::int32_t;
using longest_nonpositive_integer = std::int64_t;
using hash_value = std::uint32_t;

// 32-bit signed integers restricted to 0 .. 2**31-1 and 1 .. 2**31-1.
using natural = std::int32_t;
using positive = std::int32_t;
inline constexpr natural natural_last = 2147483647;

// Checked conversions: a value outside the range raises CONSTRAINT_ERROR.
natural to_natural(long long x);

// n rounded up to a multiple of `to` (sizes and alignments; to > 0).
constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
positive to_positive(long long x);

// Written '<', '=', '>' and ordered so.
enum class comparison : char { LESS = '<', EQUAL = '=', GREATER = '>' };

enum class host_operating_system_flavor { WINDOWS_NT, UNIX, LINUX, SOLARIS_X64 };
// "WINDOWS_NT", "UNIX", "LINUX", "SOLARIS_X64".
std::string_view image(host_operating_system_flavor f);

inline constexpr std::string_view the_null_string{};

// '0'..'9' then 'A'..'Z', indexed 0..35.
inline constexpr std::array<char, 36> digit_table = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
    'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

// One entry per character code: '0'..'9' give 0..9, 'A'..'Z' give 10..35,
// everything else (lower-case letters included) -1.
inline constexpr std::array<signed char, 256> char_to_digit_table = [] {
    std::array<signed char, 256> t{};
    for (auto& e : t) e = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<signed char>(c - 'A' + 10);
    return t;
}();

// Start-up of the root module (idempotent): the tables are constant and the
// failures need no registration, so there is nothing left to do but keep
// the start-up sequence uniform.
void initialize();

// ---------------------------------------------------------------- hashing

// h := length; for each byte b: h := rotl(h, 7) + b; result h xor rotl(h, 16).
hash_value hash_string(std::string_view s);

// ---------------------------------------------------------------- images
//
// No leading blank; '-' in front of a negative value.  The grouped forms put
// the separator between groups of three digits counted from the right; a
// NUL separator means no separator.  The width forms zero-pad the plain
// image (zero_pad).

std::string image(int x);
std::string image(int x, char separator);
std::string image(int x, positive width);
std::string image(long x);
std::string image(long x, char separator);
std::string image(long x, positive width);
std::string image(long long x);
std::string image(long long x, char separator);
std::string image(long long x, positive width);
std::string image(unsigned x);
std::string image(unsigned x, char separator);
std::string image(unsigned x, positive width);
std::string image(unsigned long x);
std::string image(unsigned long x, char separator);
std::string image(unsigned long x, positive width);
std::string image(unsigned long long x);
std::string image(unsigned long long x, char separator);
std::string image(unsigned long long x, positive width);

// The character between apostrophes; a control character by its ASCII
// mnemonic ('a' gives 'a', LF gives LF, NUL gives NUL).
std::string image(char c);

// Upper-case hexadecimal digits, no prefix, no leading zeros.
std::string hex_image(modular x);
std::string hex_image(longest_modular x);

// (width - length) '0' characters followed by s when s is shorter than
// width; otherwise s.  A minus sign counts as a character: -5 to width 4
// gives 00-5.
std::string zero_pad(std::string_view s, positive width);

// s with the separator before every group of sep_length characters counted
// from the right.
std::string insert_separator(std::string_view s, char separator, positive sep_length);

// "?" when the denominator is 0; else numerator*100/denominator rounded half
// away from zero, zero-padded to width 2, followed by "%".  A result beyond
// the 32-bit range (or a negative argument) raises CONSTRAINT_ERROR.
std::string percent(natural numerator, natural denominator);

comparison compare(int x, int y);
comparison compare(longest_integer x, longest_integer y);
comparison compare(modular x, modular y);
comparison compare(longest_modular x, longest_modular y);

// ---------------------------------------------------------------- digits

char decimal_digit_to_char(int d);
char decimal_digit_to_char(modular d);
char decimal_digit_to_char(longest_modular d);
// A digit outside 0..35 raises CONSTRAINT_ERROR.
char hex_digit_to_char(int d);
char hex_digit_to_char(modular d);
char hex_digit_to_char(longest_modular d);
// c - '0', unchecked.
int char_to_decimal_digit(char c);
// The character-to-digit table entry: -1 for a non-digit.
int char_to_hex_digit(char c);

// The magnitude as the unsigned type of the same width (also right for the
// lowest value).
modular abs_to_modular(int x);
longest_modular abs_to_modular(longest_integer x);

// ---------------------------------------------------------------- checks

// When the condition is false: writes the message (or "Assertion failed."
// when it is empty) as one line on standard output and raises PROGRAM_ERROR
// with that text behind one blank.  (Named so because `assert` is a macro.)
void assert_that(bool condition, std::string_view message = {});

// Marks a branch that is not provided: writes "TBD" (or "TBD: " and the
// message) as one line on standard output and raises PROGRAM_ERROR with
// that same text.
[[noreturn]] void tbd();
[[noreturn]] void tbd(std::string_view message);

// Layout report of container and pool code; has no effect.
inline void report_type_size(std::string_view /*type_name*/, natural /*size_in_bits*/,
                             natural /*max_size_in_storage_elements*/, natural /*alignment*/) {}

}  // namespace utils
