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
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/exceptions.hpp"

namespace utils::glob_patterns {

UTILS_DECLARE_EXCEPTION(malformed_pattern, exceptions::exception,
                        "UTILS.GLOB_PATTERNS.MALFORMED_PATTERN");

// A pattern checked and with its braces expanded, ready to match many names.
class pattern {
public:
    // Raises malformed_pattern (" <text>: malformed pattern").
    explicit pattern(std::string_view text);
    bool matches(std::string_view name) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::vector<std::string> alternatives_;
};

// Whether name matches the pattern text (malformed_pattern as above).
bool glob_match(std::string_view pattern_text, std::string_view name);

}  // namespace utils::glob_patterns
