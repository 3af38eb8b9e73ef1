/*
 * Basic helpers for range-checked conversion, number and character images, string hashing,
 * comparison, digit conversion and assertions. The integer images all end in digits(), which works
 * on an unsigned magnitude; signed values pass through signed_image() first, and the width forms
 * pad the finished text with zero_pad(). Out-of-range values are mostly reported as
 * constraint_error, failed assertions and unfinished paths as program errors after a line on
 * standard output. No function keeps state between calls.
 */
#include "utils/utils.hpp"

#include <cmath>
#include <limits>

#include "std_output/impure.hpp"

namespace utils {

// The parameter is wider than the result, so the range is tested before the narrowing cast could
// change the value.
natural to_natural(long long x) {
    if (x < 0 || x > natural_last) {
        exceptions::raise_exception<constraint_error>("value out of range: " + std::to_string(x));
    }
    return static_cast<natural>(x);
}

positive to_positive(long long x) {
    if (x < 1 || x > natural_last) {
        exceptions::raise_exception<constraint_error>("value out of range: " + std::to_string(x));
    }
    return static_cast<positive>(x);
}

std::string_view image(host_operating_system_flavor f) {
    switch (f) {
        case host_operating_system_flavor::WINDOWS_NT:
            return "WINDOWS_NT";
        case host_operating_system_flavor::UNIX:
            return "UNIX";
        case host_operating_system_flavor::LINUX:
            return "LINUX";
        case host_operating_system_flavor::SOLARIS_X64:
            return "SOLARIS_X64";
    }
    return "UNKNOWN";
}

void initialize() {}

// n must stay within 1 to 31: at 0 the right shift would be by the full 32 bits.
static modular rotate_left(modular x, int n) { return (x << n) | (x >> (32 - n)); }

// Starting from the length makes strings of different lengths start apart. For "a", h is 1,
// rotates to 128 and becomes 225 with the byte 97; the last step gives 225 ^ (225 << 16) =
// 14745825. An empty string hashes to 0. Bytes are read as unsigned, so the result does not depend
// on the sign of char.
hash_value hash_string(std::string_view s) {
    modular h = static_cast<modular>(s.size());
    for (unsigned char b : s) {
        h = rotate_left(h, 7) + b;
    }
    // Folds the upper half into the lower one, so that a table index taken from the low bits
    // depends on both.
    return h ^ rotate_left(h, 16);
}

// ---------------------------------------------------------------- images

namespace {

// Digits from the least significant end; after every third digit, when more
// digits follow and the separator is not NUL, the separator goes before them.
std::string digits(longest_modular magnitude, bool negative, char separator, unsigned base) {
    char buffer[96];
    int pos = sizeof buffer;
    int count = 0;
    // The body runs at least once, so 0 gives "0". The test for remaining digits prevents a
    // leading separator: 123 stays "123", while 1234567 with ',' becomes "1,234,567".
    do {
        buffer[--pos] = digit_table[magnitude % base];
        magnitude /= base;
        ++count;
        if (count % 3 == 0 && magnitude != 0 && separator != '\0') {
            buffer[--pos] = separator;
        }
    } while (magnitude != 0);
    if (negative) buffer[--pos] = '-';
    return std::string(buffer + pos, sizeof buffer - pos);
}

// The negation is done in unsigned arithmetic because the most negative value has no positive
// signed counterpart: -2147483648 gives the magnitude 2147483648.
template <class S>
std::string signed_image(S x, char separator) {
    const bool negative = x < 0;
    const longest_modular magnitude =
        negative ? static_cast<longest_modular>(0) - static_cast<longest_modular>(x)
                 : static_cast<longest_modular>(x);
    return digits(magnitude, negative, separator, 10);
}

}  // namespace

std::string image(int x) { return signed_image(x, '\0'); }
// The type of the second argument picks the overload: a char is a group separator, a positive is a
// minimum width.
std::string image(int x, char separator) { return signed_image(x, separator); }
std::string image(int x, positive width) { return zero_pad(image(x), width); }
std::string image(long x) { return signed_image(x, '\0'); }
std::string image(long x, char separator) { return signed_image(x, separator); }
std::string image(long x, positive width) { return zero_pad(image(x), width); }
std::string image(long long x) { return signed_image(x, '\0'); }
std::string image(long long x, char separator) { return signed_image(x, separator); }
std::string image(long long x, positive width) { return zero_pad(image(x), width); }
std::string image(unsigned x) { return digits(x, false, '\0', 10); }
std::string image(unsigned x, char separator) { return digits(x, false, separator, 10); }
std::string image(unsigned x, positive width) { return zero_pad(image(x), width); }
std::string image(unsigned long x) { return digits(x, false, '\0', 10); }
std::string image(unsigned long x, char separator) { return digits(x, false, separator, 10); }
std::string image(unsigned long x, positive width) { return zero_pad(image(x), width); }
std::string image(unsigned long long x) { return digits(x, false, '\0', 10); }
std::string image(unsigned long long x, char separator) { return digits(x, false, separator, 10); }
std::string image(unsigned long long x, positive width) { return zero_pad(image(x), width); }

std::string image(char c) {
    static constexpr const char* mnemonics[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    // Going through unsigned char keeps bytes above 127 from becoming negative indexes; they take
    // the quoted form below.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32) return mnemonics[code];
    if (code == 127) return "DEL";
    return std::string{'\'', c, '\''};
}

std::string hex_image(modular x) { return digits(x, false, '\0', 16); }
std::string hex_image(longest_modular x) { return digits(x, false, '\0', 16); }

// Counts characters of the text, not digits: "7" at width 3 gives "007", and a text already that
// long is returned whole.
std::string zero_pad(std::string_view s, positive width) {
    if (width > 0 && s.size() < static_cast<size_t>(width)) {
        std::string result(static_cast<size_t>(width) - s.size(), '0');
        result += s;
        return result;
    }
    return std::string(s);
}

std::string insert_separator(std::string_view s, char separator, positive sep_length) {
    if (sep_length < 1) {
        exceptions::raise_exception<constraint_error>("separator length must be positive");
    }
    const size_t group = static_cast<size_t>(sep_length);
    if (s.size() <= group) return std::string(s);
    std::string result;
    result.reserve(s.size() + s.size() / group);
    // The first group takes the remainder so that the later ones are full: "1234567" in threes
    // starts with "1", then adds "234" and "567". A remainder of 0 means a full first group, which
    // avoids a leading separator.
    size_t first = s.size() % group;
    if (first == 0) first = group;
    result.append(s.substr(0, first));
    for (size_t i = first; i < s.size(); i += group) {
        result += separator;
        result.append(s.substr(i, group));
    }
    return result;
}

std::string percent(natural numerator, natural denominator) {
    if (numerator < 0 || denominator < 0) {
        exceptions::raise_exception<constraint_error>("percent of a negative count");
    }
    // Negative counts have already raised, so "?" stands for any valid numerator over zero, 0
    // included.
    if (denominator == 0) return "?";
    const double rounded =
        std::round(static_cast<double>(numerator) * 100.0 / static_cast<double>(denominator));
    // Tested while still a double, because converting a value that int cannot hold is undefined:
    // 30000000 of 1 would be 3000000000 percent.
    if (rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        exceptions::raise_exception<constraint_error>("percentage out of range");
    }
    // At least two digits are shown, and halves round up: 1 of 200 is 0.5, which gives "01%".
    return image(static_cast<int>(rounded), positive{2}) + "%";
}

namespace {
template <class T>
comparison compare_values(T x, T y) {
    return x < y ? comparison::LESS : (x == y ? comparison::EQUAL : comparison::GREATER);
}
}  // namespace

comparison compare(int x, int y) { return compare_values(x, y); }
comparison compare(longest_integer x, longest_integer y) { return compare_values(x, y); }
comparison compare(modular x, modular y) { return compare_values(x, y); }
comparison compare(longest_modular x, longest_modular y) { return compare_values(x, y); }

// ---------------------------------------------------------------- digits

char decimal_digit_to_char(int d) { return static_cast<char>('0' + d); }
// The decimal forms do not check their argument; d must be 0 to 9 for the result to be a digit.
char decimal_digit_to_char(modular d) { return static_cast<char>('0' + d); }
char decimal_digit_to_char(longest_modular d) { return static_cast<char>('0' + d); }

char hex_digit_to_char(int d) {
    // Tested before the conversion to unsigned, so the message shows the negative value itself and
    // not a huge wrapped one.
    if (d < 0) exceptions::raise_exception<constraint_error>("digit out of range: " + image(d));
    return hex_digit_to_char(static_cast<longest_modular>(d));
}
char hex_digit_to_char(modular d) { return hex_digit_to_char(static_cast<longest_modular>(d)); }
char hex_digit_to_char(longest_modular d) {
    if (d >= digit_table.size()) {
        exceptions::raise_exception<constraint_error>("digit out of range: " + image(d));
    }
    return digit_table[d];
}

// Unchecked as well: '7' gives 7, but 'A' gives 17, so callers must pass a decimal digit.
int char_to_decimal_digit(char c) { return static_cast<unsigned char>(c) - '0'; }
int char_to_hex_digit(char c) { return char_to_digit_table[static_cast<unsigned char>(c)]; }

// Subtracting from zero in unsigned arithmetic also covers the most negative int, whose magnitude
// does not fit in int.
modular abs_to_modular(int x) {
    return x < 0 ? static_cast<modular>(0) - static_cast<modular>(x) : static_cast<modular>(x);
}
longest_modular abs_to_modular(longest_integer x) {
    return x < 0 ? static_cast<longest_modular>(0) - static_cast<longest_modular>(x)
                 : static_cast<longest_modular>(x);
}

// ---------------------------------------------------------------- checks

void assert_that(bool condition, std::string_view message) {
    if (condition) return;
    const std::string_view text = message.empty() ? std::string_view("Assertion failed.") : message;
    // Written before raising, so the text appears even when a caller catches the exception.
    std_output::impure::put_line(text);
    std_output::impure::raise_program_error(text);
}

void tbd() {
    std_output::impure::put_line("TBD");
    throw program_error("TBD");
}

void tbd(std::string_view message) {
    std::string text = "TBD: ";
    text += message;
    std_output::impure::put_line(text);
    throw program_error(std::move(text));
}

}  // namespace utils
