/*
 * Writes the message history page as one forward pass over a stream and, partway through, the
 * chart image it shows. The public functions build an error_history_page, whose constructor opens
 * the output file, and then call write once. The heading method and the row method both walk the
 * totals first and then the directories in sequence order, so a count lands under its heading by
 * position alone. The overload without stored inspections wraps the run's database in two
 * callbacks and passes its id range on to the other one.
 */
#include "st/html_listings/error_history_page.hpp"

#include "db/db_handle.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/exceptions.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using namespace ps::writing;
using severity = error_history::severity;

// The order of the columns within a group, shared by the headings and the counts. The group
// headings have a fixed colspan of 3, so adding or removing a level here means changing those
// templates too.
constexpr severity column_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

// The fixed text of the page in page order; "%1" and "%2" are the values
// its writer supplies.

// ---- the table of the inspections

constexpr section page_head = R"html(<TITLE>Message History</TITLE></HEAD>
<BODY>
<TABLE WIDTH="90%" BORDER="0">
<TR>
  <TH align="left"><H3>Message History Report</H3></TH>
  <TH align="right"><A HREF="#graph"><FONT SIZE="-1">Graphical View</FONT></A></TH>
</TR>
</TABLE>
<TABLE WIDTH="90%" BORDER="3">
<CAPTION>
Note : A shaded row indicates a baseline inspection.
</CAPTION>
)html";

// The first heading row: %1 the number of rows, which the shaded columns
// between the groups span; one directory_heading per directory follows.
constexpr page_template<number> heading = R"html(<TR>
  <TH colspan="3"><FONT SIZE="-1">Inspection</FONT></TH>
  <TH bgcolor="silver" rowspan="%1"></TH>
  <TH colspan="3"><FONT SIZE="-1" COLOR="purple">Total Messages</FONT></TH>
)html";

// %2 the directory's name.
constexpr page_template<number, html_text> directory_heading =
    R"html(  <TH bgcolor="silver" rowspan="%1"></TH>
  <TH colspan="3"><FONT SIZE="-1">%2</FONT></TH>
)html";

// The second heading row; the levels of the totals and of each directory
// follow (%1 the level), then row_end.
constexpr section heading_levels = R"html(</TR>
<TR>
  <TH><FONT SIZE="-1">Id</FONT></TH>
  <TH colspan="2"><FONT SIZE="-1">Date</FONT></TH>
)html";

constexpr page_template<html_text> total_level_heading =
    R"html(  <TH><FONT SIZE="-1" COLOR="purple">%1</FONT></TH>
)html";

constexpr page_template<html_text> directory_level_heading =
    R"html(  <TH><FONT SIZE="-1">%1</FONT></TH>
)html";

// One inspection's row, shaded for a baseline: %1 its id, %2 its date;
// its counts follow (%1 the count, in bold when it is not zero), then
// row_end.
constexpr section row_start = R"html(<TR>
)html";

constexpr section baseline_row_start = R"html(<TR bgcolor="silver">
)html";

constexpr page_template<number, html_text> inspection_cells =
    R"html(  <TD align="center"><FONT SIZE="-1"><B>#%1</B></FONT></TD>
  <TD colspan="2" align="center"><FONT SIZE="-1"><B>%2</B></FONT></TD>
)html";

constexpr section zero_count_cell = R"html(  <TD align="center"><FONT SIZE="-1">0</FONT></TD>
)html";

constexpr page_template<number> count_cell =
    R"html(  <TD align="center"><FONT SIZE="-1"><b>%1</b></FONT></TD>
)html";

constexpr section row_end = R"html(</TR>
)html";

// ---- the graph of the totals, below a link back to the top of this page

constexpr section graph_heading = R"html(</TABLE>
<A NAME="graph"></A>
<BR>
<TABLE WIDTH="90%" BORDER="0">
<TR>
  <TD><H3>History Of Total Messages</H3></TD>
  <TD ALIGN="RIGHT"><A HREF="error_history.html"><FONT SIZE="-1">top</FONT></A></TD>
</TR>
</TABLE>
)html";
// The link's target is spelled out inside the literal, so the build stops if the page's name
// changes and the text does not.
static_assert(graph_heading.text().find(error_history_file_name) != std::string_view::npos);

// Three lines of space below the graph, each ending in a blank.
constexpr section graph_and_page_end = R"html(<img src="Total_Errors.gif">
 <BR><BR> <BR><BR> <BR><BR><BR><BR> 
 <BR><BR> <BR><BR> <BR><BR><BR><BR> 
 <BR><BR> <BR><BR> <BR><BR><BR><BR> 
</BODY>
</HTML>
)html";
// Ties the image's name in the literal to the name under which write creates the chart.
static_assert(graph_and_page_end.text().find(total_errors_graph_file_name) !=
              std::string_view::npos);

// One pass over the page.
class error_history_page {
public:
    // The file's path is built from the member html_dir_, since the parameter has already been
    // moved from. The run, the inspections and both count arguments are kept by reference and must
    // outlive this object.
    error_history_page(const run_context& run, const stored_inspections& inspections,
                       std::string html_dir, db::inspection_id_type first,
                       db::inspection_id_type last, const error_history::directory_info_seqs& dirs,
                       const error_history::inspections_error_counts& total)
        : run_(run),
          inspections_(inspections),
          html_dir_(std::move(html_dir)),
          first_(first),
          last_(last),
          dirs_(dirs),
          total_(total),
          file_(html_dir_ + "/" + std::string(error_history_file_name), run.pages_not_written()) {}

    // Must run once per object, as it closes the file at its end. With first_ greater than last_
    // the table has headings but no inspection rows.
    void write() {
        s_.put(ps::page_opening);
        s_.put(page_head);
        header_for_error_history_table();
        for (db::inspection_id_type id = first_; id <= last_; ++id) {
            row(id);
            if (id == last_) break;  // last_ may be the largest id
        }
        s_.put(graph_heading);
        {
            // The chart goes to a file of its own while the page is still open; the block ends its
            // lifetime before the page is finished.
            page_files::page_file chart(html_dir_ + "/" + std::string(total_errors_graph_file_name),
                                        run_.pages_not_written());
            error_history::total_error_count_output(total_, chart, 450, 300);
            files::close(chart);
        }
        s_.put(graph_and_page_end);
        files::close(file_);
    }

private:
    // Writes two heading rows. heading opens the first and leaves it open for the directory
    // headings; heading_levels closes it and opens the second, which the final row_end closes.
    void header_for_error_history_table() {
        // The rowspan of the shaded separators, which must reach past the two heading rows and
        // down through the inspections. For ids 3 to 7 it is 7 - 3 + 4 = 8, enough for 2 heading
        // rows and 5 inspection rows.
        const number num_rows = number(last_) - first_ + 4;
        s_.put(heading, num_rows);
        for (const error_history::directory_info& dir : dirs_)
            s_.put(directory_heading, num_rows, page_names::reader_dir_name(run_, dir.dir));
        s_.put(heading_levels);
        for (severity sev : column_levels)
            s_.put(total_level_heading, be::be_messages::readable_severity(sev));
        for (std::size_t i = 0; i < dirs_.size(); ++i)
            for (severity sev : column_levels)
                s_.put(directory_level_heading, be::be_messages::readable_severity(sev));
        s_.put(row_end);
    }

    // Writes no cells for the shaded separators, because their rowspan already occupies those
    // columns. With two directories a row has 3 + 3 + 2 * 3 = 12 columns of its own, and the 3
    // separators bring the table to 15.
    void row(db::inspection_id_type id) {
        const std::string date_and_time = inspections_.date_and_time(id);
        s_.put(inspections_.is_baseline(id) ? baseline_row_start : row_start);
        s_.put(inspection_cells, number(id), utils::strings::replace_char(date_and_time, '-', '/'));
        for (severity sev : column_levels) display_simple_error_count(total_(id, sev));
        for (const error_history::directory_info& dir : dirs_)
            for (severity sev : column_levels) display_simple_error_count(dir.errors(id, sev));
        s_.put(row_end);
    }

    // A negative count raises constraint_error, which leaves write before the page is closed. Zero
    // is shown plain and a positive count in bold, so that inspections with messages stand out.
    void display_simple_error_count(int err_count) {
        if (err_count < 0)
            utils::exceptions::raise_exception<utils::constraint_error>(
                "bold_if_non_zero_image: negative count");
        if (err_count == 0)
            s_.put(zero_count_cell);
        else
            s_.put(count_cell, err_count);
    }

    const run_context& run_;
    const stored_inspections& inspections_;
    const std::string html_dir_;
    const db::inspection_id_type first_, last_;
    const error_history::directory_info_seqs& dirs_;
    const error_history::inspections_error_counts& total_;
    // Declared after html_dir_, which its initializer reads, and before s_, which writes to it;
    // members are initialized in declaration order.
    page_files::page_file file_;
    ps::stream s_{file_};
};

}  // namespace

void gen_html_error_history_summary(
    const run_context& run, const stored_inspections& inspections,
    db::inspection_id_type first_inspection_id, db::inspection_id_type last_inspection_id,
    const error_history::directory_info_seqs& dir_to_error_count_seq,
    const error_history::inspections_error_counts& total_insp_error_count) {
    error_history_page page(run, inspections, run.paths().html_directory(), first_inspection_id,
                            last_inspection_id, dir_to_error_count_seq, total_insp_error_count);
    page.write();
}

void gen_html_error_history_summary(
    const run_context& run, const error_history::directory_info_seqs& dir_to_error_count_seq,
    const error_history::inspections_error_counts& total_insp_error_count) {
    const db::db_handle& handle = run.database();
    // The callbacks capture handle by reference, which is sufficient because stored is used only
    // during the call below.
    const stored_inspections stored{
        [&](db::inspection_id_type id) { return handle.date_and_time_of_inspection(id, false); },
        [&](db::inspection_id_type id) { return handle.is_baseline_inspection(id); }};
    gen_html_error_history_summary(run, stored, handle.first_stored_id(), handle.current_id(),
                                   dir_to_error_count_seq, total_insp_error_count);
}

}  // namespace st::html_listings
