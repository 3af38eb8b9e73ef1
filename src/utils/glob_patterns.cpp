/*
 * Matches names against shell-style patterns in two stages. Construction checks the text and
 * expands its braces into a list of brace-free alternatives; matching then tries these in turn
 * until one fits. Escapes and classes stay in the alternatives as written and are resolved one
 * character at a time by item_matches. That function relies on each class being closed, which the
 * expansion has already checked.
 */
#include "utils/glob_patterns.hpp"

#include <cstddef>

namespace utils::glob_patterns {

namespace {

using size_type = std::size_t;

[[noreturn]] void malformed(std::string_view text) {
    exceptions::raise_exception<malformed_pattern>(std::string(text) + ": malformed pattern");
}

// Position just after the bracketed class that opens at `open`, or npos when
// the class is never closed.
size_type class_end(std::string_view p, size_type open) {
    // For "[!]a]" opened at 0, the '!' and the first ']' are skipped, the scan stops at the ']' at
    // 4, and the result is 5.
    size_type i = open + 1;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
    if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a member
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\' && i + 1 < p.size()) ++i;
        ++i;
    }
    return i < p.size() ? i + 1 : std::string_view::npos;
}

// Expands the first brace group of p (and, recursively, the rest) into out.
void expand_braces(std::string_view whole, const std::string& p, std::vector<std::string>& out) {
    // whole is the original text, kept for the error message, while p changes with each recursion.
    // Braces that are escaped or inside a class are passed over as plain characters.
    size_type open = std::string::npos;
    for (size_type i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            const size_type end = class_end(p, i);
            if (end == std::string_view::npos) malformed(whole);
            // Stops on the closing ']' because the loop's own increment moves past it.
            i = end - 1;
        } else if (c == '{') {
            open = i;
            break;
        } else if (c == '}') {
            malformed(whole);
        }
    }
    if (open == std::string::npos) {
        out.push_back(p);
        return;
    }
    // Find the matching '}' and the top-level commas between.
    std::vector<size_type> commas;
    // Nested groups are only counted here and expand in the recursion. In "a{b,c{d,e}}f" the comma
    // at 3 separates and the one at 7 does not, giving "abf" and "ac{d,e}f", then "acdf" and
    // "acef".
    int depth = 0;
    size_type close = std::string::npos;
    for (size_type i = open + 1; i < p.size() && close == std::string::npos; ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            const size_type end = class_end(p, i);
            if (end == std::string_view::npos) malformed(whole);
            i = end - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                close = i;
            else
                --depth;
        } else if (c == ',' && depth == 0) {
            commas.push_back(i);
        }
    }
    if (close == std::string::npos) malformed(whole);
    const std::string prefix = p.substr(0, open);
    const std::string suffix = p.substr(close + 1);
    size_type start = open + 1;
    // The closing brace serves as the last separator, so the final alternative is cut like the
    // others; "{}" gives one empty alternative.
    commas.push_back(close);
    for (size_type end : commas) {
        expand_braces(whole, prefix + p.substr(start, end - start) + suffix, out);
        start = end + 1;
    }
}

// Whether the one-character item of p at i (a '?', a class, an escaped or a
// plain character) matches c; `next` receives the position after the item.
bool item_matches(std::string_view p, size_type i, char c, size_type& next) {
    // i must lie inside p, and a '*' must have been handled by the caller. A backslash at the very
    // end has nothing to escape and stands for itself.
    const char pc = p[i];
    if (pc == '?') {
        next = i + 1;
        return true;
    }
    if (pc == '\\' && i + 1 < p.size()) {
        next = i + 2;
        return p[i + 1] == c;
    }
    if (pc != '[') {
        next = i + 1;
        return pc == c;
    }
    next = class_end(p, i);  // checked when the pattern was made
    size_type j = i + 1;
    bool negate = false;
    if (p[j] == '!' || p[j] == '^') {
        negate = true;
        ++j;
    }
    const size_type last = next - 1;  // the closing ']'
    bool found = false;
    while (j < last) {
        char lo = p[j];
        if (lo == '\\' && j + 1 < last) lo = p[++j];
        ++j;
        char hi = lo;
        // A '-' counts as a range only when a member follows it before the closing ']'. "[a-c-]"
        // therefore holds a to c and a literal '-'.
        if (j + 1 < last && p[j] == '-') {
            hi = p[j + 1];
            if (hi == '\\' && j + 2 < last) {
                hi = p[j + 2];
                ++j;
            }
            j += 2;
        }
        // Compared as unsigned so that bytes above 127 keep their order where char is signed. A
        // reversed range such as z-a matches nothing.
        const auto uc = static_cast<unsigned char>(c);
        if (static_cast<unsigned char>(lo) <= uc && uc <= static_cast<unsigned char>(hi))
            found = true;
    }
    return found != negate;
}

bool match_one(std::string_view p, std::string_view name) {
    size_type pi = 0;
    size_type ni = 0;
    size_type star_p = std::string_view::npos;
    size_type star_n = 0;
    while (ni < name.size()) {
        size_type next = 0;
        if (pi < p.size() && p[pi] == '*') {
            // Tries the empty run first and remembers where to resume.
            star_p = pi++;
            star_n = ni;
        } else if (pi < p.size() && item_matches(p, pi, name[ni], next)) {
            pi = next;
            ++ni;
        } else if (star_p != std::string_view::npos) {
            // Lets the latest star take one more character and retries. For "*ab" and "aab", 'b'
            // fails at position 1, so the star takes the first 'a' and the rest matches. Earlier
            // stars need no retry, as the latest one can absorb any extra characters.
            pi = star_p + 1;
            ni = ++star_n;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

pattern::pattern(std::string_view text) : text_(text) {
    expand_braces(text, text_, alternatives_);
}

bool pattern::matches(std::string_view name) const {
    for (const auto& alternative : alternatives_)
        if (match_one(alternative, name)) return true;
    return false;
}

bool glob_match(std::string_view pattern_text, std::string_view name) {
    return pattern(pattern_text).matches(name);
}

}  // namespace utils::glob_patterns
