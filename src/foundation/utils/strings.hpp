// String toolbox: quoting and printable images for diagnostics, search and
// replace, prefix and suffix tests, whitespace and comment stripping,
// line-wise prefixing, shortening for display and separator conversion.
//
// Strings are bytes.  Upper and lower case apply to the ASCII letters only,
// so UTF-8 text passes through unchanged; every other byte of 128 and above
// counts as part of a word.
#pragma once

#include "utils/detail/container_storage.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace utils::strings {

// ----------------------------------------------------------- built texts

// A string allocated in the pool current when it was made; it carries its
// own length and is freed with that pool's region or by `dispose`.
class heap_string {
public:
    std::int32_t length() const { return length_; }
    char* data() { return reinterpret_cast<char*>(this + 1); }
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view view() const { return {data(), static_cast<std::size_t>(length_)}; }

private:
    friend heap_string* new_string(std::int32_t length);
    friend void dispose(heap_string*& s);
    heap_string(detail::container_storage::pool* owner, std::int32_t length)
        : owner_(owner), length_(length) {}
    detail::container_storage::pool* owner_;
    std::int32_t length_;
};

using string_ptr = heap_string*;
using access_constant_string = const heap_string*;

// A new string of `length` characters (contents not set) in the current
// pool.
string_ptr new_string(std::int32_t length);
// A copy of `s` in the current pool.
string_ptr to_heap(std::string_view s);
access_constant_string to_heap_constant(std::string_view s);
// Returns the string to the pool it came from; null is ignored.
void dispose(string_ptr& s);
// The text of a heap string (empty for null).
inline std::string_view text(access_constant_string s) {
    return s != nullptr ? s->view() : std::string_view();
}

// Element sizes the statistics headings of the two instances below report
// (fixed texts of the report, not this platform's sizeof).
inline constexpr std::size_t character_element_size = 1;
inline constexpr std::size_t string_element_size = 8;
// Frozen character sequences: how units hand built texts to each other.
using character_seqs = sequences::instance<char, character_element_size, 100, "Character_Seqs">;
using char_seq = character_seqs::seq;
// Frozen sequences of heap strings: lists of arguments, file names, lines.
using string_seqs = sequences::instance<string_ptr, string_element_size, 100, "String_Seqs">;
using string_seq = string_seqs::seq;

// A frozen character sequence holding the characters of `t`.
char_seq to_char_seq(std::string_view t);
// The characters of a frozen character sequence.
std::string_view text(char_seq s);
// A copy of the n-th string (1-based); CONSTRAINT_ERROR for a null
// sequence, an index outside 1 .. length or a null element.
std::string nth(string_seq s, std::int32_t n);
// to_heap (e), appended to `v`.
void append(string_seqs::growable_seq& v, std::string_view e);

// Start-up: the statistics of the two sequence instances.  Idempotent.
void initialize();

// ------------------------------------------------------------ letter case
//
// Only the ASCII letters have a case: every other byte, UTF-8 included, is
// left as it is and matches only itself.

constexpr char to_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Same length, and the same bytes once the ASCII letters are folded.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    return true;
}
// hash_string of the text with its ASCII letters in lower case, computed
// without the copy: texts that differ only in letter case hash alike.
hash_value hash_ignoring_case(std::string_view s);

// ------------------------------------------------------------ operations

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
