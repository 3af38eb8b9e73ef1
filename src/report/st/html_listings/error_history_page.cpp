#include "st/html_listings/error_history_page.hpp"

#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using utils::messages::format;
namespace files = utils::output::streams::files;
namespace html = utils::strings::html;
using severity = error_history::severity;

constexpr severity column_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

// The fixed text of the page in page order.  Each section is a format
// template: "%1" and "%2" stand for the values its writer supplies, "%%"
// for one '%', "%n" for a line end after a trailing blank.

// ---- the table of the inspections

constexpr std::string_view page_head = R"(<TITLE>Message History</TITLE></HEAD>
<BODY>
<TABLE WIDTH="90%%" BORDER="0">
<TR>
  <TH align="left"><H3>Message History Report</H3></TH>
  <TH align="right"><A HREF="#graph"><FONT SIZE="-1">Graphical View</FONT></A></TH>
</TR>
</TABLE>
<TABLE WIDTH="90%%" BORDER="3">
<CAPTION>
Note : A shaded row indicates a baseline inspection.
</CAPTION>
)";

// The first heading row: %1 the number of rows, which the shaded columns
// between the groups span; one directory_heading per directory follows.
constexpr std::string_view heading = R"(<TR>
  <TH colspan="3"><FONT SIZE="-1">Inspection</FONT></TH>
  <TH bgcolor="silver" rowspan="%1"></TH>
  <TH colspan="3"><FONT SIZE="-1" COLOR="purple">Total Messages</FONT></TH>
)";

// %2 the directory's name.
constexpr std::string_view directory_heading = R"(  <TH bgcolor="silver" rowspan="%1"></TH>
  <TH colspan="3"><FONT SIZE="-1">%2</FONT></TH>
)";

// The second heading row; the levels of the totals and of each directory
// follow (%1 the level), then row_end.
constexpr std::string_view heading_levels = R"(</TR>
<TR>
  <TH><FONT SIZE="-1">Id</FONT></TH>
  <TH colspan="2"><FONT SIZE="-1">Date</FONT></TH>
)";

constexpr std::string_view total_level_heading = R"(  <TH><FONT SIZE="-1" COLOR="purple">%1</FONT></TH>
)";

constexpr std::string_view directory_level_heading = R"(  <TH><FONT SIZE="-1">%1</FONT></TH>
)";

// One inspection's row, shaded for a baseline: %1 its id, %2 its date;
// its counts follow (%1 the count), then row_end.
constexpr std::string_view row_start = R"(<TR>
)";

constexpr std::string_view baseline_row_start = R"(<TR bgcolor="silver">
)";

constexpr std::string_view inspection_cells = R"(  <TD align="center"><FONT SIZE="-1"><B>#%1</B></FONT></TD>
  <TD colspan="2" align="center"><FONT SIZE="-1"><B>%2</B></FONT></TD>
)";

constexpr std::string_view count_cell = R"(  <TD align="center"><FONT SIZE="-1">%1</FONT></TD>
)";

constexpr std::string_view row_end = R"(</TR>
)";

// ---- the graph of the totals (in the heading's link %1 this page, in
// the image %1 the graph's file)

constexpr std::string_view graph_heading = R"(</TABLE>
<A NAME="graph"></A>
<BR>
<TABLE WIDTH="90%%" BORDER="0">
<TR>
  <TD><H3>History Of Total Messages</H3></TD>
  <TD ALIGN="RIGHT"><A HREF="%1"><FONT SIZE="-1">top</FONT></A></TD>
</TR>
</TABLE>
)";

// Three lines of space below the graph, each ending in a blank.
constexpr std::string_view graph_and_page_end = "<img src=\"%1\">\n"
                                                " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n"
                                                " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n"
                                                " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n"
                                                "</BODY>\n</HTML>\n";

// One pass over the page.
class error_history_page {
public:
    error_history_page(const stored_inspections& inspections, std::string html_dir, db::inspection_id_type first, db::inspection_id_type last,
                       const error_history::directory_info_seqs& dirs, const error_history::inspections_error_counts& total)
        : inspections_(inspections),
          html_dir_(std::move(html_dir)),
          first_(first),
          last_(last),
          dirs_(dirs),
          total_(total),
          s_(html_dir_ + "/" + std::string(error_history_file_name)) {}

    void write() {
        s_.put_chars(html_output::page_start({}));
        format(s_, page_head);
        header_for_error_history_table();
        for (db::inspection_id_type id = first_; id <= last_; ++id) {
            row(id);
            if (id == last_) break;  // last_ may be the largest id
        }
        format(s_, graph_heading, error_history_file_name);
        error_history::total_error_count_output(total_, html_dir_ + "/" + std::string(total_errors_graph_file_name),
                                                450, 300);
        format(s_, graph_and_page_end, total_errors_graph_file_name);
        files::close(s_);
    }

private:
    void header_for_error_history_table() {
        const std::string num_rows = utils::image(last_ - first_ + 4);
        format(s_, heading, num_rows);
        for (const error_history::directory_info& dir : dirs_)
            format(s_, directory_heading, num_rows,
                   html::escape_html_meta_chars(message_tables::short_dir_name(dir.dir)));
        format(s_, heading_levels);
        for (severity sev : column_levels) format(s_, total_level_heading, be::be_messages::readable_severity(sev));
        for (std::size_t i = 0; i < dirs_.size(); ++i)
            for (severity sev : column_levels)
                format(s_, directory_level_heading, be::be_messages::readable_severity(sev));
        format(s_, row_end);
    }

    void row(db::inspection_id_type id) {
        const std::string date_and_time = inspections_.date_and_time(id);
        format(s_, inspections_.is_baseline(id) ? baseline_row_start : row_start);
        format(s_, inspection_cells, db::image(id, false),
               html::escape_html_meta_chars(utils::strings::replace_char(date_and_time, '-', '/')));
        for (severity sev : column_levels) display_simple_error_count(total_(id, sev));
        for (const error_history::directory_info& dir : dirs_)
            for (severity sev : column_levels) display_simple_error_count(dir.errors(id, sev));
        format(s_, row_end);
    }

    void display_simple_error_count(int err_count) {
        format(s_, count_cell, html::bold_if_non_zero_image(err_count));
    }

    const stored_inspections& inspections_;
    const std::string html_dir_;
    const db::inspection_id_type first_, last_;
    const error_history::directory_info_seqs& dirs_;
    const error_history::inspections_error_counts& total_;
    files::stream s_;
};

}  // namespace

void gen_html_error_history_summary(const stored_inspections& inspections, db::inspection_id_type first_inspection_id,
                                    db::inspection_id_type last_inspection_id,
                                    const error_history::directory_info_seqs& dir_to_error_count_seq,
                                    const error_history::inspections_error_counts& total_insp_error_count) {
    error_history_page page(inspections, output_paths::current().html_directory(),
                            first_inspection_id, last_inspection_id, dir_to_error_count_seq, total_insp_error_count);
    page.write();
}

void gen_html_error_history_summary(db::inspection_id_type first_inspection_id,
                                    db::inspection_id_type last_inspection_id,
                                    const error_history::directory_info_seqs& dir_to_error_count_seq,
                                    const error_history::inspections_error_counts& total_insp_error_count) {
    const db::db_handle& handle = db::the_handle();
    const stored_inspections stored{
        [&](db::inspection_id_type id) { return handle.date_and_time_of_inspection(id, false); },
        [&](db::inspection_id_type id) { return handle.is_baseline_inspection(id); }};
    gen_html_error_history_summary(stored, first_inspection_id, last_inspection_id, dir_to_error_count_seq,
                                   total_insp_error_count);
}

}  // namespace st::html_listings
