#include "utils/glob_patterns.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "utils/strings/utf8.hpp"

namespace utils::glob_patterns {

namespace {

namespace utf8 = utils::strings::utf8;

using size_type = std::size_t;

[[noreturn]] void malformed(std::string_view text) {
    exceptions::raise_exception<malformed_pattern>(std::string(text) + ": malformed pattern");
}

// Position just after the bracketed class that opens at `open`, or npos when
// the class is never closed.
size_type class_end(std::string_view p, size_type open) {
    size_type i = open + 1;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
    if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a member
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\' && i + 1 < p.size()) ++i;
        ++i;
    }
    return i < p.size() ? i + 1 : std::string_view::npos;
}

// The pattern without the braces that hold no top-level comma: "{abc}"
// and "{}" stand for their contents alone, so they are dropped before the
// expansion and every group that is left has two alternatives or more.
// Raises malformed_pattern for an unclosed '[' or '{' or an unmatched '}'.
std::string without_single_braces(std::string_view p) {
    struct open_brace {
        size_type at;
        bool comma;
    };
    std::vector<open_brace> open;
    std::vector<bool> dropped(p.size(), false);
    for (size_type i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            const size_type end = class_end(p, i);
            if (end == std::string_view::npos) malformed(p);
            i = end - 1;
        } else if (c == '{') {
            open.push_back({i, false});
        } else if (c == ',' && !open.empty()) {
            open.back().comma = true;
        } else if (c == '}') {
            if (open.empty()) malformed(p);
            if (!open.back().comma) dropped[open.back().at] = dropped[i] = true;
            open.pop_back();
        }
    }
    if (!open.empty()) malformed(p);
    std::string kept;
    kept.reserve(p.size());
    for (size_type i = 0; i < p.size(); ++i)
        if (!dropped[i]) kept += p[i];
    return kept;
}

// A pattern as sequences of parts: a run of text (escapes and classes
// included, as they are matched) or a brace group, whose alternatives are
// sequences in turn.  Sequence 0 is the whole pattern; the sequences of a
// group come after the sequence that holds the group.
struct brace_tree {
    struct part {
        size_type begin = 0;  // a run of text: [begin, end) of the pattern
        size_type end = 0;
        int group = -1;  // or a group, when not negative
    };
    std::vector<std::vector<part>> sequences;
    std::vector<std::vector<int>> groups;  // the sequences of each group

    // The pattern must be well formed (as without_single_braces leaves it).
    explicit brace_tree(std::string_view p) {
        sequences.emplace_back();
        int current = 0;
        std::vector<std::pair<int, int>> open;  // group, the sequence holding it
        size_type run = 0;
        const auto end_run = [&](size_type at) {
            if (at > run) sequences[static_cast<size_type>(current)].push_back({run, at, -1});
            run = at + 1;
        };
        const auto new_sequence = [&](int group) {
            current = static_cast<int>(sequences.size());
            sequences.emplace_back();
            groups[static_cast<size_type>(group)].push_back(current);
        };
        for (size_type i = 0; i < p.size(); ++i) {
            const char c = p[i];
            if (c == '\\') {
                ++i;
            } else if (c == '[') {
                i = class_end(p, i) - 1;
            } else if (c == '{') {
                end_run(i);
                const int group = static_cast<int>(groups.size());
                groups.emplace_back();
                sequences[static_cast<size_type>(current)].push_back({0, 0, group});
                open.emplace_back(group, current);
                new_sequence(group);
            } else if (c == ',' && !open.empty()) {
                end_run(i);
                new_sequence(open.back().first);
            } else if (c == '}') {
                end_run(i);
                current = open.back().second;
                open.pop_back();
            }
        }
        end_run(p.size());
    }
};

// Counts that saturate instead of wrapping.
using count_type = std::uint64_t;
constexpr count_type saturated = std::numeric_limits<count_type>::max();
count_type sum(count_type a, count_type b) {
    count_type r = 0;
    return __builtin_add_overflow(a, b, &r) ? saturated : r;
}
count_type product(count_type a, count_type b) {
    count_type r = 0;
    return __builtin_mul_overflow(a, b, &r) ? saturated : r;
}

// How many alternatives the pattern stands for, and their characters in
// all, counted without expanding anything.
struct expansion_size {
    count_type alternatives = 1;
    count_type characters = 0;
};
expansion_size size_of(const brace_tree& tree) {
    std::vector<expansion_size> of(tree.sequences.size());
    for (size_type s = tree.sequences.size(); s-- > 0;) {
        expansion_size& e = of[s];
        for (const brace_tree::part& part : tree.sequences[s]) {
            expansion_size p{1, part.end - part.begin};
            if (part.group >= 0) {
                p = {0, 0};
                for (int alternative : tree.groups[static_cast<size_type>(part.group)]) {
                    p.alternatives =
                        sum(p.alternatives, of[static_cast<size_type>(alternative)].alternatives);
                    p.characters =
                        sum(p.characters, of[static_cast<size_type>(alternative)].characters);
                }
            }
            // Each of e's texts is followed by each of p's, and the other way round.
            e.characters =
                sum(product(e.characters, p.alternatives), product(p.characters, e.alternatives));
            e.alternatives = product(e.alternatives, p.alternatives);
        }
    }
    return of[0];
}

// Writes every alternative of the tree into out.  A continuation is what
// follows the group being expanded, out to the end of the pattern; the
// recursion goes one level deeper per group on the way, and no deeper than
// there are alternatives.
class expander {
public:
    expander(std::string_view p, const brace_tree& tree, std::pmr::vector<std::pmr::string>& out)
        : p_(p), tree_(tree), out_(out) {}

    void run() {
        std::string text;
        expand(0, 0, nullptr, text);
    }

private:
    struct continuation {
        int sequence;
        size_type part;
        const continuation* next;
    };

    void expand(int sequence, size_type part, const continuation* next, std::string& text) {
        const size_type mark = text.size();
        for (;;) {
            const auto& parts = tree_.sequences[static_cast<size_type>(sequence)];
            if (part == parts.size()) {
                if (next == nullptr) {
                    out_.emplace_back(std::string_view(text));
                    break;
                }
                sequence = next->sequence;
                part = next->part;
                next = next->next;
                continue;
            }
            const brace_tree::part& item = parts[part++];
            if (item.group < 0) {
                text.append(p_.substr(item.begin, item.end - item.begin));
                continue;
            }
            const continuation after{sequence, part, next};
            for (int alternative : tree_.groups[static_cast<size_type>(item.group)])
                expand(alternative, 0, &after, text);
            break;
        }
        text.resize(mark);
    }

    std::string_view p_;
    const brace_tree& tree_;
    std::pmr::vector<std::pmr::string>& out_;
};

// Expands the braces of the pattern into out, within the bounds above.  A
// pattern without braces is only checked: it is its own one alternative,
// and out stays empty.
void expand_braces(std::string_view whole, std::pmr::vector<std::pmr::string>& out) {
    if (whole.find_first_of("{}") == std::string_view::npos) {
        for (size_type i = 0; i < whole.size(); ++i) {
            if (whole[i] == '\\') {
                ++i;
            } else if (whole[i] == '[') {
                const size_type end = class_end(whole, i);
                if (end == std::string_view::npos) malformed(whole);
                i = end - 1;
            }
        }
        return;
    }
    const std::string p = without_single_braces(whole);
    const brace_tree tree(p);
    const expansion_size size = size_of(tree);
    if (size.alternatives > max_alternatives)
        exceptions::raise_exception<too_many_alternatives>(
            std::string(whole) + ": braces stand for more than " +
            std::to_string(max_alternatives) + " alternatives");
    if (size.alternatives > 1 && size.characters > max_expansion_characters)
        exceptions::raise_exception<too_many_alternatives>(
            std::string(whole) + ": braces stand for more than " +
            std::to_string(max_expansion_characters) + " characters");
    out.reserve(static_cast<size_type>(size.alternatives));
    expander(p, tree, out).run();
}

// Whether the one-character item of p at i (a '?', a class, an escaped or a
// plain character) matches the character c; `next` receives the position
// after the item.
bool item_matches(std::string_view p, size_type i, char32_t c, size_type& next) {
    const char pc = p[i];
    if (pc == '?') {
        next = i + 1;
        return true;
    }
    if (pc == '\\' && i + 1 < p.size()) {
        const utf8::character escaped = utf8::character_at(p, i + 1);
        next = i + 1 + escaped.length;
        return escaped.value == c;
    }
    if (pc != '[') {
        const utf8::character plain = utf8::character_at(p, i);
        next = i + plain.length;
        return plain.value == c;
    }
    next = class_end(p, i);  // checked when the pattern was made
    size_type j = i + 1;
    bool negate = false;
    if (p[j] == '!' || p[j] == '^') {
        negate = true;
        ++j;
    }
    const size_type last = next - 1;  // the closing ']'
    // A member, escaped or not, as the character it stands for; no
    // character's bytes reach past the closing ']', which is a byte of its
    // own.
    const auto member = [&p, last](size_type& at) {
        if (p[at] == '\\' && at + 1 < last) ++at;
        const utf8::character m = utf8::character_at(p, at);
        at += m.length;
        return m.value;
    };
    bool found = false;
    while (j < last) {
        const char32_t lo = member(j);
        char32_t hi = lo;
        if (j + 1 < last && p[j] == '-') {
            ++j;
            hi = member(j);
        }
        if (lo <= c && c <= hi) found = true;
    }
    return found != negate;
}

// The name is matched character by character: '?' and a class take one
// UTF-8 character, however many bytes it has.
bool match_one(std::string_view p, std::string_view name) {
    size_type pi = 0;
    size_type ni = 0;
    size_type star_p = std::string_view::npos;
    size_type star_n = 0;
    while (ni < name.size()) {
        size_type next = 0;
        const utf8::character c = utf8::character_at(name, ni);
        if (pi < p.size() && p[pi] == '*') {
            star_p = pi++;
            star_n = ni;
        } else if (pi < p.size() && item_matches(p, pi, c.value, next)) {
            pi = next;
            ni += c.length;
        } else if (star_p != std::string_view::npos) {
            pi = star_p + 1;
            star_n += utf8::character_at(name, star_n).length;
            ni = star_n;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

pattern::pattern(std::string_view text, allocator_type allocator)
    : text_(text, allocator), alternatives_(allocator) {
    expand_braces(text, alternatives_);
}

std::size_t pattern::alternative_count() const {
    return alternatives_.empty() ? 1 : alternatives_.size();
}

std::string_view pattern::alternative(std::size_t i) const {
    if (alternatives_.empty() && i == 0) return text_;
    return alternatives_.at(i);
}

bool pattern::matches(std::string_view name) const {
    if (alternatives_.empty()) return match_one(text_, name);
    for (const auto& alternative : alternatives_)
        if (match_one(alternative, name)) return true;
    return false;
}

pattern::literal_head pattern::head_of(std::size_t alternative) const {
    // The items as match_one takes them: an escape stands for the character
    // after it (a backslash at the end for itself), and a '*', '?' or '['
    // ends the literal text.
    const std::string_view p = this->alternative(alternative);
    literal_head head;
    for (size_type i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '*' || c == '?' || c == '[') return head;
        if (c == '\\' && i + 1 < p.size()) ++i;
        head.text += p[i];
    }
    head.whole = true;
    return head;
}

bool glob_match(std::string_view pattern_text, std::string_view name) {
    return pattern(pattern_text).matches(name);
}

}  // namespace utils::glob_patterns
