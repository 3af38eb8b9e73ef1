// overview.html: the current inspection and the base, and the table of
// "hot spot" files, more higher-probability messages first, with the
// inspection's totals.
#include "st/html_listings/overview_pages.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "db/db_handle.hpp"
#include "st/html_listings/overview_pages_detail.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings::overview_pages_detail {

namespace {

namespace files = utils::output::streams::files;

// The fixed text of the page in page order; "%1" .. "%3" are the values
// its writer supplies.

constexpr section overview_title = R"html(<TITLE>Inspection Overview</TITLE>
)html";

// %1 the window id.
constexpr page_template<script_in_attribute> overview_body = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="top.overview_onload(window, '%1');">
)html";

// %1 the date of the current inspection, %2 its id; the key of the count
// columns follows, then overview_heading_end.
constexpr page_template<html_text, html_text> overview_heading =
    R"html(<TABLE WIDTH="90%" BORDER="0">
  <TR>
    <TH align="left"><H2>Inspection Overview</H2></TH></TR><TR>
<TD align="left">
<FONT SIZE="-1"><B>current inspection  = </B> %1 (id #%2)</FONT></TD>
)html";

constexpr section overview_heading_end = R"html(  </TR>
</TABLE>
)html";

constexpr section hot_spots_title = R"html(<TABLE WIDTH="90%" BORDER="0">
<TR>
<TD align="center"><H3>Hot Spots -- Files with higher-probability messages listed first</H3></TD>
</TR>
</TABLE>
)html";

// The table of the hot spots and its heading row: the headers of the
// count columns follow, then row_end.
constexpr section hot_spots_table = R"html(<TABLE WIDTH="90%" BORDER="6">
<TR>
<TH>File</TH>
)html";

constexpr section hot_spots_table_with_database = R"html(<TABLE WIDTH="90%" BORDER="6">
<TR>
<TH rowspan="2">File</TH>
)html";

constexpr section hot_spots_table_with_lineage = R"html(<TABLE WIDTH="90%" BORDER="6">
<TR>
<TH title="dropped/added since base inspection" rowspan="2">-/+</TH>
<TH rowspan="2">File</TH>
)html";

constexpr section row_start = R"html(<TR>
)html";

constexpr section row_end = R"html(</TR>
)html";

// A file's lineage since the base inspection.
constexpr section lineage_added = R"html(<TD class="delta">&nbsp;+&nbsp;</TD>
)html";

constexpr section lineage_unchanged = R"html(<TD class="delta">&nbsp;</TD>
)html";

constexpr section lineage_dropped = R"html(<TD class="delta">&nbsp;-&nbsp;</TD>
)html";

constexpr section lineage_renamed = R"html(<TD class="delta">???</TD>
)html";

// %1 the file's summary page, %2 its name, %3 the summary page as a script
// string; its count cells follow, then row_end.
constexpr page_template<attribute, html_text, script_in_attribute> hot_spot_file =
    R"html(<TD><A HREF="%1" onClick="top.set_index_tabs_anchor('%3')" >%2</A></TD>
)html";

constexpr section hot_spots_end = R"html(</TABLE>
<BR><BR><BR>)html";

constexpr section no_messages = R"html(<BR><BR><BR>
<CENTER><H2>No inspection messages were generated</H2></CENTER>
)html";

constexpr section missing_source_note = R"html(<P>*  Missing source file.
</P>)html";

constexpr section page_end = R"html(</BODY></HTML>
)html";

// The page, one pass; it notes a file whose source is missing for the
// note below the table.
class overview_page {
public:
    explicit overview_page(const overview_run& r) : r_(r) {}

    void write() {
        page_files::page_file file(r_.page(overview_file_name), r_.run.pages_not_written());
        ps::stream s(file);
        s.put(ps::page_opening);
        s.put(overview_title);
        gen_link_to_style_sheet(s, "./");
        s.put(overview_body, r_.id);
        heading_for_overview_file(s);
        build_file_hot_spots_table(s);
        if (some_source_missing_) s.put(missing_source_note);
        put_auditra_version(s, r_.run.settings());
        s.put(page_end);
        files::close(file);
    }

private:
    void heading_for_overview_file(ps::stream& s) {
        const bool diffable = r_.run.settings().diffable_output;
        // The id is digits, or "???" under diffable output.
        s.put(overview_heading,
              r_.run.database().date_and_time_of_inspection(r_.current_id, diffable),
              db::image(r_.current_id, diffable));
        if (r_.run.settings().has_history_database)
            gen_key_for_old_new(s, r_.run, r_.comparison_id);
        s.put(overview_heading_end);
    }

    // Some file with messages is dropped, or new and no rename.
    bool check_for_added_or_dropped_file_hot_spots() const {
        for (const mt::file_info* f : mt::file_info_seqs::view(r_.all_files))
            if (mt::file_has_any_messages(f) &&
                (mt::is_dropped(f->presence) ||
                 mt::file_is_truly_new_not_rename(r_.run, f, r_.dropped)))
                return true;
        return false;
    }

    // The files' positions in all_files, more higher-probability messages
    // first: from HIGH down to LOW the added counts and, with a history
    // database, then the unchanged counts; equal files keep their order.
    std::vector<int> sort_by_error_counts() const {
        const auto files = mt::file_info_seqs::view(r_.all_files);
        std::vector<int> order(files.size());
        std::iota(order.begin(), order.end(), 0);
        const bool with_database = r_.run.settings().has_history_database;
        std::sort(order.begin(), order.end(), [&](int i, int j) {
            const mt::error_counts_array& a = files[i]->error_counts;
            const mt::error_counts_array& b = files[j]->error_counts;
            for (severity sev : column_severities) {
                if (a[lineage_enum::ADDED][sev] != b[lineage_enum::ADDED][sev])
                    return a[lineage_enum::ADDED][sev] > b[lineage_enum::ADDED][sev];
                if (with_database &&
                    a[lineage_enum::UNCHANGED][sev] != b[lineage_enum::UNCHANGED][sev])
                    return a[lineage_enum::UNCHANGED][sev] > b[lineage_enum::UNCHANGED][sev];
            }
            return i < j;
        });
        return order;
    }

    void build_file_hot_spots_table(ps::stream& s) {
        const bool display_column_for_added_dropped =
            r_.run.settings().has_history_database && check_for_added_or_dropped_file_hot_spots();
        const auto files = mt::file_info_seqs::view(r_.all_files);
        mt::error_counts_array totals;
        bool table_opened = false;
        for (int i : sort_by_error_counts()) {
            const mt::file_info* f = files[i];
            if (mt::has_been_renamed(f->presence)) continue;
            for (std::size_t l = 0; l < totals.counts.size(); ++l)
                for (severity sev : column_severities)
                    totals.counts[l][sev] += f->error_counts.counts[l][sev];
            if (!mt::file_has_any_messages(f)) continue;
            if (!table_opened) {
                s.put(hot_spots_title);
                heading_for_file_hot_spots_table(s, display_column_for_added_dropped);
                table_opened = true;
            }
            display_file_error_counts(s, f, display_column_for_added_dropped);
        }
        if (!table_opened) {
            s.put(no_messages);
            return;
        }
        display_total_error_severity(s, totals, r_.run.settings().has_history_database,
                                     r_.is_valid_baseline, display_column_for_added_dropped);
        display_check_and_non_check_error_counts(
            s, r_.total_check_error_count,
            std::max(0, compute_total_error_count() - r_.total_check_error_count),
            display_column_for_added_dropped);
        s.put(hot_spots_end);
    }

    // The now count of every message of the inspection.
    int compute_total_error_count() const {
        int total = 0;
        for (const mt::dir_rec* dir : mt::dir_seqs::view(r_.all_dirs))
            for (severity sev : column_severities)
                total += mt::calculate_now(dir->error_counts, sev);
        return total;
    }

    void heading_for_file_hot_spots_table(ps::stream& s, bool display_column_for_added_dropped) {
        if (!r_.run.settings().has_history_database) {
            s.put(hot_spots_table);
            error_header_no_database(s);
        } else {
            s.put(display_column_for_added_dropped ? hot_spots_table_with_lineage
                                                   : hot_spots_table_with_database);
            error_header_database_exists(s, r_.is_valid_baseline);
        }
        s.put(row_end);
    }

    void display_file_error_counts(ps::stream& s, const mt::file_info* f,
                                   bool display_column_for_added_dropped) {
        const std::string rel = page_names::page_path(r_.run, f->file_rec);
        const std::string href = page_paths::page_of(rel, page_paths::summary_page_suffix);
        std::string mark = " ";
        if (f->file_available == mt::availability_enum::NOT_AVAILABLE) {
            mark = "*";
            some_source_missing_ = true;
        }
        s.put(row_start);
        if (display_column_for_added_dropped) output_file_lineage(s, f);
        s.put(hot_spot_file, ps::file_link(href),
              ps::text_with_breaks(page_names::reader_page_path(r_.run, f->file_rec) + mark),
              ps::script_attr_link(href));
        display_error_counts(s, f->error_counts, r_.run.settings().has_history_database);
        s.put(row_end);
    }

    void output_file_lineage(ps::stream& s, const mt::file_info* f) {
        switch (f->presence) {
            case mt::dropped_enum::IN_CURRENT:
                s.put(mt::file_is_truly_new_not_rename(r_.run, f, r_.dropped) ? lineage_added
                                                                              : lineage_unchanged);
                break;
            case mt::dropped_enum::IS_DROPPED:
                s.put(lineage_dropped);
                break;
            case mt::dropped_enum::HAS_BEEN_RENAMED:
                s.put(lineage_renamed);
                break;
        }
    }

    const overview_run& r_;
    bool some_source_missing_ = false;
};

}  // namespace

void write_overview(const overview_run& r) { overview_page(r).write(); }

}  // namespace st::html_listings::overview_pages_detail
