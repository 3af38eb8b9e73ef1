/*
 * Writes the small pieces of HTML and script that the report pages share, and builds a few short
 * texts for them. The fixed markup comes first, as sections without holes and as templates whose
 * holes are typed by the place a value lands in. A writer picks one and puts it on the caller's
 * stream, so the order of calls is the order of the page. Headers, table rows and the Total row
 * all walk column_severities, which is what keeps their columns aligned. The overloads that take a
 * run work out a page path and settings, then hand over to the plain overloads.
 */
#include "st/html_output/fragments.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "db/db_handle.hpp"
#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/languages.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/strings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"
#include "versions/versions.hpp"

namespace st::html_output::fragments {

namespace {

using utils::image;
namespace html = utils::strings::html;
namespace ps = html_output::page_stream;
using namespace ps::writing;

// A level's name ("High", "Medium", "Low") as a cell's text and as its
// class name, escaped once: the count cells ask for it on every row.
struct level_names {
    // For header cells, where the name is the content of the element.
    html_text text;
    // For the "now_%1" class names, where the name sits inside a quoted attribute.
    attribute attr;
};
// Gives a reference into a table that is built at the first call and then kept, so callers may
// hold on to it. Only the three levels of column_severities are accepted.
const level_names& level(severity sev) {
    // Never destroyed, so that a page written while exiting still has them.
    static const level_names* const names =
        new level_names[3]{{ps::text(be::be_messages::readable_severity(severity::HIGH)),
                            ps::attr(be::be_messages::readable_severity(severity::HIGH))},
                           {ps::text(be::be_messages::readable_severity(severity::MEDIUM)),
                            ps::attr(be::be_messages::readable_severity(severity::MEDIUM))},
                           {ps::text(be::be_messages::readable_severity(severity::LOW)),
                            ps::attr(be::be_messages::readable_severity(severity::LOW))}};
    // The indexes follow the order of the initializer above; reordering one without the other
    // would swap the names of the levels.
    switch (sev) {
        case severity::HIGH:
            return names[0];
        case severity::MEDIUM:
            return names[1];
        case severity::LOW:
            return names[2];
        default:
            break;
    }
    // The other levels have no name: the failure of asking for one.
    utils::exceptions::raise_exception<utils::constraint_error>("not an error severity");
}

// The fixed text of the fragments; "%1" .. "%5" are the values its writer
// supplies.  Some script lines end in a blank.

// ---- count cells (%1 the count)

constexpr page_template<attribute> style_sheet_link =
    R"html(<LINK rel="stylesheet" type="text/css"  href="%1style.css"/>
)html";

// The count goes in as a number, so it needs no escaping. Zero has its own section below, because
// an empty-looking cell is written for it.
constexpr page_template<number> base_cell = R"html(<TD class="base">%1</TD>
)html";

constexpr section base_cell_empty = R"html(<TD class="base">&nbsp;</TD>
)html";

// %1 the dropped count, %2 the added count.
constexpr page_template<number, number> deltas_cell = R"html(<TD class="delta">-%1/+%2</TD>
)html";

// Used when nothing was added: 3 dropped gives "-3", without the slash and a "+0".
constexpr page_template<number> deltas_cell_dropped = R"html(<TD class="delta">-%1</TD>
)html";

// %1 the added count.
constexpr page_template<number> deltas_cell_added = R"html(<TD class="delta">+%1</TD>
)html";

constexpr section deltas_cell_empty = R"html(<TD class="delta">&nbsp;</TD>
)html";

// The now cells: %1 the level, %2 the count.  A zero in a table row is
// written "&nbsp" by gen_now_count and "&nbsp;" by display_error_counts.
constexpr page_template<attribute, number> now_cell = R"html(<TD class="now_%1" >%2</TD>
)html";

constexpr page_template<attribute> now_cell_empty = R"html(<TD class="now_%1" >&nbsp</TD>
)html";

constexpr page_template<attribute> row_now_cell_empty = R"html(<TD class="now_%1" >&nbsp;</TD>
)html";

// Without a history database: %1 the count, %2 the level.
constexpr page_template<number, attribute> added_cell = R"html(<TD class="now_%2">%1</TD>
)html";

// ---- the Total row: its counts follow, then row_end

constexpr section total_row = R"html(<TR><TD><b>Total</b></TD>
)html";

// The label spans two columns here because the table has one more column before the counts, the
// one for added and dropped.
constexpr section total_row_with_lineage = R"html(<TR><TD colspan="2"><b>Total</b></TD>
)html";

// Stands in for two cells at once, base and deltas, so that a level still fills its three columns
// when there is no valid base inspection.
constexpr section total_no_base_cells = R"html(<TD class="base">&nbsp</TD>
<TD class="deltas">&nbsp</TD>
)html";

constexpr section row_end = R"html(</TR>
)html";

// ---- the headers of the count columns (%1 the level)

constexpr page_template<html_text> level_header = R"html(<TH>%1 Prob.</TH>
)html";

// With a history database: one per level, then level_headers_row_end,
// then for each level its base and deltas headers and its now header.
constexpr page_template<html_text> level_group_header = R"html(<TH colspan="3">%1 Prob.</TH>
)html";

// Closes the row of level names and opens the row of base, deltas and now headers. The second row
// is left open.
constexpr section level_headers_row_end = R"html(</TR>
<TR>
)html";

constexpr page_template<attribute> count_headers =
    R"html(<TH title= "messages in base inspection">base</TH>
<TH title="changes between base and current inspections">deltas</TH>
<TH title="messages in current inspection" class="now_%1">now</TH>
)html";

// The same three columns as count_headers, with the first two greyed and without their titles; the
// now header is unchanged because current counts do not depend on a base.
constexpr page_template<attribute> count_headers_no_base =
    R"html(<TH><FONT color="silver">base</FONT></TH>
<TH><FONT color="silver">deltas</FONT></TH>
<TH title="messages in current inspection" class="now_%1">now</TH>
)html";

// ---- the check and other totals below a Total row: the cell that spans
// the row, then its table (%1 the check-related count, %2 the others)

constexpr section check_totals_row = R"html(<TR>
  <TD colspan="10">
)html";

// With a history database a row has a label and three cells for each of three levels, 1 + 9 = 10
// columns; the added and dropped column makes it 11.
constexpr section check_totals_row_with_lineage = R"html(<TR>
  <TD colspan="11">
)html";

// Both holes are text, not numbers, because the counts arrive already formatted with separators.
// This closes the cell and the row that one of the two sections above opened, so it has to follow
// one of them directly.
constexpr page_template<html_text, html_text> check_totals = R"html(    <TABLE BORDER="0">
      <TR>
        <TH align="left">Total Check-Related Messages</TH>
        <TD align="right"><b>%1</b></TD>
      </TR>
      <TR>
         <TH align="left">Total Other Messages</TH>
         <TD align="right"><b>%2</b></TD>
      </TR>
    </TABLE>
  </TD>
</TR>
)html";

// ---- the base inspection (%1 its date, %2 its id), the build version
// (%1) and the time stamps of a file's sources (%1 a name, %2 its time
// stamp)

constexpr page_template<html_text, html_text> base_key =
    R"html(  <TD align="right"><FONT SIZE="-1"><B>base = </B>%1  (id #%2)</FONT></TD>
)html";

constexpr page_template<html_text> build_version =
    R"html(<FONT COLOR="navy">Quillmark Auditra Build Version : %1</FONT><BR>
)html";

// The rows and timestamps_end must follow, since the table is left open here.
constexpr section timestamps_start = R"html(<TABLE>
)html";

constexpr page_template<html_text, html_text> timestamp_row = R"html(  <TR>
    <TD><FONT COLOR="navy">%1</FONT></TD>
    <TD><FONT COLOR = "navy">%2</FONT></TD>
  </TR>
)html";

constexpr section timestamps_end = R"html(</TABLE>
)html";

// ---- links

// A link whose page is not there: %1 its text.
constexpr page_template<html_text> dead_link = R"html(<FONT color="gray">%1</FONT>)html";

// %1 the source's frameset; then %1 the line, %2 the summary anchor, %3
// the messages anchor, %4 the link's text.  The link moves to a line's
// element ("E") or to a method's ("P").
constexpr page_template<attribute> source_link_start = R"html(<A HREF="%1" )html";

// Completes the tag that source_link_start leaves open after its HREF. The anchors stand in a
// script string inside an attribute, so their holes escape for both places.
constexpr page_template<number, script_in_attribute, script_in_attribute, html_text>
    line_link_click = R"html(onClick="set_all_anchors(%1,'%2','%3','E')">%4</A>)html";

constexpr page_template<number, script_in_attribute, script_in_attribute, html_text>
    method_link_click = R"html(onClick="set_all_anchors(%1,'%2','%3','P')">%4</A>)html";

// %1 the callee's frameset, %2 the window id; then %1 the line, %2 the
// annotation's place, %3 the link's text, %4 the callee's frameset from
// the root.
constexpr page_template<attribute, attribute> precondition_link_start =
    R"html(<A HREF="%1" TARGET="main_frame_%2" )html";

// The holes are numbered by the order of the arguments, not by their place in the text: the
// callee's frameset is the fourth argument but is written before the third, the link's text.
constexpr page_template<number, script_in_attribute, html_text, script_in_attribute>
    precondition_link_click = R"html(onClick="precond_click(%1,'%2','%4')">%3</A>)html";

// ---- page scripts, each one block (%1 the frameset of the file's pages);
// script_end closes those that do not close themselves

constexpr page_template<script_string> set_all_anchors_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function set_all_anchors(src_line, sum_anchor,
    msg_anchor, src_id_pfx, source_frameset)
  {
    top.push_complete_view(src_line, src_id_pfx, sum_anchor,
      msg_anchor, "%1");
  }
//-->
</SCRIPT>
)html";

// Ends inside the function's body, with the brace, the HTML comment and the SCRIPT element all
// still open. script_end has to be written after it.
constexpr page_template<script_string> scroll_src_and_set_msg_anchor_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function scroll_src_and_set_msg_anchor(src_line,
    msg_anchor, src_id_pfx)
  {
    top.scroll_src_and_set_msg_anchor_common(
     src_line, msg_anchor, src_id_pfx, "%1");
)html";

constexpr page_template<script_string> set_src_and_msg_anchors_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function set_src_and_msg_anchors(src_line,
    msg_anchor, src_id_pfx)
  {
    top.set_src_and_msg_anchors_common(src_line, msg_anchor,
      src_id_pfx, "%1");
)html";

// %2 the window id.
constexpr page_template<script_string, script_string> msg_onload_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function msg_onload()
  {
    top.msg_onload_common(window, 
      "%1", "%2");

)html";

// A statement for the body of msg_onload, so it belongs between msg_onload_script and script_end.
constexpr page_template<script_string> msg_window_update = R"html(    top.Msg_Window_Update("%1")
)html";

// %2 the window id, %3 the source's nick name.
constexpr page_template<script_string, script_string, script_string> listing_onload_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function listing_onload()
  {
    top.listing_onload_common(window, 
      "%1", "%2", "%3");
)html";

// The counterpart of msg_window_update for listing_onload, likewise placed before script_end.
constexpr page_template<script_string> update_message_status =
    R"html(    top.Update_Message_Status("%1")
)html";

// %1 the summary page, %2 the window id, %3 the source file's name.
constexpr page_template<script_string, script_string, script_string> summary_onload_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function summary_onload()
  {
    top.summary_onload_common(window, 
      "%1", "%2", "%3");

  }
//-->
</SCRIPT>
)html";

// Closes, in this order, the function's body, the HTML comment around the script and the SCRIPT
// element.
constexpr section script_end = R"html(  }
//-->
</SCRIPT>
)html";

}  // namespace

// ------------------------------------------------------------ count cells

void gen_link_to_style_sheet(ps::stream& s, std::string_view path) {
    // The file name is joined to path with nothing between them, so path is either empty or brings
    // its own '/': "../" gives "../style.css".
    s.put(style_sheet_link, path);
}

// Writes one complete cell and no row markup; the row belongs to the caller.
void gen_base_count(ps::stream& s, int base_count) {
    if (base_count == 0)
        s.put(base_cell_empty);
    else
        s.put(base_cell, base_count);
}

// The case of two zeros is tested first, since the next test alone would turn it into "-0". With 3
// dropped and 2 added the cell reads "-3/+2", with 0 and 2 it reads "+2".
void gen_deltas_count(ps::stream& s, int dropped_count, int added_count) {
    if (dropped_count == 0 && added_count == 0)
        s.put(deltas_cell_empty);
    else if (added_count == 0)
        s.put(deltas_cell_dropped, dropped_count);
    else if (dropped_count == 0)
        s.put(deltas_cell_added, added_count);
    else
        s.put(deltas_cell, dropped_count, added_count);
}

// The flag only matters for a count of 0: a Total row shows the digit, other rows look empty. A
// count other than 0 is written the same way in both.
void gen_now_count(ps::stream& s, severity sev, int now_count, bool for_total_line) {
    if (now_count == 0 && !for_total_line)
        s.put(now_cell_empty, level(sev).attr);
    else
        s.put(now_cell, level(sev).attr, now_count);
}

// Writes a complete row: the label, then the cells of each level, then the end of the row. Without
// a history database a level takes one cell, with one it takes three, so with_database has to
// agree with the header function chosen for the same table. is_valid_baseline has no effect when
// with_database is false.
void display_total_error_severity(ps::stream& s,
                                  const message_tables::error_counts_array& total_errors,
                                  bool with_database, bool is_valid_baseline,
                                  bool display_column_for_added_dropped) {
    using message_tables::lineage_enum;
    // The width of the label must match the rows above, which have an extra column when added and
    // dropped messages are marked.
    s.put(display_column_for_added_dropped ? total_row_with_lineage : total_row);
    for (severity sev : column_severities) {
        if (!with_database) {
            // added_cell takes the count before the level, the reverse of now_cell.
            s.put(added_cell, total_errors[lineage_enum::ADDED][sev], level(sev).attr);
            continue;
        }
        // Without a valid base there is nothing to compare with, so the base and deltas cells stay
        // empty whatever the counts hold. The now cell below is still written.
        if (is_valid_baseline) {
            gen_base_count(s, message_tables::calculate_base(total_errors, sev));
            gen_deltas_count(s, total_errors[lineage_enum::DROPPED][sev],
                             total_errors[lineage_enum::ADDED][sev]);
        } else {
            s.put(total_no_base_cells);
        }
        // The last argument makes a total of 0 appear as a digit and not as an empty cell.
        gen_now_count(s, sev, message_tables::calculate_now(total_errors, sev), true);
    }
    s.put(row_end);
}

// Writes only the count cells, so the caller opens the row, writes its leading cells and closes
// it. Unlike the Total row it is not told whether the base is valid, and it derives base and
// deltas from the counts as given.
void display_error_counts(ps::stream& s, const message_tables::error_counts_array& error_counts,
                          bool with_database) {
    using message_tables::lineage_enum;
    for (severity sev : column_severities) {
        if (!with_database) {
            s.put(added_cell, error_counts[lineage_enum::ADDED][sev], level(sev).attr);
            continue;
        }
        gen_base_count(s, message_tables::calculate_base(error_counts, sev));
        gen_deltas_count(s, error_counts[lineage_enum::DROPPED][sev],
                         error_counts[lineage_enum::ADDED][sev]);
        // Handled here and not by gen_now_count, because the empty cell of these rows is spelled
        // differently. Merging the two would change the text of the page.
        const int now = message_tables::calculate_now(error_counts, sev);
        if (now != 0)
            s.put(now_cell, level(sev).attr, now);
        else
            s.put(row_now_cell_empty, level(sev).attr);
    }
}

// One header for each level, matching the single cell that the count writers produce when
// with_database is false.
void error_header_no_database(ps::stream& s) {
    for (severity sev : column_severities) s.put(level_header, level(sev).text);
}

// Goes over the levels twice: the first pass writes three headers that span three columns each,
// the second writes the nine headers below them.
void error_header_database_exists(ps::stream& s, bool is_valid_baseline) {
    for (severity sev : column_severities) s.put(level_group_header, level(sev).text);
    s.put(level_headers_row_end);
    // Each put writes three headers for one level, so choosing the greyed variant changes their
    // look but not the number of columns.
    for (severity sev : column_severities)
        s.put(is_valid_baseline ? count_headers : count_headers_no_base, level(sev).attr);
}

// Writes a whole row with a small table nested in its single cell, so it must be called between
// rows and not inside one.
void display_check_and_non_check_error_counts(ps::stream& s, int check_error_count,
                                              int non_check_error_count,
                                              bool display_column_for_added_dropped) {
    // The span has to fit the same table as the Total row, so the flag must be the one given to
    // display_total_error_severity.
    s.put(display_column_for_added_dropped ? check_totals_row_with_lineage : check_totals_row);
    // Counts with ',' between groups of three digits.
    s.put(check_totals, image(check_error_count, ','), image(non_check_error_count, ','));
}

// Takes both values as finished text; the template's holes escape them for HTML.
void gen_key_for_old_new(ps::stream& s, std::string_view old_date_and_time,
                         std::string_view old_id_image) {
    s.put(base_key, old_date_and_time, old_id_image);
}

void gen_key_for_old_new(ps::stream& s, const run_context& run,
                         db::inspection_id_type old_inspection_id) {
    // One flag serves both the date and the id, so the cell never mixes a real value with a
    // placeholder.
    const bool diffable = run.settings().diffable_output;
    gen_key_for_old_new(s, run.database().date_and_time_of_inspection(old_inspection_id, diffable),
                        db::image(old_inspection_id, diffable));
}

void put_auditra_version(ps::stream& s, const run_settings& settings) {
    // The flag is passed on to the version lookup, which supplies the placeholder under diffable
    // output.
    s.put(build_version, versions::rcs_revision(settings.diffable_output));
}

namespace {

// Writes one row of the table that put_all_source_timestamps has opened. The name is turned into
// the one the run shows to readers, while the time stamp depends only on its stored text and the
// flag.
void put_source_timestamp(ps::stream& s, const run_context& run, std::string_view name,
                          std::string_view timestamp, bool diffable) {
    s.put(timestamp_row, page_names::reader_name(run, name),
          db::timestamp_string(timestamp, diffable));
}

// The sort key of a generated file. A file called "Foo.Bar.c" gets the key "foo.bar", so files
// that differ only in extension or letter case compare equal.
std::string root_key(const db::gen_file_record& g) {
    // The file's own name up to its last '.' (a ':' in it is no device).
    std::string key = html_output::nick_name(db::text(g.file_name));
    // Without a '.' rfind gives npos, the largest value, and min then picks the full length, so
    // the name is kept whole.
    key = key.substr(0, std::min(key.rfind('.'), key.size()));
    for (char& c : key) c = utils::strings::to_lower(c);
    return key;
}

}  // namespace

// The file itself comes first, then the generated files in the order of the sequence. Nothing is
// sorted here: a caller that wants them by name passes the list through sort_root_source_files
// first. An empty list still gives a table with the one row.
void put_all_source_timestamps(ps::stream& s, const run_context& run,
                               const db::source_history_record& file_rec,
                               db::gen_file_seqs::seq generated_source_list) {
    const bool diffable = run.settings().diffable_output;
    const db::db_handle& database = run.database();
    s.put(timestamps_start);
    put_source_timestamp(s, run, db::text(database.source_file_name(file_rec)),
                         db::text(file_rec.file_timestamp), diffable);
    for (const db::gen_file_record& g : db::gen_file_seqs::view(generated_source_list))
        put_source_timestamp(s, run, db::text(g.file_name), db::text(g.file_timestamp), diffable);
    s.put(timestamps_end);
}

// Copies the records to a vector, sorts that and builds a new sequence from it. With "B.c", "a.h"
// and "b.h" the result is "a.h", "B.c", "b.h": the last two share the key "b" and stay as they
// came.
db::gen_file_seqs::seq sort_root_source_files(db::gen_file_seqs::seq s) {
    std::vector<db::gen_file_record> v = db::gen_file_seqs::elements(s);
    // The sort must be a stable one to keep files with equal keys in order. The keys are built
    // anew for each comparison, which is costly for long lists.
    std::stable_sort(v.begin(), v.end(),
                     [](const db::gen_file_record& a, const db::gen_file_record& b) {
                         return root_key(a) < root_key(b);
                     });
    return db::gen_file_seqs::to_seq(std::span<const db::gen_file_record>(v));
}

// Combines two sources: the number of checks comes from the database, the number of messages from
// the summary in info. Both have to describe the same inspection of the file for the difference to
// mean anything.
check_info gen_check_info(const db::db_handle& database, const db::source_history_record& file_rec,
                          const message_tables::file_info& info) {
    using be::be_messages::be_message_subkind;
    using message_tables::lineage_enum;
    check_info r;
    r.checks_analyzed = database.get_total_number_of_checks_for_file(file_rec);
    // Relies on the check kinds lying next to each other in the enumeration, with these two as
    // first and last. A kind placed between them is counted as a check, one placed outside is not.
    for (int k = static_cast<int>(be_message_subkind::PRECONDITION_CHECK);
         k <= static_cast<int>(be_message_subkind::TAG_CHECK); ++k) {
        for (severity sev : column_severities) {
            // Dropped messages are left out because they are no longer reported in the current
            // inspection.
            r.file_errors_that_are_checks +=
                info.file_error_summary[lineage_enum::UNCHANGED][be_message_subkind(k)][sev] +
                info.file_error_summary[lineage_enum::ADDED][be_message_subkind(k)][sev];
        }
    }
    // 10 checks with 3 messages give 7 passed. Messages can outnumber checks, and 10 checks with
    // 12 messages then give 0 instead of -2.
    r.checks_passed = std::max(0, r.checks_analyzed - r.file_errors_that_are_checks);
    return r;
}

// ------------------------------------------------------------------ links

void gen_link_to_srcfile(ps::stream& s, std::string_view link_text, std::string_view srcfile_frame,
                         int srcfile_line, std::string_view summary_file_anchor,
                         src_id_prefix_enum src_id_prefix, std::string_view msg_file_anchor,
                         bool link_is_dead) {
    // A dead link needs only its text; the frame, the line and the anchors are not looked at.
    if (link_is_dead) {
        s.put(dead_link, link_text);
        return;
    }
    // This put and the next form one tag, so nothing may be written between them.
    s.put(source_link_start, ps::file_link(srcfile_frame));
    // Both templates take the same arguments and differ only in the element prefix they hand to
    // the script, 'E' or 'P'. Any prefix other than LINE is treated as a method.
    s.put(src_id_prefix == src_id_prefix_enum::LINE ? line_link_click : method_link_click,
          srcfile_line, summary_file_anchor, msg_file_anchor, link_text);
}

// The callee's page is given twice, because it is used from two places: srcfile_frame is the HREF,
// relative to the page being written, and srcfile_frame_from_root is what the script receives.
void gen_precond_click(ps::stream& s, std::string_view srcfile_frame_from_root,
                       std::string_view link_text, std::string_view srcfile_frame, int srcfile_line,
                       std::string_view annotation_loc, std::string_view window_id) {
    s.put(precondition_link_start, ps::file_link(srcfile_frame), window_id);
    // The path from the root goes last to match hole %4, and is prepared as a link inside a script
    // inside an attribute, not as the plain file link used for the HREF.
    s.put(precondition_link_click, srcfile_line, annotation_loc, link_text,
          ps::script_attr_link(srcfile_frame_from_root));
}

// ----------------------------------------------------------- page scripts

void gen_set_all_anchors_function(ps::stream& s, std::string_view frameset) {
    // This script closes itself, so script_end must not follow as it does in the next functions.
    s.put(set_all_anchors_script, ps::script_link(frameset));
}

void gen_scroll_src_and_set_msg_anchor_function(ps::stream& s, std::string_view frameset) {
    s.put(scroll_src_and_set_msg_anchor_script, ps::script_link(frameset));
    // Without this the function's body and the SCRIPT element would stay open and swallow the rest
    // of the page.
    s.put(script_end);
}

void gen_set_src_and_msg_anchors_function(ps::stream& s, std::string_view frameset) {
    s.put(set_src_and_msg_anchors_script, ps::script_link(frameset));
    s.put(script_end);
}

// The pieces are put in the order of the script's own text: the opening of the function with its
// first call, the optional second call, then the closing.
void gen_msg_onload_function(ps::stream& s, std::string_view frameset,
                             const run_settings& settings) {
    // Prepared once, since the path may be needed by both calls.
    const script_string f = ps::script_link(frameset);
    s.put(msg_onload_script, f, settings.window_id);
    if (settings.gen_message_status) s.put(msg_window_update, f);
    s.put(script_end);
}

void gen_listing_onload_function(ps::stream& s, std::string_view frameset,
                                 const run_settings& settings, std::string_view nick) {
    const script_string f = ps::script_link(frameset);
    s.put(listing_onload_script, f, settings.window_id, nick);
    // The status call comes after listing_onload_common in the function's body, so the browser
    // runs it second.
    if (settings.gen_message_status) s.put(update_message_status, f);
    s.put(script_end);
}

// Takes the summary page where the other scripts take the frameset, and needs no script_end
// because its template is complete.
void gen_summary_onload_function(ps::stream& s, std::string_view summary_page,
                                 std::string_view window_id, std::string_view source_file_name) {
    s.put(summary_onload_script, ps::script_link(summary_page), window_id, source_file_name);
}

namespace {

// The one place where the run-based overloads turn a file's version into its frameset path, so
// that all of the scripts name the same page.
std::string frameset_of(const run_context& run, const db::source_history_record& file_rec) {
    return html_output::html_frameset_file_name(page_names::page_path(run, file_rec));
}

}  // namespace

// The path is a temporary string passed as a view. It lives until the call has returned, which is
// long enough for the plain overload.
void gen_set_all_anchors_function(ps::stream& s, const run_context& run,
                                  const db::source_history_record& file_rec) {
    gen_set_all_anchors_function(s, frameset_of(run, file_rec));
}
void gen_scroll_src_and_set_msg_anchor_function(ps::stream& s, const run_context& run,
                                                const db::source_history_record& file_rec) {
    gen_scroll_src_and_set_msg_anchor_function(s, frameset_of(run, file_rec));
}
void gen_set_src_and_msg_anchors_function(ps::stream& s, const run_context& run,
                                          const db::source_history_record& file_rec) {
    gen_set_src_and_msg_anchors_function(s, frameset_of(run, file_rec));
}
// The window id and the choice of the message-window update both come from the run's settings.
void gen_msg_onload_function(ps::stream& s, const run_context& run,
                             const db::source_history_record& file_rec) {
    gen_msg_onload_function(s, frameset_of(run, file_rec), run.settings());
}
// The nick name is taken from the file name stored in the record, not from the page path, which
// may differ from it.
void gen_listing_onload_function(ps::stream& s, const run_context& run,
                                 const db::source_history_record& file_rec) {
    gen_listing_onload_function(
        s, frameset_of(run, file_rec), run.settings(),
        html_output::nick_name(db::xml::database::source_file_name(file_rec)));
}
// The page path gets the summary suffix here, so frameset_of is of no use. The source file's name
// is passed through as the caller gives it.
void gen_summary_onload_function(ps::stream& s, const run_context& run,
                                 const db::source_history_record& file_rec,
                                 std::string_view source_file_name) {
    gen_summary_onload_function(
        s,
        page_paths::page_of(page_names::page_path(run, file_rec), page_paths::summary_page_suffix),
        run.settings().window_id, source_file_name);
}

std::string file_prefix_back_to_html_dir(const run_context& run,
                                         const db::source_history_record& file_rec) {
    // The page path is relative to the html folder, so each '/' in it is one folder to climb:
    // "a/b/c" has two, which gives "../../".
    const std::string path = page_names::page_path(run, file_rec);
    const int slashes = int(std::count(path.begin(), path.end(), '/'));
    return page_names::file_prefix(slashes);
}

// Tries the sources of a path in a fixed order: a path decided by the run, then no page at all if
// the run decided paths but none for this callee, and last a path made from the package and file
// names. The result is relative to the html folder, so a link from a file's page still needs the
// prefix back to it.
std::optional<std::string> precondition_callee_page_from_root(
    const run_context& run, const db::source_history_record& file_rec,
    const db::message_record& msg) {
    const db::db_handle& database = run.database();
    const std::string_view callee =
        db::text(database.precond_check_callee_file_name(file_rec, msg));
    // A callee whose pages the run writes has its path decided.
    if (const std::string* decided = run.page_paths().page_path(callee))
        return run.writes_summary_only(callee)
                   ? page_paths::page_of(*decided, page_paths::summary_page_suffix)
                   : html_output::html_frameset_file_name(*decided);
    // Paths were decided and this callee has none, so the run shows no page for it. Going on would
    // produce a link to a page that is not there.
    if (run.page_paths_decided()) return std::nullopt;
    // Only the file's own name is kept; the folder in the page path comes from the package, not
    // from where the source was stored.
    const std::string name(utils::files::last_part(callee));
    const std::string_view package =
        db::text(database.precond_check_callee_package_name(file_rec, msg));
    std::string prefix;
    // An empty package name and the name "Unknown" both mean that no folder is put in front.
    // Otherwise package "p" and file "src/x.c" give "p/x.c" before the frameset suffix is applied.
    if (!package.empty() && package != "Unknown") {
        prefix = package;
        prefix += '/';
    }
    return page_paths::page_of(prefix + name, page_paths::frameset_page_suffix);
}

// ---------------------------------------------------------------- pop-ups

namespace {

// Builds the text of one script call. For the help file "h.html" and window id "1" it is
// top.popup_or_give_focus('h.html', 'help_1',600,600). The separator is what stands between the
// first comma and the next quote, a blank or nothing. Only the file name is escaped here, so the
// window kind and id have to be plain names.
std::string popup(std::string_view file_name, std::string_view separator,
                  std::string_view window_kind, std::string_view window_id, int width, int height) {
    return "top.popup_or_give_focus('" + html::escape_script_string(file_name) + "'," +
           std::string(separator) + "'" + std::string(window_kind) + std::string(window_id) + "'," +
           image(width) + "," + image(height) + ")";
}

}  // namespace

// The window's name joins the kind and the window id, which keeps the help window apart from the
// other pop-ups and from those of a report with another id.
std::string popup_for_online_help(std::string_view help_file_name, std::string_view window_id) {
    return popup(help_file_name, " ", "help_", window_id, 600, 600);
}
std::string popup_for_error_history(std::string_view err_history_file_name,
                                    std::string_view window_id) {
    return popup(err_history_file_name, " ", "error_history_", window_id, 600, 650);
}
// The only pop-up with an empty separator, so no blank follows the first comma in its text.
std::string popup_for_race_conditions(std::string_view race_cond_file_name,
                                      std::string_view window_id) {
    return popup(race_cond_file_name, "", "race_conditions_", window_id, 700, 600);
}
std::string popup_for_class_list(std::string_view class_list_file_name,
                                 std::string_view window_id) {
    return popup(class_list_file_name, " ", "class_list_", window_id, 600, 650);
}

// ------------------------------------------------------------------ texts

std::string percent(int numerator, int denominator) {
    // Answers the zero denominator before any division. These two results are returned as they
    // are, without the padding that the others get.
    if (denominator == 0) return numerator == 0 ? "100.00%" : "?";
    // Hundredths of a percent, rounded on the exact quotient: half away
    // from zero.
    const std::int64_t scaled = std::int64_t(numerator) * 10000;
    // Adding half the divisor before an integer division rounds to nearest; both sides are doubled
    // so that an odd denominator loses nothing. For 1/32 this is (20000 + 32) / 64 = 313, shown as
    // 3.13. The products are 64 bits wide because an int times 20000 can exceed 32 bits. The
    // method expects a numerator of at least 0 and a positive denominator.
    const std::int64_t hundredths = (2 * scaled + denominator) / (2 * std::int64_t(denominator));
    std::string digits = std::to_string(hundredths / 100) + ".";
    const std::int64_t fraction = hundredths % 100;
    // The two decimals are written one by one to keep a leading zero: 1/2000 has 5 hundredths and
    // becomes "0.05", not "0.5".
    digits += char('0' + fraction / 10);
    digits += char('0' + fraction % 10);
    constexpr std::size_t field = 10;
    // Pads on the left to ten characters before the percent sign is added, so the usual result has
    // eleven: "3.13" gets six blanks. A longer number is left uncut.
    if (digits.size() < field) digits.insert(0, field - digits.size(), ' ');
    return digits + "%";
}

std::string line_image(int field_size, int lineno) {
    const std::string number = image(lineno);
    // A negative size counts as 0, since converting it directly would ask for an enormous string.
    const std::size_t size = field_size < 0 ? 0 : std::size_t(field_size);
    // Compared as signed numbers, because field_size - 2 is negative for a field of 0 or 1 and
    // would wrap to a huge value if unsigned.
    if (std::int64_t(number.size()) > std::int64_t(field_size) - 2) return std::string(size, 'z');
    std::string result(size, ' ');
    // The test above guarantees that the number and two blanks fit, so this position cannot fall
    // below 0.
    result.replace(size - 2 - number.size(), number.size(), number);
    return result;
}

// The order of the tests matters. The two special texts are looked for first and are replaced
// whatever the kind of message, so even a precondition check with the text "false" reads "check
// always fails". Only then do precondition checks and warnings keep their text.
std::string improve_error_assertion(be::be_messages::be_message_subkind subkind,
                                    std::string_view s) {
    if (s == "false") return "check always fails";
    // The second word comes from the language support, so the text follows what that gives as the
    // name of a throw.
    if (s == "unconditional") return "unconditional " + languages::throw_display_string();
    if (subkind == be::be_messages::be_message_subkind::PRECONDITION_CHECK) return std::string(s);
    if (be::be_messages::is_warning(subkind)) return std::string(s);
    // A text such as "init'ed(x)" becomes "check if init'ed(x)", while "x > 0" falls through to
    // the last line and becomes "check that x > 0".
    if (s.starts_with("init'ed")) return "check if " + std::string(s);
    return "check that " + std::string(s);
}

}  // namespace st::html_output::fragments
