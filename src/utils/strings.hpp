// String toolbox: quoting and printable images for diagnostics, search and
// replace, prefix and suffix tests, whitespace and comment stripping,
// line-wise prefixing, shortening for display and separator conversion.
//
// Strings are bytes.  Upper and lower case apply to the ASCII letters only,
// so UTF-8 text passes through unchanged; every other byte of 128 and above
// counts as part of a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils::strings {

// Blank, horizontal tab, carriage return, line feed or form feed.
bool is_whitespace(char c);

// True when `substring` is empty or occurs in `s` (case-sensitive).
bool contains(std::string_view s, std::string_view substring);
bool contains(std::string_view s, char c);
// `s` begins with `prefix`.
bool is_prefix(std::string_view prefix, std::string_view s);
// `s` ends with `suffix`.
bool is_suffix(std::string_view s, std::string_view suffix);
// Equal once every whitespace character is removed from both.
bool equal_ignoring_whitespace(std::string_view s1, std::string_view s2);
// Number of LFs, plus one when `s` is non-empty and does not end with LF.
std::int32_t num_lines(std::string_view s);

// Between double quotes, with every double quote doubled and every byte
// outside 32..126 shown as '\' and its decimal code.
std::string quote(std::string_view s);
// Bytes outside 32..126 as '\' and their decimal code.
std::string printable_image(std::string_view s);
std::string printable_image(char c);
std::string replace_char(std::string_view source, char old, char becomes);
// Every occurrence of `old`, left to right, without overlapping and without
// rescanning the inserted text.  An empty `old` is a CONSTRAINT_ERROR.
std::string replace_string(std::string_view source, std::string_view old, std::string_view becomes);
// Path separators in the platform's form ('/' on this platform: unchanged).
std::string to_local(std::string_view s);
// Every '\' becomes '/'.
std::string to_unix(std::string_view s);
// `s` without its first length-of-prefix characters (not checked).
std::string remove_prefix(std::string_view prefix, std::string_view s);
// `s` without its last length-of-suffix characters (not checked).
std::string remove_suffix(std::string_view s, std::string_view suffix);
// The first `length` characters, or `s` when it is not longer.
std::string prefix(std::string_view s, std::int32_t length);
// Shortened to |length| characters with "..." at the end (length >= 0) or
// at the start (length < 0).
std::string shorten(std::string_view s, std::int32_t length);
// First letter upper case; every later letter upper case after a character
// that is neither a letter nor a digit, lower case otherwise
// ("HELLO_WORLD" gives "Hello_World").
std::string capitalize(std::string_view s);
std::string strip_leading_whitespace(std::string_view line);
std::string strip_trailing_whitespace(std::string_view line);
// The line cut before its first "--" outside a double-quoted string, then
// without trailing whitespace.  A double quote between apostrophes (a
// character literal) opens no string.
std::string strip_comment(std::string_view line);
std::string strip_comment_and_whitespace(std::string_view line);
// Without the enclosing double quotes when it has them.
std::string strip_quotes(std::string_view s);
// Every line of `s` (ended by LF, CR, CR LF or LF CR) preceded by `prefix`
// and followed by LF.
std::string add_prefix(std::string_view prefix, std::string_view s);

// The text up to the first LF or CR.
std::string first_line(std::string_view s);
// `s` followed by "s".
std::string pluralize(std::string_view s);
// `s` followed by LF.
std::string line(std::string_view s);
// Every line preceded by "-- ".
std::string comment_out(std::string_view s);

}  // namespace utils::strings
