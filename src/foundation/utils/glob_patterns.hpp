// Shell-style name patterns, matched with exact case.
//
//   *        any run of characters, also one that begins with '.'
//   ?        any one character
//   [abc]    one of the listed characters; ranges a-z; [!...] or [^...]
//            for any character not listed; ']' first in the class and '-'
//            first or last stand for themselves
//   {a,b}    one of the alternatives, which may hold patterns and braces
//   \c       the character c itself
//
// Everything else stands for itself.  An unclosed '[' or '{', or an
// unmatched '}', makes the pattern malformed.
//
// Pattern and name are UTF-8 and a character is a UTF-8 character, however
// many bytes it has: '?' takes an e-acute (two bytes) whole, and a range
// compares code points.  A byte that is no part of a well-formed sequence is a
// character of its own (utils/strings/utf8.hpp), so text that is not
// UTF-8 is still matched, byte by byte.
//
// Braces are expanded once, when the pattern is made, and every alternative
// is tried on its own, so braces in a row multiply: "{a,b}" twenty times
// over stands for 1,048,576 alternatives.  A pattern is therefore refused
// when its braces stand for more than max_alternatives alternatives, or for
// more than max_expansion_characters characters in all; a pattern of one
// alternative (braces that hold no comma, or none at all) is never refused
// for its size.  Making a pattern takes time in proportion to its text and
// its expansion, whatever its braces' nesting.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "utils/exceptions.hpp"

namespace utils::glob_patterns {

UTILS_DECLARE_EXCEPTION(malformed_pattern, exceptions::exception,
                        "UTILS.GLOB_PATTERNS.MALFORMED_PATTERN");
// A pattern well formed but too large once its braces are expanded; a
// malformed_pattern to every caller that only refuses the pattern.
UTILS_DECLARE_EXCEPTION(too_many_alternatives, malformed_pattern,
                        "UTILS.GLOB_PATTERNS.TOO_MANY_ALTERNATIVES");

inline constexpr std::size_t max_alternatives = 10'000;
inline constexpr std::size_t max_expansion_characters = 1'000'000;

// A pattern checked and with its braces expanded, ready to match many names.
// Its text and alternatives are held in the allocator's memory resource, so
// a pattern made in a region pool owns only region memory.
class pattern {
public:
    using allocator_type = std::pmr::polymorphic_allocator<>;

    // Raises malformed_pattern (" <text>: malformed pattern") or
    // too_many_alternatives (" <text>: braces stand for more than 10000
    // alternatives", or "... for more than 1000000 characters").
    explicit pattern(std::string_view text, allocator_type allocator = {});
    bool matches(std::string_view name) const;
    std::string_view text() const { return text_; }
    // How many alternatives the braces stand for (1 without braces).
    std::size_t alternative_count() const;

    // What every name that matches one alternative begins with: the
    // characters before the alternative's first '*', '?' or '[', escapes
    // resolved.  `whole` tells that the alternative holds nothing else, so
    // that it matches that text alone.
    struct literal_head {
        std::string text;
        bool whole = false;
    };
    // The head of the alternative numbered `alternative` (from 0, below
    // alternative_count()).
    literal_head head_of(std::size_t alternative) const;

private:
    std::string_view alternative(std::size_t i) const;

    std::pmr::string text_;
    // Empty when the text has no braces: it is then its own one alternative.
    std::pmr::vector<std::pmr::string> alternatives_;
};

// Whether name matches the pattern text (malformed_pattern as above).
bool glob_match(std::string_view pattern_text, std::string_view name);

}  // namespace utils::glob_patterns
