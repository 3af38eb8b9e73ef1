/*
 * Builds page names and line anchors for the report and rewrites message texts for display. The
 * name functions hand their work to page_paths and utils and differ only in the suffix or prefix
 * they choose. The rewriting is one left-to-right scan that copies what it doesn't recognize and
 * looks numbers up in a constant table. Nothing here keeps state between calls.
 */
#include "st/html_output.hpp"

#include <array>

#include "st/page_paths.hpp"
#include "utils/files.hpp"
#include "utils/utils.hpp"

namespace st::html_output {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A power of two that message texts show: the run of digits without and
// with '_' separators, by its length and all its characters but the last.
struct power_of_two {
    int exponent;
    std::string_view plain_prefix;      // length of the run - 1
    std::string_view separated_prefix;  // length of the run - 1
    char last_digit;
};

// Runs are matched as text and never parsed, so 2**64, which no 64-bit integer holds, needs no
// special case. The last digit is left open, so an entry covers the ten numbers sharing its
// prefix: 32760 to 32769 for the first, offsets -8 to +1.
constexpr std::array<power_of_two, 6> powers = {{
    {15, "3276", "32_76", '8'},
    {16, "6553", "65_53", '6'},
    {31, "214748364", "2_147_483_64", '8'},
    {32, "429496729", "4_294_967_29", '6'},
    {63, "922337203685477580", "9_223_372_036_854_775_80", '8'},
    {64, "1844674407370955161", "18_446_744_073_709_551_61", '6'},
}};

const power_of_two* power_of_run(std::string_view run) {
    for (const power_of_two& p : powers) {
        // The length test keeps a longer number that merely begins alike, such as 327680, from
        // matching. Null tells the caller to copy the run unchanged.
        for (std::string_view prefix : {p.plain_prefix, p.separated_prefix})
            if (run.size() == prefix.size() + 1 && run.substr(0, prefix.size()) == prefix)
                return &p;
    }
    return nullptr;
}

}  // namespace

std::string html_frameset_file_name(std::string_view relative_name) {
    return page_paths::page_of(relative_name, page_paths::frameset_page_suffix);
}
std::string html_status_file_name(std::string_view relative_name) {
    return page_paths::page_of(relative_name, page_paths::status_page_suffix);
}
std::string html_annotation_file_name(std::string_view relative_name) {
    return page_paths::page_of(relative_name, page_paths::annotations_page_suffix);
}

std::string msg_file_anchor_for_line(src_id_prefix_enum src_id_prefix, int line) {
    return (src_id_prefix == src_id_prefix_enum::LINE ? "Src" : "Ann_L") + utils::image(line);
}

std::string nick_name(utils::spellings::spelling file_name) {
    return utils::files::last_part(utils::spellings::string_ref(file_name));
}
std::string nick_name(std::string_view file_name) { return utils::files::last_part(file_name); }

std::string get_empty_orig_source_file() {
    // The NUL is appended separately because construction from a literal stops at the first NUL;
    // this way it counts in the string's size.
    std::string s = " Quillmark Auditra: No source file available. \n";
    s.push_back('\0');
    return s;
}

std::string improve_number_readability(std::string_view s) {
    constexpr std::string_view value_set = "VN_Set{";
    constexpr std::string_view others = "[others{";
    std::string result;
    result.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (is_digit(c)) {
            std::size_t end = i + 1;
            while (end < s.size() && (is_digit(s[end]) || s[end] == '_')) ++end;
            const std::string_view run = s.substr(i, end - i);
            if (const power_of_two* p = power_of_run(run)) {
                // For "2147483647" this is '7' - '8' = -1, giving 2<SUP>31</SUP>-1.
                int offset = static_cast<unsigned char>(run.back()) -
                             static_cast<unsigned char>(p->last_digit);
                // The '-' is already in the result and applies to the power alone, so -2147483647
                // must read -2<SUP>31</SUP>+1.
                if (i > 0 && s[i - 1] == '-') offset = -offset;
                result += "2<SUP>";
                result += utils::image(p->exponent);
                result += "</SUP>";
                if (offset != 0) {
                    result += offset < 0 ? '-' : '+';
                    result += utils::image(offset < 0 ? -offset : offset);
                }
            } else {
                result += run;
            }
            i = end;
        } else if (s.substr(i, value_set.size()) == value_set) {
            result += "One-of{";
            // Only the opening is replaced; the members and the closing brace go through the later
            // turns of the loop.
            i += value_set.size();
        } else if (s.substr(i, others.size()) == others) {
            // This case must precede the plain '[' case, which would otherwise take the same
            // character. The recursion rewrites numbers within the braces too.
            const std::size_t close = s.find('}', i + others.size());
            if (close == std::string_view::npos) {
                // Without a closing brace the marker stays as it is, and scanning resumes behind
                // it.
                result += others;
                i += others.size();
            } else {
                const std::size_t inner = i + others.size();
                result += improve_number_readability(s.substr(inner, close - inner));
                i = close + 1;
            }
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            result += '[';
            // "[1..5]" is replaced whole, while for "[65536]" only the bracket is copied, so that
            // the number inside is still rewritten.
            if (close != std::string_view::npos &&
                s.substr(i + 1, close - i - 1).find("..") != std::string_view::npos) {
                result += "...]";
                i = close + 1;
            } else {
                ++i;
            }
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

}  // namespace st::html_output
