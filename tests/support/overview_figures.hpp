// The figures of a run's overviews as a reader takes them in: the rows of
// list/overview.txt (directories, files by directory, kinds by file, kinds)
// and the file rows and totals of html/overview.html, each row with base,
// dropped, added and now at High, Medium and Low; and the file rows of
// html/annotations-overview.html, with base, dropped, added and now of each
// annotation kind.
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/report_links.hpp"

namespace test_support::overview_figures {

// Base, dropped, added and now of one probability.
struct counts {
    long base = 0;
    long dropped = 0;
    long added = 0;
    long now = 0;
    friend bool operator==(const counts&, const counts&) = default;
    counts& operator+=(const counts& o) {
        base += o.base;
        dropped += o.dropped;
        added += o.added;
        now += o.now;
        return *this;
    }
};

// The counts of a row at High, Medium and Low, in that order.
using figures = std::array<counts, 3>;

inline figures& operator+=(figures& a, const figures& b) {
    for (std::size_t k = 0; k < 3; ++k) a[k] += b[k];
    return a;
}

// "H 1,-0,0,1 M ... L ...", for failure messages; with other names before
// each of the three.
inline std::string image(const figures& f,
                         const std::array<const char*, 3>& names = {"H ", " M ", " L "}) {
    std::string out;
    for (std::size_t k = 0; k < 3; ++k)
        out += names[k] + std::to_string(f[k].base) + ",-" + std::to_string(f[k].dropped) + "," +
               std::to_string(f[k].added) + "," + std::to_string(f[k].now);
    return out;
}

// A named row of figures.
struct row {
    std::string name;
    figures counts;
};

struct text_overview {
    // The versions lines ("base, 1, <date>", "current, 3, <date>").
    std::string base_line;
    std::string current_line;
    std::vector<row> directories;
    std::optional<figures> directories_total;
    struct section {
        std::string title;  // after "$$ Directory: ", without the count
        long count = -1;    // the count of files the title gives
        std::vector<row> files;
        std::optional<figures> total;
    };
    std::vector<section> sections;
    // "nick, kind" rows of the kinds by file.
    std::vector<row> kinds_by_file;
    std::vector<row> kinds;
    std::optional<figures> kinds_total;
    // Lines that read as none of the above.
    std::vector<std::string> unread;
};

namespace detail {

// The figures of a row's last twelve fields ("b,-d,a,n" three times) and
// the name before them; nullopt when the line is no row of figures.
inline std::optional<row> figures_row(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.emplace_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 13) return std::nullopt;
    std::array<long, 12> numbers{};
    for (std::size_t k = 0; k < 12; ++k) {
        std::string item = fields[fields.size() - 12 + k];
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (k % 4 == 1) {
            if (!item.starts_with('-')) return std::nullopt;
            item.erase(0, 1);
        }
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        numbers[k] = std::strtol(item.c_str(), nullptr, 10);
    }
    row r;
    for (std::size_t k = 0; k + 12 < fields.size(); ++k) r.name += (k == 0 ? "" : ",") + fields[k];
    for (std::size_t s = 0; s < 3; ++s)
        r.counts[s] = {numbers[4 * s], numbers[4 * s + 1], numbers[4 * s + 2], numbers[4 * s + 3]};
    return r;
}

}  // namespace detail

// Reads overview.txt as written with a history database.
inline text_overview read_text_overview(const std::string& text) {
    text_overview o;
    enum class place { top, directories, directory, kinds_by_file, kinds } at = place::top;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.starts_with("base, ")) {
            o.base_line = line;
        } else if (line.starts_with("current, ")) {
            o.current_line = line;
        } else if (line.starts_with("$$ Directories")) {
            at = place::directories;
        } else if (line.starts_with("$$ Directory: ")) {
            at = place::directory;
            const std::string_view title = line.substr(14);
            const std::size_t comma = title.rfind(", ");
            text_overview::section s;
            s.title = title.substr(0, comma);
            if (comma != std::string_view::npos)
                s.count = std::strtol(std::string(title.substr(comma + 2)).c_str(), nullptr, 10);
            o.sections.push_back(s);
        } else if (line.starts_with("$$ Error_Kind_By_File")) {
            at = place::kinds_by_file;
        } else if (line.starts_with("$$ Error_Kind_By_System")) {
            at = place::kinds;
        } else if (std::optional<row> r = detail::figures_row(line)) {
            const bool total = r->name == "__Total__";
            switch (at) {
                case place::directories:
                    if (total)
                        o.directories_total = r->counts;
                    else
                        o.directories.push_back(*r);
                    break;
                case place::directory:
                    if (total)
                        o.sections.back().total = r->counts;
                    else
                        o.sections.back().files.push_back(*r);
                    break;
                case place::kinds_by_file:
                    o.kinds_by_file.push_back(*r);
                    break;
                case place::kinds:
                    if (total)
                        o.kinds_total = r->counts;
                    else
                        o.kinds.push_back(*r);
                    break;
                case place::top:
                    o.unread.emplace_back(line);
                    break;
            }
        }
    }
    return o;
}

struct html_overview {
    // The hot-spot rows by the page path their link names (without
    // "-sum.html", "%XX" decoded).
    std::vector<row> files;
    std::optional<figures> total;
    std::optional<long> check_related;
    std::optional<long> other;
    bool no_messages = false;  // "No inspection messages were generated"
    // Cells that read as no count.
    std::vector<std::string> unread;
};

namespace detail {

// The contents of the <TD> cells of one table row, in order.
inline std::vector<std::string> cells(std::string_view tr) {
    std::vector<std::string> out;
    for (std::size_t at = tr.find("<TD"); at != std::string_view::npos;
         at = tr.find("<TD", at + 1)) {
        const std::size_t open_end = tr.find('>', at);
        const std::size_t close = tr.find("</TD>", open_end);
        if (open_end == std::string_view::npos || close == std::string_view::npos) break;
        out.emplace_back(tr.substr(open_end + 1, close - open_end - 1));
        at = close;
    }
    return out;
}

inline std::optional<long> cell_number(std::string s) {
    std::erase(s, ',');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s == "&nbsp;") return 0;
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::strtol(s.c_str(), nullptr, 10);
}

// "&nbsp;", "-d", "+a" or "-d/+a".
inline std::optional<std::pair<long, long>> cell_deltas(const std::string& s) {
    if (s == "&nbsp;") return std::pair{0L, 0L};
    long dropped = 0, added = 0;
    std::string_view v = s;
    if (v.starts_with('-')) {
        const std::size_t slash = v.find('/');
        const std::optional<long> d = cell_number(std::string(v.substr(1, slash - 1)));
        if (!d) return std::nullopt;
        dropped = *d;
        v = slash == std::string_view::npos ? std::string_view() : v.substr(slash + 1);
    }
    if (v.starts_with('+')) {
        const std::optional<long> a = cell_number(std::string(v.substr(1)));
        if (!a) return std::nullopt;
        added = *a;
        v = {};
    }
    if (!v.empty()) return std::nullopt;
    return std::pair{dropped, added};
}

// The nine count cells (base, deltas, now at High, Medium, Low) that end
// a row.
inline std::optional<figures> count_cells(const std::vector<std::string>& c,
                                          std::vector<std::string>& unread) {
    if (c.size() < 9) return std::nullopt;
    figures f;
    for (std::size_t s = 0; s < 3; ++s) {
        const std::size_t at = c.size() - 9 + 3 * s;
        const std::optional<long> base = cell_number(c[at]);
        const auto deltas = cell_deltas(c[at + 1]);
        const std::optional<long> now = cell_number(c[at + 2]);
        if (!base || !deltas || !now) {
            unread.push_back(c[at] + "|" + c[at + 1] + "|" + c[at + 2]);
            return std::nullopt;
        }
        f[s] = {*base, deltas->first, deltas->second, *now};
    }
    return f;
}

// Each table row of the page whose opening is `opening`, up to its
// "</TR>".
template <class Each>
void each_row(const std::string& page, std::string_view opening, Each each) {
    for (std::size_t at = page.find(opening); at != std::string::npos;
         at = page.find(opening, at + 1)) {
        const std::size_t end = page.find("</TR>", at);
        if (end == std::string::npos) return;
        each(std::string_view(page.data() + at, end - at));
    }
}

// The target of the row's first link, as written; nothing without one.
inline std::optional<std::string> link_target(std::string_view tr) {
    const std::size_t href = tr.find("<A HREF=\"");
    if (href == std::string_view::npos) return std::nullopt;
    const std::size_t value = href + 9;
    return std::string(tr.substr(value, tr.find('"', value) - value));
}

}  // namespace detail

// Reads overview.html as written with a history database and a base.
inline html_overview read_html_overview(const std::string& page) {
    html_overview o;
    o.no_messages = page.find("No inspection messages were generated") != std::string::npos;
    detail::each_row(page, "<TR>", [&](std::string_view tr) {
        if (tr.find("<b>Total</b>") != std::string_view::npos) {
            o.total = detail::count_cells(detail::cells(tr), o.unread);
            return;
        }
        std::optional<std::string> target = detail::link_target(tr);
        if (!target || !target->ends_with("-sum.html")) return;
        target->resize(target->size() - 9);
        if (std::optional<figures> f = detail::count_cells(detail::cells(tr), o.unread))
            o.files.push_back({report_links::detail::percent_decoded(*target), *f});
    });
    auto bold_number_after = [&](std::string_view heading) -> std::optional<long> {
        const std::size_t at = page.find(heading);
        if (at == std::string::npos) return std::nullopt;
        const std::size_t b = page.find("<b>", at);
        const std::size_t e = page.find("</b>", b);
        if (b == std::string::npos || e == std::string::npos) return std::nullopt;
        return detail::cell_number(page.substr(b + 3, e - b - 3));
    };
    o.check_related = bold_number_after("Total Check-Related Messages");
    o.other = bold_number_after("Total Other Messages");
    return o;
}

// One file's row of html/annotations-overview.html: its lineage mark ('-'
// dropped, '+' added, ' ' otherwise), the page path its link names (without
// "-annots.html", "%XX" decoded), and base, dropped, added and now of
// preconditions, presumptions and postconditions, in that order.  Without a
// base inspection the page has no marks and only now figures: the row reads
// as unmarked with the others 0.
struct annotation_row {
    char mark = '?';
    std::string path;
    figures kinds{};
};

// "pre 1,-0,0,1 presumption ... post ...", for failure messages.
inline std::string kinds_image(const figures& f) {
    return image(f, {"pre ", " presumption ", " post "});
}

inline std::string image(const annotation_row& r) {
    return std::string(1, r.mark) + " " + r.path + " " + kinds_image(r.kinds);
}

struct annotations_overview {
    bool deltas = false;  // written against a base inspection
    std::vector<annotation_row> rows;
    // Rows or cells that read as none of the above.
    std::vector<std::string> unread;
};

// Reads annotations-overview.html.
inline annotations_overview read_annotations_overview(const std::string& page) {
    annotations_overview o;
    o.deltas = page.find("<TH rowspan=\"2\">-/+</TH>") != std::string::npos;
    // The cells before the counts, and those of each kind.
    const std::size_t first = o.deltas ? 2 : 1;
    const std::size_t per_kind = o.deltas ? 3 : 1;
    const auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.erase(0, 1);
        return s;
    };
    detail::each_row(page, "  <TR>", [&](std::string_view tr) {
        std::optional<std::string> target = detail::link_target(tr);
        if (!target) return;
        std::vector<std::string> c = detail::cells(tr);
        for (std::string& cell : c) cell = trimmed(cell);
        if (c.size() != first + 3 * per_kind || !target->ends_with("-annots.html")) {
            o.unread.emplace_back(tr);
            return;
        }
        annotation_row r;
        r.mark = !o.deltas               ? ' '
                 : c[0] == "-&nbsp;"     ? '-'
                 : c[0] == "+&nbsp;"     ? '+'
                 : c[0] == "&nbsp&nbsp;" ? ' '
                                         : '?';
        target->resize(target->size() - 12);
        r.path = report_links::detail::percent_decoded(*target);
        bool read = r.mark != '?';
        for (std::size_t k = 0; k < 3 && read; ++k) {
            const std::size_t at = first + per_kind * k;
            const std::optional<long> now = detail::cell_number(c[at + per_kind - 1]);
            if (!o.deltas) {
                read = now.has_value();
                if (read) r.kinds[k] = {0, 0, 0, *now};
                continue;
            }
            const std::optional<long> base = detail::cell_number(c[at]);
            const auto deltas = detail::cell_deltas(c[at + 1]);
            read = base && deltas && now;
            if (read) r.kinds[k] = {*base, deltas->first, deltas->second, *now};
        }
        if (read)
            o.rows.push_back(r);
        else
            o.unread.emplace_back(tr);
    });
    return o;
}

}  // namespace test_support::overview_figures
