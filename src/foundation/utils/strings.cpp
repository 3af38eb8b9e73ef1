/*
 * Offers text helpers and the strings kept on the heap. A heap string is one block, a header with
 * the characters behind it, that remembers the pool it came from, so that dispose can give it back
 * whatever pool is current by then. The helpers that edit text leave their input alone and return
 * a new std::string. Quoting and images share one rule for unprintable bytes, and the comment and
 * whitespace strippers build on each other. initialize prepares the character and string
 * sequences.
 */
#include "utils/strings.hpp"

#include "utils/exceptions.hpp"
#include "utils/input/streams/storage.hpp"
#include "utils/output/streams/storage.hpp"

#include <algorithm>
#include <cstring>

namespace utils::strings {

namespace {

bool is_printable(char c) {
    auto code = static_cast<unsigned char>(c);
    return code >= 32 && code <= 126;
}

// The cast keeps bytes of 128 and above from coming out negative: a line feed becomes \10 and byte
// 200 becomes \200.
void append_code(std::string& out, char c) {
    out += '\\';
    out += std::to_string(static_cast<unsigned char>(c));
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of 128 and above are parts of UTF-8 letters.
bool is_word_char(char c) {
    return is_upper(c) || is_lower(c) || is_digit(c) || static_cast<unsigned char>(c) >= 128;
}
}  // namespace

// Folding each character to lower case before mixing makes texts that differ only in case hash
// alike. The length is the starting value, and the last step folds the upper half of the bits into
// the lower.
hash_value hash_ignoring_case(std::string_view s) {
    // The arithmetic of hash_string, byte for byte.
    const auto rotate_left = [](modular x, int n) {
        return static_cast<modular>((x << n) | (x >> (32 - n)));
    };
    modular h = static_cast<modular>(s.size());
    for (char c : s) h = rotate_left(h, 7) + static_cast<unsigned char>(to_lower(c));
    return h ^ rotate_left(h, 16);
}

string_ptr new_string(std::int32_t length) {
    if (length < 0) throw utils::constraint_error();
    namespace cs = detail::container_storage;
    cs::pool* owner = cs::current_pool();
    // dispose computes the same size and alignment from the stored length, so the two must be
    // changed together.
    void* where = cs::allocate(owner, sizeof(heap_string) + static_cast<std::size_t>(length),
                               alignof(heap_string));
    return ::new (where) heap_string(owner, length);
}

string_ptr to_heap(std::string_view s) {
    string_ptr p = new_string(static_cast<std::int32_t>(s.size()));
    // An empty view may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (!s.empty()) std::memcpy(p->data(), s.data(), s.size());
    return p;
}

access_constant_string to_heap_constant(std::string_view s) { return to_heap(s); }

// Clears the caller's pointer, so a second call with the same variable does nothing; other copies
// of the pointer are left dangling.
void dispose(string_ptr& s) {
    if (s == nullptr) return;
    detail::container_storage::release(s->owner_, s,
                                       sizeof(heap_string) + static_cast<std::size_t>(s->length_),
                                       alignof(heap_string));
    s = nullptr;
}

char_seq to_char_seq(std::string_view t) {
    return character_seqs::to_seq(std::span<const char>(t.data(), t.size()));
}

std::string_view text(char_seq s) {
    auto v = character_seqs::view(s);
    return {v.data(), v.size()};
}

// A null element raises CONSTRAINT_ERROR rather than counting as an empty text.
std::string nth(string_seq s, std::int32_t n) {
    string_ptr p = string_seqs::nth(s, n);
    if (p == nullptr) throw utils::constraint_error();
    return std::string(p->view());
}

void append(string_seqs::growable_seq& v, std::string_view e) {
    string_seqs::append(v, to_heap(e));
}

void initialize() {
    character_seqs::initialize();
    string_seqs::initialize();
}

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool contains(std::string_view s, std::string_view substring) {
    return s.find(substring) != std::string_view::npos;
}

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

bool is_prefix(std::string_view prefix, std::string_view s) { return s.starts_with(prefix); }

// The text comes first here but second in is_prefix; remove_suffix and remove_prefix differ in the
// same way.
bool is_suffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Whitespace is skipped before the end test, so trailing blanks do not matter: "a b" equals "ab ".
// When one text runs out, the result is true only if the other has run out too.
bool equal_ignoring_whitespace(std::string_view s1, std::string_view s2) {
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < s1.size() && is_whitespace(s1[i])) ++i;
        while (j < s2.size() && is_whitespace(s2[j])) ++j;
        if (i == s1.size() || j == s2.size()) return i == s1.size() && j == s2.size();
        if (s1[i] != s2[j]) return false;
        ++i;
        ++j;
    }
}

// A last line without a line feed still counts: "a\nb" has 2 lines, "a\n" has 1 and the empty text
// 0.
std::int32_t num_lines(std::string_view s) {
    auto n = static_cast<std::int32_t>(std::count(s.begin(), s.end(), '\n'));
    if (!s.empty() && s.back() != '\n') ++n;
    return n;
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        if (c == '"')
            out += "\"\"";
        else if (!is_printable(c))
            append_code(out, c);
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string printable_image(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (is_printable(c))
            out += c;
        else
            append_code(out, c);
    }
    return out;
}

std::string printable_image(char c) { return printable_image(std::string_view(&c, 1)); }

std::string replace_char(std::string_view source, char old, char becomes) {
    std::string out(source);
    std::replace(out.begin(), out.end(), old, becomes);
    return out;
}

std::string replace_string(std::string_view source, std::string_view old,
                           std::string_view becomes) {
    // An empty pattern would be found at 0 each time and remove nothing, so the loop below would
    // not end.
    if (old.empty()) throw utils::constraint_error();
    std::string out;
    out.reserve(source.size());
    for (;;) {
        std::size_t at = source.find(old);
        if (at == std::string_view::npos) break;
        out.append(source.substr(0, at));
        out.append(becomes);
        source.remove_prefix(at + old.size());
    }
    out.append(source);
    return out;
}

std::string to_local(std::string_view s) { return std::string(s); }

std::string to_unix(std::string_view s) { return replace_char(s, '\\', '/'); }

// Only the length of the prefix is used and the characters are not compared, so the caller must
// know that s starts with it. remove_suffix works the same way.
std::string remove_prefix(std::string_view prefix, std::string_view s) {
    if (prefix.size() >= s.size()) return {};
    return std::string(s.substr(prefix.size()));
}

std::string remove_suffix(std::string_view s, std::string_view suffix) {
    if (suffix.size() >= s.size()) return {};
    return std::string(s.substr(0, s.size() - suffix.size()));
}

// A negative length counts as 0, and one beyond the end gives the whole text.
std::string prefix(std::string_view s, std::int32_t length) {
    if (length < 0) length = 0;
    return std::string(s.substr(0, static_cast<std::size_t>(length)));
}

// A positive length keeps the start and a negative one the end, the dots included in the count:
// "abcdefgh" gives "abc..." for 6 and "...fgh" for -6. Up to a magnitude of 3, a text that does
// not fit becomes just the dots.
std::string shorten(std::string_view s, std::int32_t length) {
    // Widened first, because the smallest 32-bit value has no positive counterpart in 32 bits.
    std::int64_t magnitude = length < 0 ? -static_cast<std::int64_t>(length) : length;
    if (magnitude >= static_cast<std::int64_t>(s.size())) return std::string(s);
    if (magnitude <= 3) return "...";
    auto keep = static_cast<std::size_t>(magnitude - 3);
    if (length >= 0) return std::string(s.substr(0, keep)) + "...";
    return "..." + std::string(s.substr(s.size() - keep));
}

// A letter is raised when the character before it is not part of a word. Underscores end a word
// and digits do not, so "foo_BAR" becomes "Foo_Bar" and "a1B" becomes "A1b".
std::string capitalize(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || !is_word_char(s[i - 1]))
            out[i] = to_upper(s[i]);
        else
            out[i] = to_lower(s[i]);
    }
    return out;
}

std::string strip_leading_whitespace(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_whitespace(line[i])) ++i;
    return std::string(line.substr(i));
}

std::string strip_trailing_whitespace(std::string_view line) {
    std::size_t n = line.size();
    while (n > 0 && is_whitespace(line[n - 1])) --n;
    return std::string(line.substr(0, n));
}

// Cuts the line at the first "--" outside a string literal, then strips trailing whitespace. A
// doubled quote inside a literal flips the flag twice and so leaves it unchanged.
std::string strip_comment(std::string_view line) {
    bool in_string = false;
    bool after_apostrophe = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // A quote right after an apostrophe, as in the character literal '"', does not open a
        // string.
        if (line[i] == '"' && !after_apostrophe) in_string = !in_string;
        if (!in_string && line[i] == '-' && line[i + 1] == '-') {
            line = line.substr(0, i);
            break;
        }
        // Apostrophes inside a string do not count, so the quote that ends "it'" still closes it.
        after_apostrophe = line[i] == '\'' && !in_string;
    }
    return strip_trailing_whitespace(line);
}

std::string strip_comment_and_whitespace(std::string_view line) {
    return strip_leading_whitespace(strip_comment(line));
}

std::string strip_quotes(std::string_view s) {
    if (!s.empty() && s.front() == '"' && s.back() == '"') {
        // A lone quote is both first and last character; without this case, size - 2 would wrap
        // around.
        if (s.size() == 1) return {};
        return std::string(s.substr(1, s.size() - 2));
    }
    return std::string(s);
}

std::string add_prefix(std::string_view prefix, std::string_view s) {
    input::streams::storage::stream in(s);
    output::streams::storage::stream out;
    while (!input::streams::end_of_stream(in)) {
        output::streams::put(out, prefix);
        output::streams::put_line(out, input::streams::get_line(in));
    }
    return out.contents();
}

std::string first_line(std::string_view s) {
    // A character that is not found gives npos, the largest value, so the minimum is the earlier
    // line end, or npos for the whole text when there is none. "ab\r\ncd" gives "ab".
    return std::string(s.substr(0, std::min(s.find('\n'), s.find('\r'))));
}

std::string pluralize(std::string_view s) { return std::string(s) + "s"; }

std::string line(std::string_view s) { return std::string(s) + "\n"; }

std::string comment_out(std::string_view s) { return add_prefix("-- ", s); }

}  // namespace utils::strings
