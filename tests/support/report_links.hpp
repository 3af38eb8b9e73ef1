// Whether every reference of a written report leads somewhere: for tests
// that check a whole html folder as a reader would follow it.
//
// A reference is an href or src attribute (a path from the page's folder,
// "%XX" as in a URL), or a page that a page hands the report's script to
// open or show (index.js): a path from the html folder, or, for an
// annotation page's go_to_source, from the page's folder.  Each must name a
// file of the folder; an href's anchor must be a name or id of the page it
// names.  A view of a source line (a frameset, a line, an anchor prefix
// 'E' or 'P' and an anchor of the messages page, as set_all_anchors,
// scroll_src_and_set_msg_anchor, set_src_and_msg_anchors, precond_click,
// set_msg_status_anchors and go_to_source give it) must find the line in
// the frameset's listing (a name or id of the prefix and the line, or of
// 'E' and the line, which the script falls back to) and the anchor in its
// messages page; the line 2097151, which the pages give a method whose line
// is not known, shows the frameset at its top and is not looked for.  A tab anchor (set_index_tabs_anchor, click_on_index_tab)
// must be an anchor of overview_tabs.html.
//
// Not references: the frameset names the status pages, message maps and
// messages pages key the recorded message statuses by (msg_status_onload,
// Change_Message_Status, Msg_Map_Restore_File, the status page's hidden
// frameset field); the analyzer's own pages, which a run links but does
// not write (race_cond_index.html and classlist-frameset.html, which the
// script asks the server for first, race_cond_frameset_N.html and
// race_objs_N.html); and the anchor of the callee's precondition that a
// precondition check names, which the analyzer gives (its page is
// checked).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/html_document.hpp"
#include "support/scratch_directory.hpp"

namespace test_support::report_links {

// A reference that leads nowhere.
struct broken_reference {
    // The page that holds it, from the html folder.
    std::string page;
    // What the page writes: the attribute, or the script call.
    std::string written;
    // Why it leads nowhere: the file or anchor missing.
    std::string problem;
};

namespace detail {

// '%XX' decoded; a '%' without two hexadecimal digits stays.
inline std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A path of the html folder with "." and ".." and doubled "/" taken out;
// nullopt when it leaves the folder.
inline std::optional<std::string> normalized(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string part(path.substr(start, slash - start));
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

inline std::string folder_of(const std::string& page) {
    const std::size_t slash = page.rfind('/');
    return slash == std::string::npos ? std::string() : page.substr(0, slash + 1);
}

// One argument of a call as written: the value of a string or number
// literal, nullopt for anything else (a name, an expression).
using argument = std::optional<std::string>;

struct call {
    std::string function;
    std::vector<argument> arguments;
    std::string written;
};

// The value of a script string literal's body (backslash escapes taken).
inline std::string unescaped(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        if ((c == 'x' && i + 2 < body.size()) || (c == 'u' && i + 4 < body.size())) {
            const std::size_t n = c == 'x' ? 2 : 4;
            const unsigned code = std::stoul(std::string(body.substr(i + 1, n)), nullptr, 16);
            i += n;
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
    }
    return out;
}

// One argument as written: the value of a string literal (its escapes
// taken) or of a number; nullopt for anything else.
inline argument literal_value(std::string_view raw) {
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.front())))
        raw.remove_prefix(1);
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back())))
        raw.remove_suffix(1);
    if (raw.size() >= 2 && (raw.front() == '\'' || raw.front() == '"')) {
        std::size_t close = 1;
        while (close < raw.size() && raw[close] != raw.front()) close += raw[close] == '\\' ? 2 : 1;
        if (close != raw.size() - 1) return std::nullopt;
        return unescaped(raw.substr(1, raw.size() - 2));
    }
    if (!raw.empty() && std::all_of(raw.begin(), raw.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return std::string(raw);
    return std::nullopt;
}

// The calls of a script text (function definitions aside), with their
// arguments split at the commas outside strings and brackets.
inline std::vector<call> calls_in(std::string_view text) {
    std::vector<call> calls;
    auto ident = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    for (std::size_t open = text.find('('); open != std::string_view::npos;
         open = text.find('(', open + 1)) {
        std::size_t end = open;
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        std::size_t begin = end;
        while (begin > 0 && ident(text[begin - 1])) --begin;
        if (begin == end) continue;
        std::size_t before = begin;
        while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1]))) --before;
        if (before >= 8 && text.substr(before - 8, 8) == "function") continue;
        call c{std::string(text.substr(begin, end - begin)), {}, {}};
        int depth = 0;
        std::size_t from = open + 1;
        std::size_t i = from;
        for (; i < text.size(); ++i) {
            const char ch = text[i];
            if (ch == '\'' || ch == '"') {
                std::size_t close = i + 1;
                while (close < text.size() && text[close] != ch)
                    close += text[close] == '\\' ? 2 : 1;
                i = close;
            } else if (ch == '(' || ch == '[' || ch == '{') {
                ++depth;
            } else if ((ch == ')' || ch == ']' || ch == '}') && depth > 0) {
                --depth;
            } else if ((ch == ')' || ch == ',') && depth == 0) {
                const std::string_view raw = text.substr(from, i - from);
                if (ch == ',' || raw.find_first_not_of(" \t\r\n") != std::string_view::npos)
                    c.arguments.push_back(literal_value(raw));
                from = i + 1;
                if (ch == ')') break;
            }
        }
        if (i >= text.size()) continue;
        c.written = std::string(text.substr(begin, i + 1 - begin));
        calls.push_back(std::move(c));
    }
    return calls;
}

// Whether a page of the html folder is one of the analyzer's own.
inline bool is_analyzer_page(std::string_view path) {
    if (path == "race_cond_index.html" || path == "classlist-frameset.html") return true;
    for (std::string_view prefix : {"race_cond_frameset_", "race_objs_"}) {
        if (!path.starts_with(prefix) || !path.ends_with(".html")) continue;
        const std::string_view number = path.substr(prefix.size(), path.size() - prefix.size() - 5);
        if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            }))
            return true;
    }
    return false;
}

// The line the pages give a method whose line is not known.
inline constexpr std::string_view unknown_line = "2097151";

class checker {
public:
    explicit checker(const std::filesystem::path& html) : html_(html) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(html)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = std::filesystem::relative(e.path(), html).generic_string();
            files_.insert(rel);
            if (e.path().extension() == ".html") pages_.push_back(rel);
        }
        std::sort(pages_.begin(), pages_.end());
    }

    std::vector<broken_reference> check() {
        for (const std::string& page : pages_) check_page(page);
        return broken_;
    }

private:
    struct parsed_page {
        std::set<std::string> anchors;
        // The frames of a frameset by the start of their names.
        std::map<std::string, std::string> frames;
    };

    const parsed_page& parsed(const std::string& page) {
        const auto found = parsed_.find(page);
        if (found != parsed_.end()) return found->second;
        parsed_page& p = parsed_[page];
        html_document doc(scratch_directory::read_file((html_ / page).string()));
        for (const auto& a : doc.all_attributes()) {
            if (a.name == "name" || a.name == "id") p.anchors.insert(a.value);
            if (a.element == "frame" && a.name == "src") p.frames[""] = a.value;
        }
        std::string last_frame_name;
        for (const auto& a : doc.all_attributes()) {
            if (a.element != "frame") continue;
            if (a.name == "name") last_frame_name = a.value;
            if (a.name == "src") {
                for (const char* prefix : {"source_text_", "messages_"})
                    if (last_frame_name.starts_with(prefix)) p.frames[prefix] = a.value;
                last_frame_name.clear();
            }
        }
        return p;
    }

    void report(const std::string& page, const std::string& written, const std::string& problem) {
        broken_.push_back({page, written, problem});
    }

    // The file a path names (already decoded), from the html folder; empty
    // when it names none.
    std::optional<std::string> existing(const std::string& path) {
        const std::optional<std::string> n = normalized(path);
        if (!n || !files_.contains(*n)) return std::nullopt;
        return n;
    }

    // An href or src: a URL from the page's folder.
    void check_url(const std::string& page, const std::string& written, const std::string& url) {
        if (url.empty() || url.starts_with("javascript:") || url.starts_with("mailto:") ||
            url.starts_with("about:") || url.find("://") != std::string::npos)
            return;
        const std::size_t hash = url.find('#');
        const std::string path = percent_decoded(url.substr(0, hash));
        const std::string anchor =
            hash == std::string::npos ? std::string() : percent_decoded(url.substr(hash + 1));
        std::string target = page;
        if (!path.empty()) {
            const std::optional<std::string> found = existing(folder_of(page) + path);
            if (!found && normalized(folder_of(page) + path) &&
                is_analyzer_page(*normalized(folder_of(page) + path)))
                return;
            if (!found) {
                report(page, written, "no file " + folder_of(page) + path);
                return;
            }
            target = *found;
        }
        if (!anchor.empty() && target.ends_with(".html") &&
            !parsed(target).anchors.contains(anchor))
            report(page, written, "no anchor " + anchor + " in " + target);
    }

    // A page handed to the script, from the html folder (or from the
    // page's folder); its file, or nullopt after saying so.
    std::optional<std::string> check_page_name(const std::string& page, const call& c,
                                               const argument& name, bool from_page_folder) {
        if (!name) return std::nullopt;
        const std::string path =
            percent_decoded((from_page_folder ? folder_of(page) : std::string()) + *name);
        std::optional<std::string> found = existing(path);
        if (!found) report(page, c.written, "no file " + path);
        return found;
    }

    // A view of a frameset's line and message anchor.
    void check_view(const std::string& page, const call& c,
                    const std::optional<std::string>& frameset, const argument& line,
                    const argument& prefix, const argument& msg_anchor) {
        if (!frameset || !line || line->empty() || *line == unknown_line) return;
        const parsed_page& f = parsed(*frameset);
        const auto listing = f.frames.find("source_text_");
        const auto messages = f.frames.find("messages_");
        if (listing == f.frames.end() || messages == f.frames.end()) return;
        const std::optional<std::string> listing_page =
            existing(folder_of(*frameset) + percent_decoded(listing->second));
        const std::optional<std::string> messages_page =
            existing(folder_of(*frameset) + percent_decoded(messages->second));
        if (!listing_page || !messages_page) return;  // reported with the frameset
        const std::string pfx = prefix && !prefix->empty() ? *prefix : "E";
        const auto& anchors = parsed(*listing_page).anchors;
        if (!anchors.contains(pfx + *line) && !anchors.contains("E" + *line))
            report(page, c.written, "no line " + *line + " in " + *listing_page);
        if (msg_anchor && !msg_anchor->empty() && *msg_anchor != "#") {
            const std::string a =
                msg_anchor->starts_with('#') ? msg_anchor->substr(1) : *msg_anchor;
            if (!parsed(*messages_page).anchors.contains(a))
                report(page, c.written, "no anchor " + a + " in " + *messages_page);
        }
    }

    static argument arg(const call& c, std::size_t i) {
        return i < c.arguments.size() ? c.arguments[i] : std::nullopt;
    }

    void check_page(const std::string& page) {
        html_document doc(scratch_directory::read_file((html_ / page).string()));
        std::vector<call> calls;
        for (const auto& a : doc.all_attributes()) {
            if (a.name == "href" || a.name == "src")
                check_url(page, a.name + "=\"" + a.value + "\"", a.value);
            else if (a.name.starts_with("on"))
                for (call& c : calls_in(a.value)) calls.push_back(std::move(c));
        }
        for (const std::string& script : doc.texts("script"))
            for (call& c : calls_in(script)) calls.push_back(std::move(c));
        // The frameset that the page's own view functions name.
        std::map<std::string, argument> own;
        for (const call& c : calls) {
            if (c.function == "push_complete_view") own["set_all_anchors"] = arg(c, 4);
            if (c.function == "scroll_src_and_set_msg_anchor_common")
                own["scroll_src_and_set_msg_anchor"] = arg(c, 3);
            if (c.function == "set_src_and_msg_anchors_common")
                own["set_src_and_msg_anchors"] = arg(c, 3);
        }
        for (const call& c : calls) check_call(page, c, own);
    }

    void check_call(const std::string& page, const call& c,
                    const std::map<std::string, argument>& own) {
        const std::string& f = c.function;
        auto root = [&](std::size_t i) { return check_page_name(page, c, arg(c, i), false); };
        if (f == "push_complete_view") {
            check_view(page, c, root(4), arg(c, 0), arg(c, 1), arg(c, 3));
        } else if (f == "scroll_src_and_set_msg_anchor_common" ||
                   f == "set_src_and_msg_anchors_common") {
            check_view(page, c, root(3), arg(c, 0), arg(c, 2), arg(c, 1));
        } else if (f == "msg_onload_common" || f == "listing_onload_common" ||
                   f == "summary_onload_common" || f == "annotation_file_onload") {
            root(1);
        } else if (f == "Msg_Window_Update" || f == "Update_Message_Status") {
            root(0);
        } else if (f == "precond_click") {
            check_view(page, c, root(2), arg(c, 0), std::string("P"), std::nullopt);
        } else if (f == "set_msg_status_anchors" || f == "push_src_and_msg_view") {
            check_view(page, c, root(3), arg(c, 0), arg(c, 2), arg(c, 1));
        } else if (f == "go_to_source") {
            check_view(page, c, check_page_name(page, c, arg(c, 3), true), arg(c, 0), arg(c, 2),
                       arg(c, 1));
        } else if (f == "set_all_anchors" || f == "scroll_src_and_set_msg_anchor" ||
                   f == "set_src_and_msg_anchors") {
            const auto frameset = own.find(f);
            if (frameset == own.end() || !frameset->second) return;
            const std::optional<std::string> file = existing(percent_decoded(*frameset->second));
            const bool all = f == "set_all_anchors";
            check_view(page, c, file, arg(c, 0), arg(c, all ? 3 : 2), arg(c, all ? 2 : 1));
        } else if (f == "set_index_tabs_anchor" || f == "click_on_index_tab") {
            const argument anchor = arg(c, f == "click_on_index_tab" ? 1 : 0);
            if (anchor && files_.contains("overview_tabs.html") &&
                !parsed("overview_tabs.html").anchors.contains(*anchor))
                report(page, c.written, "no tab " + *anchor + " in overview_tabs.html");
        } else if (f == "popup_or_give_focus") {
            const argument name = arg(c, 0);
            if (name && !is_analyzer_page(*name)) root(0);
        } else if (f == "popup_or_give_focus_with_anchor") {
            if (const argument url = arg(c, 0)) {
                std::string path = *url;
                while (path.starts_with("../") || path.starts_with("./") || path.starts_with("/"))
                    path.erase(0, path.find('/') + 1);
                check_page_name(page, c, path, false);
            }
        } else if (f == "msg_status_popup_or_give_focus" || f == "annotation_popup_or_give_focus") {
            const argument dir = arg(c, 0);
            const argument file = arg(c, 1);
            if (!dir || !file) return;
            const std::string path = (dir->empty() || *dir == ".") ? *file : *dir + "/" + *file;
            const std::optional<std::string> found = check_page_name(page, c, path, false);
            const argument anchor = arg(c, 3);
            if (found && anchor && !anchor->empty() && *anchor != "#") {
                const std::string a = anchor->starts_with('#') ? anchor->substr(1) : *anchor;
                if (!parsed(*found).anchors.contains(a))
                    report(page, c.written, "no anchor " + a + " in " + *found);
            }
        }
    }

    std::filesystem::path html_;
    std::set<std::string> files_;
    std::vector<std::string> pages_;
    std::map<std::string, parsed_page> parsed_;
    std::vector<broken_reference> broken_;
};

}  // namespace detail

// Every reference of the pages below the html folder that leads nowhere,
// page by page.
inline std::vector<broken_reference> broken_references(const std::filesystem::path& html_folder) {
    return detail::checker(html_folder).check();
}

// One line per reference, for a test's failure message.
inline std::string describe(const std::vector<broken_reference>& broken) {
    std::string out;
    for (const broken_reference& b : broken)
        out += b.page + ": " + b.problem + "\n    " + b.written + "\n";
    return out;
}

}  // namespace test_support::report_links
