#include "utils/strings/html.hpp"

#include "utils/exceptions.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace utils::strings::html {

namespace {

// What each byte becomes in one kind of escape; an empty text leaves the
// byte as it is.
using replacements = std::array<std::string_view, 256>;

constexpr replacements html_replacements = [] {
    replacements r{};
    r['"'] = "&quot;";
    r['&'] = "&amp;";
    r['<'] = "&lt;";
    r['>'] = "&gt;";
    return r;
}();

constexpr replacements script_replacements = [] {
    replacements r{};
    r['\\'] = "\\\\";
    r['\''] = "\\x27";
    r['"'] = "\\x22";
    r['<'] = "\\x3C";
    r['>'] = "\\x3E";
    r['\n'] = "\\n";
    r['\r'] = "\\r";
    return r;
}();

// The script escape followed by the HTML one.  The script escape leaves no
// '"', '<' or '>' and its replacements hold no meta character, so of the
// second escape only the ampersand remains.
constexpr replacements script_in_attribute_replacements = [] {
    replacements r = script_replacements;
    r['&'] = "&amp;";
    return r;
}();

// The characters each byte adds to the text when it is replaced (0 for a
// byte that stays), for sizing the result without looking at the texts.
using growths = std::array<std::uint8_t, 256>;

constexpr growths growth_of(const replacements& r) {
    growths g{};
    for (std::size_t c = 0; c < r.size(); ++c)
        g[c] = r[c].empty() ? 0 : static_cast<std::uint8_t>(r[c].size() - 1);
    return g;
}

constexpr growths html_growths = growth_of(html_replacements);
constexpr growths script_growths = growth_of(script_replacements);
constexpr growths script_in_attribute_growths = growth_of(script_in_attribute_replacements);

// Every replacement is longer than the byte it replaces, so a growth of 0
// marks a byte that stays.
constexpr bool replacements_are_longer(const replacements& r) {
    for (std::size_t c = 0; c < r.size(); ++c)
        if (r[c].size() == 1) return false;
    return true;
}
static_assert(replacements_are_longer(html_replacements) &&
              replacements_are_longer(script_replacements) &&
              replacements_are_longer(script_in_attribute_replacements));

// The bytes an escape replaces, at most max_special of them.
constexpr std::size_t max_special = 8;
struct special_bytes {
    std::array<unsigned char, max_special> bytes{};
    std::size_t count = 0;
};

constexpr special_bytes specials_of(const growths& g) {
    special_bytes s;
    for (std::size_t c = 0; c < g.size(); ++c) {
        if (g[c] == 0) continue;
        if (s.count == max_special) throw "too many replaced bytes for the scan";
        s.bytes[s.count++] = static_cast<unsigned char>(c);
    }
    return s;
}

// An escape: what each byte becomes, what it adds, and the bytes it
// replaces, so that a text is looked at sixteen bytes at a time.
struct escape_kind {
    const replacements& r;
    const growths& g;
    special_bytes specials;
};

constexpr escape_kind html_escape{html_replacements, html_growths, specials_of(html_growths)};
constexpr escape_kind script_escape{script_replacements, script_growths,
                                    specials_of(script_growths)};
constexpr escape_kind script_in_attribute_escape{script_in_attribute_replacements,
                                                 script_in_attribute_growths,
                                                 specials_of(script_in_attribute_growths)};

#if defined(__SSE2__)
// Bit i set when byte i of the sixteen at `p` is one the escape replaces.
unsigned special_mask(const char* p, const special_bytes& s) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    for (std::size_t i = 0; i < s.count; ++i)
        hits =
            _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(s.bytes[i]))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The place of the first byte from `from` on that the escape replaces; the
// text's size when there is none.
std::size_t next_special(std::string_view s, std::size_t from, const escape_kind& e) {
#if defined(__SSE2__)
    for (; from + 16 <= s.size(); from += 16) {
        const unsigned mask = special_mask(s.data() + from, e.specials);
        if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; from < s.size(); ++from)
        if (e.g[static_cast<unsigned char>(s[from])] != 0) return from;
    return s.size();
}

std::size_t escaped_length(std::string_view s, const escape_kind& e) {
    std::size_t length = s.size();
    for (std::size_t i = next_special(s, 0, e); i < s.size(); i = next_special(s, i + 1, e))
        length += e.g[static_cast<unsigned char>(s[i])];
    return length;
}

// Runs of bytes that stay as they are are copied whole.
char* escape_to(std::string_view s, char* out, const escape_kind& e) {
    std::size_t run = 0;
    for (std::size_t i = next_special(s, 0, e); i < s.size(); i = next_special(s, i + 1, e)) {
        const auto c = static_cast<unsigned char>(s[i]);
        out = std::copy(s.data() + run, s.data() + i, out);
        out = std::copy(e.r[c].begin(), e.r[c].end(), out);
        run = i + 1;
    }
    return std::copy(s.data() + run, s.data() + s.size(), out);
}

std::string escape(std::string_view s, const escape_kind& e) {
    std::string result(escaped_length(s, e), '\0');
    escape_to(s, result.data(), e);
    return result;
}

}  // namespace

std::string escape_html_meta_chars(std::string_view s) { return escape(s, html_escape); }
std::size_t escaped_html_meta_chars_length(std::string_view s) {
    return escaped_length(s, html_escape);
}
char* escape_html_meta_chars_to(std::string_view s, char* out) {
    return escape_to(s, out, html_escape);
}

std::string escape_script_string(std::string_view s) { return escape(s, script_escape); }
std::size_t escaped_script_string_length(std::string_view s) {
    return escaped_length(s, script_escape);
}
char* escape_script_string_to(std::string_view s, char* out) {
    return escape_to(s, out, script_escape);
}

std::string escape_script_string_in_attribute(std::string_view s) {
    return escape(s, script_in_attribute_escape);
}
std::size_t escaped_script_string_in_attribute_length(std::string_view s) {
    return escaped_length(s, script_in_attribute_escape);
}
char* escape_script_string_in_attribute_to(std::string_view s, char* out) {
    return escape_to(s, out, script_in_attribute_escape);
}

namespace {

// Characters that pass a URL unchanged besides letters and digits.
bool is_url_safe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '/':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string escape_url_meta_chars(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_url_safe(c)) {
            result += ch;
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0x0F];
        }
    }
    return result;
}

namespace {

// A byte that continues a UTF-8 character (10xxxxxx).
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character of two to four bytes that
// starts at s[i], or 0 when none does (a stray continuation byte, a lead
// byte without its continuations, an overlong form, a surrogate, a code
// point above U+10FFFF).
std::size_t utf8_character_length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < length) return 0;
    if (at(1) < second_low || at(1) > second_high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!is_utf8_continuation(s[i + k])) return 0;
    return length;
}

}  // namespace

std::string escape_url_path(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(s.size());
    auto put_escaped = [&](unsigned char c) {
        result += '%';
        result += hex[c >> 4];
        result += hex[c & 0x0F];
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_character_length(s, i);
            if (length == 0) {
                put_escaped(c);
                ++i;
            } else {
                result.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '%':
            case '#':
            case '?':
            case ':':
            case '\\':
            case ' ':
            case 0x7F:
                put_escaped(c);
                break;
            default:
                if (c < 0x20)
                    put_escaped(c);
                else
                    result += static_cast<char>(c);
        }
        ++i;
    }
    return result;
}

std::string break_up_readable_text(std::string_view s, int max_per_line, int max_ragged,
                                   int max_total) {
    if (max_per_line < 0 || max_ragged < 0 || max_total < 0)
        exceptions::raise_exception<constraint_error>("break_up_readable_text: negative limit");
    const auto length = static_cast<long>(s.size());
    if (length <= max_per_line) return std::string(s);
    if (length > max_total) {
        // A limit below 3 leaves nothing of the text but the dots.  The cut
        // never splits a UTF-8 character: its bytes go with it.
        long keep = max_total >= 3 ? max_total - 3 : 0;
        while (keep > 0 && is_utf8_continuation(s[static_cast<std::size_t>(keep)])) --keep;
        return break_up_readable_text(s.substr(0, static_cast<std::size_t>(keep)), max_per_line,
                                      max_ragged, max_total) +
               "...";
    }
    const long first = 0;
    const long last = length - 1;
    long p = first + max_per_line;
    while (p <= last) {
        long punctuation = -1;
        bool blank_found = false;
        // The window never reaches before the start of the text.
        const long low = p - max_ragged < first ? first : p - max_ragged;
        for (long j = p; j >= low; --j) {
            const char c = s[static_cast<std::size_t>(j)];
            if (c == ' ') {
                p = j + max_per_line;
                blank_found = true;
                break;
            }
            if (punctuation < 0 && (c == ',' || c == '.' || c == '_')) punctuation = j;
        }
        if (blank_found) continue;
        long k = punctuation >= 0 ? punctuation : p;
        // A blank inserted inside a UTF-8 character would garble it: the
        // break moves past the character's last byte.
        while (k < last && is_utf8_continuation(s[static_cast<std::size_t>(k + 1)])) ++k;
        std::string result(s.substr(0, static_cast<std::size_t>(k + 1)));
        result += ' ';
        result += break_up_readable_text(s.substr(static_cast<std::size_t>(k + 1)), max_per_line,
                                         max_ragged, max_total);
        return result;
    }
    return std::string(s);
}

namespace {

// The bytes allow_breaks_in_word acts on: the tag brackets and the
// punctuation a break may follow.  The others are copied in runs.
constexpr std::array<bool, 256> break_bytes = [] {
    std::array<bool, 256> b{};
    for (char c : std::string_view("<>$(,./:_")) b[static_cast<unsigned char>(c)] = true;
    return b;
}();

}  // namespace

std::string allow_breaks_in_word(std::string_view s) {
    std::string result;
    result.reserve(2 * s.size());
    const long first = 0;
    const long last = static_cast<long>(s.size()) - 1;
    long inserted = 0;
    bool in_tag = false;
    for (long i = first; i <= last; ++i) {
        // The bytes up to the next one that matters go in unchanged.
        long run_end = i;
        while (run_end <= last &&
               !break_bytes[static_cast<unsigned char>(s[static_cast<std::size_t>(run_end)])])
            ++run_end;
        result.append(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(run_end - i)));
        if (run_end > last) break;
        i = run_end;
        const char c = s[static_cast<std::size_t>(i)];
        result += c;
        // Tags are followed over the whole text, so that no break lands
        // inside one; only the insertions keep away from both ends.
        if (in_tag) {
            if (c == '>') in_tag = false;
        } else if (c == '<') {
            in_tag = true;
        } else if (c != '>' && i >= first + 8 + inserted && i <= last - 8) {
            result += "<wbr>";
            inserted += 5;
        }
    }
    return result;
}

std::string bold_if_non_zero_image(int error_count) {
    if (error_count < 0)
        exceptions::raise_exception<constraint_error>("bold_if_non_zero_image: negative count");
    if (error_count == 0) return "0";
    return "<b>" + std::to_string(error_count) + "</b>";
}

}  // namespace utils::strings::html
