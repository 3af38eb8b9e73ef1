// Arbitrary-length unsigned integers in 16-bit digits, least significant
// digit first.  They are the magnitudes of the big integers: interned by
// unique_unsigned_ints and computed with by the big-integer slow paths.
//
// Most operations come in two forms: an in-place form that writes into a
// result the caller has sized (result.max_digit at least the size the
// matching `..._max_digit` function gives) and returns the normalized Last of
// the result, the digits above it being zero; and a function form returning
// a normalized value.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "utils/exceptions.hpp"
#include "utils/output/streams.hpp"
#include "utils/utils.hpp"

namespace utils::arithmetic::unsigned_ints {

using digit = std::uint16_t;
using digit_array = std::vector<digit>;

// The largest Last a value may have (16,777,216 digits).
inline constexpr std::int32_t max_possible_last = 0xFF'FFFF;

struct unsigned_int {
    // Last: the index of the highest digit held, -1 for no digits.
    std::int32_t max_digit = -1;
    digit_array digits;

    unsigned_int() = default;
    // Room for digits 0 .. last, all zero.  A last above max_possible_last
    // raises CONSTRAINT_ERROR.
    explicit unsigned_int(std::int32_t last);
    unsigned_int(std::initializer_list<digit> ds);  // least significant first

    // Digit i; an index outside 0 .. max_digit raises CONSTRAINT_ERROR.
    digit operator[](std::int32_t i) const;
    digit& operator[](std::int32_t i);
};
using unsigned_int_ptr = const unsigned_int*;

// Sizes of in-place results (Lasts of x and y given).
std::int32_t unsigned_add_max_digit(std::int32_t x_last, std::int32_t y_last);
std::int32_t unsigned_subtract_max_digit(std::int32_t x_last, std::int32_t y_last);
std::int32_t unsigned_multiply_max_digit(std::int32_t x_last, std::int32_t y_last);
std::int32_t unsigned_quotient_max_digit(std::int32_t x_last, std::int32_t y_last);
std::int32_t unsigned_remainder_max_digit(std::int32_t x_last, std::int32_t y_last);

// In-place forms.
std::int32_t unsigned_add(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
// Requires x >= y; a final borrow is dropped.
std::int32_t unsigned_subtract(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
std::int32_t unsigned_multiply(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
struct divide_lasts {
    std::int32_t quotient_last;
    std::int32_t remainder_last;
};
// y must not be zero (not checked here; the big integers check it).
divide_lasts unsigned_divide(const unsigned_int& x, const unsigned_int& y, unsigned_int& quotient,
                             unsigned_int& remainder);
std::int32_t unsigned_quotient(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
std::int32_t unsigned_remainder(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
std::int32_t unsigned_bit_and(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
std::int32_t unsigned_bit_or(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
std::int32_t unsigned_bit_xor(const unsigned_int& x, const unsigned_int& y, unsigned_int& result);
// Boolean forms on digit 0 of operands holding 0 or 1.
std::int32_t unsigned_logical_not(const unsigned_int& x, unsigned_int& result);
std::int32_t unsigned_logical_and(const unsigned_int& x, const unsigned_int& y,
                                  unsigned_int& result);
std::int32_t unsigned_logical_or(const unsigned_int& x, const unsigned_int& y,
                                 unsigned_int& result);
std::int32_t unsigned_logical_xor(const unsigned_int& x, const unsigned_int& y,
                                  unsigned_int& result);

// Function forms: normalized new values.
unsigned_int unsigned_add(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_subtract(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_multiply(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_quotient(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_remainder(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_bit_and(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_bit_or(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_bit_xor(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_logical_not(const unsigned_int& x);
unsigned_int unsigned_logical_and(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_logical_or(const unsigned_int& x, const unsigned_int& y);
unsigned_int unsigned_logical_xor(const unsigned_int& x, const unsigned_int& y);

// Order: -1, 0 or 1 as x is below, equal to or above y.
int unsigned_order(const unsigned_int& x, const unsigned_int& y);
utils::comparison unsigned_compare(const unsigned_int& x, const unsigned_int& y);
bool unsigned_less_than(const unsigned_int& x, const unsigned_int& y);
bool unsigned_less_than_or_equal(const unsigned_int& x, const unsigned_int& y);
bool unsigned_greater_than(const unsigned_int& x, const unsigned_int& y);
bool unsigned_greater_than_or_equal(const unsigned_int& x, const unsigned_int& y);
bool unsigned_equal(const unsigned_int& x, const unsigned_int& y);

// Comparisons with one digit: values of two or more digits exceed any digit.
bool unsigned_equal_digit(const unsigned_int& x, std::int32_t x_last, digit y);
bool unsigned_less_than_digit(const unsigned_int& x, std::int32_t x_last, digit y);
bool unsigned_less_than_or_equal_digit(const unsigned_int& x, std::int32_t x_last, digit y);
bool unsigned_greater_than_digit(const unsigned_int& x, std::int32_t x_last, digit y);
bool unsigned_greater_than_or_equal_digit(const unsigned_int& x, std::int32_t x_last, digit y);

struct short_divide_result {
    digit remainder;
    std::int32_t quotient_last;
};
// Division by one digit; quotient may be x itself.  y = 0 raises
// CONSTRAINT_ERROR.
short_divide_result short_divide(const unsigned_int& x, std::int32_t x_last, digit y,
                                 unsigned_int& quotient);
// Division by 1000 (remainder 0 .. 999); quotient may be x itself.
short_divide_result divide_by_big_base(const unsigned_int& x, std::int32_t x_last,
                                       unsigned_int& quotient);

digit nth_digit(const unsigned_int& x, std::int32_t n);
std::int32_t max_digit(const unsigned_int& x);  // normalized Last
unsigned_int normalized(const unsigned_int& x);
bool is_even(const unsigned_int& x);
bool is_odd(const unsigned_int& x);
// 16 * top index + floor log2 of the top digit; zero raises PROGRAM_ERROR.
std::int32_t floor_log_base_2(const unsigned_int& x);
unsigned_int two_to_power(std::int32_t p);
// Last xor every digit; zero raises CONSTRAINT_ERROR.
std::uint32_t hash(const unsigned_int& x);

bool fits_in_small_int(const unsigned_int& x, std::int32_t x_last);
std::int32_t unsigned_to_small_int(const unsigned_int& x, std::int32_t x_last);
unsigned_int small_int_to_unsigned(std::int32_t i);

// Decimal text; separator '\0' means none, otherwise it goes between groups
// of three digits.  The image's last index (used by the stream framing of
// big integers) is image_last_index(x).
std::string image(const unsigned_int& x, char separator = '\0');
std::int32_t image_last_index(const unsigned_int& x);
void put(output::streams::stream& stream, const unsigned_int& x, char separator = '\0');

// Diagnostics.
void dump_unsigned_int(const unsigned_int& x);
std::string p2_image(const unsigned_int& x);

// Module constants.
const unsigned_int& largest_small_as_unsigned();           // 268,435,455
const unsigned_int& negated_smallest_small_as_unsigned();  // its negation's magnitude
const unsigned_int& big_base_as_unsigned();                // 1000

// Conversions from and to a signed integer type T.  Values are converted
// through their negation so that the most negative value of T converts.
template <class T>
struct conversions {
    static_assert(std::is_signed_v<T>);
    static std::int32_t signed_to_unsigned_max_digit() {
        return static_cast<std::int32_t>((sizeof(T) * 8 + 15) / 16) - 1;
    }
    static unsigned_int negate_to_unsigned(T x) {  // x <= 0
        if (x > 0)
            exceptions::raise_exception<constraint_error>("negate_to_unsigned: positive value");
        digit_array ds;
        T a = x;
        while (a != 0) {
            ds.push_back(static_cast<digit>(-(a % 65536)));
            a = a / 65536;
        }
        unsigned_int r;
        r.max_digit = static_cast<std::int32_t>(ds.size()) - 1;
        r.digits = std::move(ds);
        return r;
    }
    static unsigned_int signed_to_unsigned(T x) {  // x >= 0
        if (x < 0)
            exceptions::raise_exception<constraint_error>("signed_to_unsigned: negative value");
        return negate_to_unsigned(static_cast<T>(-x));
    }
    // x <= the largest value of T.
    static bool fits_in_signed_integer(const unsigned_int& x) { return fits(x, false); }
    // x <= the magnitude of the smallest value of T.
    static bool fits_in_signed_integer_negated(const unsigned_int& x) { return fits(x, true); }
    static T unsigned_to_signed(const unsigned_int& x) {
        T acc = accumulate_negated(x);
        if (acc == std::numeric_limits<T>::min())
            exceptions::raise_exception<constraint_error>("unsigned_to_signed: value too large");
        return static_cast<T>(-acc);
    }
    // -x.
    static T unsigned_to_negated(const unsigned_int& x) { return accumulate_negated(x); }

private:
    static T accumulate_negated(const unsigned_int& x) {
        T acc = 0;
        for (std::int32_t i = max_digit(x); i >= 0; --i) {
            T d = static_cast<T>(x.digits[i]);
            if (acc < (std::numeric_limits<T>::min() + d) / 65536)
                exceptions::raise_exception<constraint_error>(
                    "unsigned conversion: value too large");
            acc = static_cast<T>(acc * 65536 - d);
        }
        return acc;
    }
    static bool fits(const unsigned_int& x, bool negated) {
        T acc = 0;
        for (std::int32_t i = max_digit(x); i >= 0; --i) {
            T d = static_cast<T>(x.digits[i]);
            if (acc < (std::numeric_limits<T>::min() + d) / 65536) return false;
            acc = static_cast<T>(acc * 65536 - d);
        }
        return negated || acc != std::numeric_limits<T>::min();
    }
};
using small_conversions = conversions<std::int32_t>;

// The same for an unsigned integer type T.
template <class T>
struct modular_conversions {
    static_assert(std::is_unsigned_v<T>);
    static unsigned_int modular_to_unsigned(T x) {
        digit_array ds;
        while (x != 0) {
            ds.push_back(static_cast<digit>(x & 0xFFFF));
            x = static_cast<T>(x >> 16);
        }
        unsigned_int r;
        r.max_digit = static_cast<std::int32_t>(ds.size()) - 1;
        r.digits = std::move(ds);
        return r;
    }
    static bool fits_in_modular_integer(const unsigned_int& x) {
        return max_digit(x) < static_cast<std::int32_t>(sizeof(T) / 2);
    }
    static T unsigned_to_modular(const unsigned_int& x) {
        if (!fits_in_modular_integer(x))
            exceptions::raise_exception<constraint_error>("unsigned_to_modular: value too large");
        T acc = 0;
        for (std::int32_t i = max_digit(x); i >= 0; --i)
            acc = static_cast<T>((acc << 16) | x.digits[i]);
        return acc;
    }
};

}  // namespace utils::arithmetic::unsigned_ints
