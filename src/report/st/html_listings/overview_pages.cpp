#include "st/html_listings/overview_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/db_handle.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/dir_lists.hpp"
#include "st/html_listings/error_history_page.hpp"
#include "st/html_listings/installation_files.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using namespace html_output::fragments;
using utils::image;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using ps::attribute;
using ps::html_text;
using ps::number;
using ps::page_template;
using ps::script_in_attribute;
using ps::script_string;
using ps::section;
namespace mt = message_tables;
namespace config = inspection_configuration;
using mt::lineage_enum;

constexpr std::string_view title_bar_file_name = "titlebar.html";
constexpr std::string_view dir_list_file_name = "dirlist.html";
constexpr std::string_view source_list_file_name = "sourcelist.html";
constexpr std::string_view overview_file_name = "overview.html";
constexpr std::string_view toplevel_frameset_file_name = "index.html";
constexpr std::string_view part_list_file_name = "partitions_for_files.html";

// The fixed text of the pages in page order; "%1" .. "%4" are the values
// its writer supplies.  The report's own page names stand in the text, each
// checked against its constant when compiling.

// ---- titlebar.html: the report's name, its buttons and the check totals

constexpr section title_bar_title = R"html(<TITLE>Quillmark Auditra</TITLE>
)html";

// The style-sheet link comes before this; the back and forward buttons
// always come first.
constexpr section title_bar_body =
    R"html(</HEAD><BODY BGCOLOR="#FFFFFF" onLoad="top.titlebar_onload(window)">
<TABLE width="100%">
  <TR>
    <TD>
      <TABLE width="100%">
        <TR>
          <TD align="left"><FONT COLOR="#990000" SIZE="5" FACE="arial">
  <B><I>Quillmark Auditra<SUP><SMALL>TM</SMALL></SUP></I></B>  </FONT>
          </TD>
        </TR>
        <TR>
             <TD><FORM>
                <INPUT TYPE="button"
                  class="nav_btn"
                  TITLE="go back"
                  onClick="top.go_back()"
                  VALUE="<<"
                  NAME="back_button">
                <INPUT TYPE="button"
                  class="nav_btn"
                  TITLE="go forward"
                  onClick="top.go_forward()"
                  VALUE=">>"
                  NAME="forward_button">
)html";

// The optional buttons: %1 the call that opens the button's window.
constexpr page_template<attribute> race_conditions_button = R"html(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="Race Conditions">
)html";

constexpr page_template<attribute> history_button = R"html(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="History">
)html";

// %2 the module keyword.
constexpr page_template<attribute, attribute> module_list_button =
    R"html(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="%2 List">
)html";

constexpr page_template<attribute> messages_button = R"html(<INPUT TYPE="button"
onClick="%1"
VALUE="Messages">
)html";

// %1 the window id.
constexpr page_template<script_in_attribute> annotations_button =
    R"html(            <INPUT TYPE="button"
              onClick="top.popup_or_give_focus('annotations-overview.html', )html"
    R"html('annotations_%1',700,650)"
              VALUE="Annotations">
)html";
static_assert(annotations_button.text().find(annotation_report_file_name) !=
              std::string_view::npos);

constexpr page_template<attribute> help_button = R"html(            <INPUT TYPE="button"
             onClick="%1"
             VALUE="Help">
)html";

// %1 the checks analyzed, %2 the checks passed, %3 the percentage.
constexpr page_template<html_text, html_text, html_text> title_bar_totals =
    R"html(          </FORM></TD>
        </TR>
      </TABLE>
    </TD>
    <TD>
      <TABLE BORDER="0">
        <TR>
          <TD>
            <TABLE BORDER="0">
              <TR>
                <TH align="left">Total Checks Analyzed</TH><TD align="center">%1</TD>
              </TR>
              <TR>
                <TH align="left">Total Checks Passed</TH><TD align="center">%2</TD>
              </TR>
              <TR>
                <TH align="left">Percentage Passed</TH>
                <TD align="center">%3</TD>
              </TR>
            </TABLE>
          </TD>
          <TD><img src="seal.gif"></TD>
        </TR>
      </TABLE>
    </TD>
  </TR>
</TABLE>
</BODY></HTML>
)html";

// ---- overview.html: the inspection and its hot spot files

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

// ---- overview_tabs.html: one block of tabs per file and main-frame page

// The anchor of the overview's block, named after its page.
constexpr section index_tabs_head = R"html(<TITLE>Index Tabs</TITLE>
</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="top.index_tabs_onload(window);">
<A NAME="overview.html"></A>
<TABLE WIDTH="95%" BORDER="1">
  <TR VALIGN="top" ALIGN="center">
    <TD></TD>
  <TD colspan="2" BGCOLOR="#F0F8FF">No File Chosen    </TD>
  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%" BGCOLOR="silver">Inspection Overview    </TD>
    <TD WIDTH="33%" BGCOLOR="#F0F8FF">File Summary    </TD>
    <TD WIDTH="33%" BGCOLOR="#F0F8FF">File Source    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";
static_assert(index_tabs_head.text().find(overview_file_name) != std::string_view::npos);

// %1 the anchor of the block: the page shown in the main frame.  The
// file's name follows, then the tabs.
constexpr page_template<attribute> tab_block_start = R"html(<A NAME="%1"></A>
<TABLE WIDTH="95%" BORDER="1">
  <TR VALIGN="top" ALIGN="center">
)html";

// The file's name (%1).
constexpr page_template<html_text> tab_name = R"html(    <TD></TD>
    <TD colspan="2">%1</TD>
)html";

constexpr page_template<html_text> tab_name_dropped =
    R"html(    <TD colspan="3">%1 <FONT SIZE="-1"><B> (dropped)</B></FONT></TD>
)html";

constexpr page_template<html_text> tab_name_source_unavailable =
    R"html(    <TD colspan="3">%1 :<B> Source Unavailable</B></TD>
)html";

// The file's name (%1) beside the edit icon; edit_icon follows.
constexpr page_template<html_text> tab_name_with_edit_icon = R"html(    <TD></TD>
    <TD colspan="2">
      <TABLE BORDER="0">
        <TR>
          <TD>%1</TD>
)html";

constexpr page_template<html_text> tab_name_dropped_with_edit_icon = R"html(    <TD colspan="3">
      <TABLE BORDER="0">
        <TR>
    <TD>%1 <FONT SIZE="-1"><B> (dropped)</B></FONT></TD>
)html";

constexpr page_template<html_text> tab_name_source_unavailable_with_edit_icon =
    R"html(    <TD colspan="3">
      <TABLE BORDER="0">
        <TR>
    <TD>%1 :<B> Source Unavailable</B></TD>
)html";

// %1 the call that opens the file's message status page.
constexpr page_template<attribute> edit_icon = R"html(          <TD>
            <img src="editicon.gif"
            title="click for all messages in this file"
            onClick="%1">
          </TD>
        </TR>
      </TABLE>
    </TD>
)html";

// The tabs of the overview's block: %1 the summary page, %2 the main
// frame, %3 the summary page as a script string; the source tab follows.
constexpr page_template<attribute, attribute, script_in_attribute> overview_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%" BGCOLOR="silver">
      Inspection Overview
    </TD>
    <TD WIDTH="33%">
      <A HREF="%1" TARGET="%2" onClick=
         "top.click_on_index_tab(window,'%3')">         File Summary</A>
    </TD>
)html";

// The tabs of the summary's block: %1 the main frame, %2 the file's
// overview anchor as a script string; the source tab follows.
constexpr page_template<attribute, script_in_attribute> summary_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%">
      <A HREF="overview.html" TARGET="%1" onClick=
       "top.click_on_index_tab(window,'%2')">Inspection Overview</A>
    </TD>
    <TD WIDTH="33%" BGCOLOR="silver">
File Summary
    </TD>
)html";
static_assert(summary_tabs.text().find(overview_file_name) != std::string_view::npos);

// The source tab of those blocks: %1 the file's frameset, %2 the main
// frame, %3 the frameset as a script string.
constexpr page_template<attribute, attribute, script_in_attribute> source_tab =
    R"html(    <TD WIDTH="33%">
      <A HREF="%1" TARGET="%2" onClick=
       "top.click_on_index_tab(window,'%3')">File Source</A>
    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";

constexpr section source_tab_not_in_current = R"html(    <TD WIDTH="33%">
<FONT color="gray">File Source</FONT>    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";

// The tabs of the source's block: %1 the main frame, %2 the file's
// overview anchor as a script string, %3 the summary page, %4 the summary
// page as a script string.
constexpr page_template<attribute, script_in_attribute, attribute, script_in_attribute>
    source_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%">
      <A HREF="overview.html" TARGET="%1" onClick=
        "top.click_on_index_tab(window,'%2')">Inspection Overview</A>
    </TD>
    <TD WIDTH="33%">
      <A HREF="%3" TARGET="%1" onClick=
        "top.click_on_index_tab(window,'%4')">File Summary</A>
    </TD>
    <TD WIDTH="33%" BGCOLOR="silver">
File Source
    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";
static_assert(source_tabs.text().find(overview_file_name) != std::string_view::npos);

constexpr section index_tabs_end = R"html(</BODY>
</HTML>
)html";

// ---- index.html: the frames of the report (%1 the window id)

constexpr section index_head = R"html(<TITLE>Quillmark Auditra</TITLE>
<SCRIPT LANGUAGE="JavaScript" SRC="index.js"></SCRIPT>
</HEAD>
<FRAMESET ROWS="95,*" )html";

constexpr section index_onload = R"html(onLoad="index_onload()" )html";

constexpr page_template<attribute> index_title_bar_frame = R"html(>
<FRAME NAME="title_bar_%1" SRC="titlebar.html" SCROLLING="AUTO">
)html";
static_assert(index_title_bar_frame.text().find(title_bar_file_name) != std::string_view::npos);

constexpr page_template<attribute> index_lists = R"html(<FRAMESET COLS="25%,75%">
<FRAMESET ROWS="30%,70%">
<FRAME NAME="dir_list_%1" SRC="dirlist.html">
<FRAME NAME="source_list_%1" SRC="sourcelist.html">
</FRAMESET>
)html";
static_assert(index_lists.text().find(dir_list_file_name) != std::string_view::npos);
static_assert(index_lists.text().find(source_list_file_name) != std::string_view::npos);

// %2 the partition list's frame.
constexpr page_template<attribute, attribute> index_lists_partitioned =
    R"html(<FRAMESET COLS="25%,75%">
<FRAMESET ROWS="25%,25%,50%">
<FRAME NAME="%2" SRC="partitions_for_files.html">
<FRAME NAME="dir_list_%1" SRC="dirlist.html">
<FRAME NAME="source_list_%1" SRC="sourcelist.html">
</FRAMESET>
)html";
static_assert(index_lists_partitioned.text().find(part_list_file_name) != std::string_view::npos);

// %2 the main frame.
constexpr page_template<attribute, attribute> index_main_frames = R"html(<FRAMESET ROWS="60,*">
<FRAME NAME="index_tabs_%1" SRC="overview_tabs.html" SCROLLING="no" NORESIZE FRAMEBORDER="0">
<FRAME NAME="%2" SRC="overview.html" FRAMEBORDER="0">
</FRAMESET>
</FRAMESET>
</FRAMESET>
</HTML>
)html";
static_assert(index_main_frames.text().find(index_tabs_file_name) != std::string_view::npos);
static_assert(index_main_frames.text().find(overview_file_name) != std::string_view::npos);

// ---- partitions_for_files.html (%1 the window id, three digits, which
// also names the frame in the script)

constexpr page_template<script_string> partitions_head = R"html(<TITLE>Partitions</TITLE>
<SCRIPT TYPE="text/javascript">
  function partition_list_onload()
  {
    top.highlight_window_element(window, "E0");
  }
//-->
</SCRIPT>
<SCRIPT TYPE="text/javascript">
<!--
  function part_srclist_click(srclist, which_elem)
  {
    top.source_list_%1.location.href = srclist;
    top.highlight_window_element(window, which_elem);
  }
//-->
</SCRIPT>
</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="partition_list_onload();">
<H3>Partitions</H3>
<TABLE BORDER="0">
)html";

constexpr page_template<attribute> all_partitions_row =
    R"html(
<TR><TD><A ID="ID_E0" HREF="dirlist.html" TARGET="dir_list_%1" )html"
    R"html(onClick="part_srclist_click('sourcelist.html', 'E0')">All Partitions</A></TD></TR>)html";
static_assert(all_partitions_row.text().find(dir_list_file_name) != std::string_view::npos);
static_assert(all_partitions_row.text().find(source_list_file_name) != std::string_view::npos);

// %2 the partition's directory list, %3 its source list, %4 its number.
constexpr page_template<attribute, attribute, script_in_attribute, number> partition_row =
    R"html(
<TR><TD><A ID="ID_E%4" HREF="%2" TARGET="dir_list_%1" onClick="part_srclist_click('%3', )html"
    R"html('E%4')">Partition %4</A></TD></TR>)html";

// %1 the partition's number.
constexpr page_template<number> skipped_partition_row = R"html(
<TR><TD>Partition %1 (skipped)</TD></TR>)html";

constexpr section partitions_end = R"html(
</TABLE></BODY></HTML>
)html";

// One call of the report's frame pages.
class overview_pages {
public:
    overview_pages(const run_context& run, const std::vector<bool>& partition_success,
                   mt::dir_seq all_dirs, mt::file_info_seq all_files,
                   const mt::dropped_file_mapping* the_dropped_file_mapping)
        : run_(run),
          current_id_(run.current_id()),
          comparison_id_(run.comparison_id()),
          partition_success_(partition_success),
          all_dirs_(all_dirs),
          all_files_(all_files),
          dropped_(the_dropped_file_mapping),
          html_dir_(run.paths().html_directory()) {}

    void write() {
        is_valid_baseline_ = db::is_valid_inspection_id(comparison_id_);
        html_output::gen_unique_window_id();
        id_ = html_output::unique_window_id();
        gen_check_overview();
        write_title_bar();
        write_dir_and_source_lists();
        write_overview();
        copy_in_files_from_release_area(html_dir_);
        write_index_tabs();
        write_index();
        if (config::is_partitioned_inspection()) write_partition_list();
    }

private:
    std::string page(std::string_view name) const { return html_dir_ + "/" + std::string(name); }

    // ------------------------------------------------------------ check totals

    // Checks analyzed and failed in the files of the current inspection;
    // dropped and renamed files count for neither.
    void gen_check_overview() {
        int analyzed = 0;
        int failures = 0;
        for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs_)) {
            for (const mt::file_info* f : mt::file_info_seqs::view(dir->file_list)) {
                if (!mt::is_in_current_inspection(f->is_dropped)) continue;
                const check_info info = gen_check_info(run_.database(), f->file_rec, *f);
                analyzed += info.checks_analyzed;
                failures += info.file_errors_that_are_checks;
            }
        }
        total_check_error_count_ += failures;
        checks_analyzed_ = analyzed;
        checks_passed_ = std::max(0, analyzed - failures);
    }

    // ------------------------------------------------------------ titlebar.html

    void write_title_bar() {
        const config::config_record& c = config::inspection();
        files::stream file(page(title_bar_file_name));
        ps::stream s(file);
        s.put(ps::page_opening);
        s.put(title_bar_title);
        gen_link_to_style_sheet(s, "./");
        s.put(title_bar_body);
        if (c.race_conditions)
            s.put(race_conditions_button,
                  popup_for_race_conditions(html_output::race_index_file_name, id_));
        if (c.gen_error_history && run_.has_history_database())
            s.put(history_button, popup_for_error_history(error_history_file_name, id_));
        if (c.generate_class_list)
            s.put(module_list_button, popup_for_class_list(class_list_file_name, id_),
                  languages::module_display_string());
        if (c.gen_message_status)
            s.put(messages_button, message_status::html::popup_for_status_overview(id_));
        if (c.annotation_report) s.put(annotations_button, id_);
        s.put(help_button, popup_for_online_help(help_file_name, id_));
        // The totals are the program's own texts: digits, separators, blanks
        // and '%'.
        s.put(title_bar_totals, image(checks_analyzed_, ','), image(checks_passed_, ','),
              percent(checks_passed_, checks_analyzed_));
        files::close(file);
    }

    // ------------------------------------------------------------ directory and source lists

    void write_dir_and_source_lists() {
        files::stream dir_list(page(dir_list_file_name));
        ps::stream dir_list_page(dir_list);
        build_dir_list_file(dir_list_page, all_dirs_);
        files::close(dir_list);
        files::stream source_list(page(source_list_file_name));
        ps::stream source_list_page(source_list);
        build_source_list_files(source_list_page, all_dirs_, all_files_, html_dir_, run_, dropped_);
        files::close(source_list);
    }

    // ------------------------------------------------------------ overview.html

    void write_overview() {
        files::stream file(page(overview_file_name));
        ps::stream s(file);
        s.put(ps::page_opening);
        s.put(overview_title);
        gen_link_to_style_sheet(s, "./");
        s.put(overview_body, id_);
        heading_for_overview_file(s);
        build_file_hot_spots_table(s);
        if (some_source_missing_) s.put(missing_source_note);
        put_auditra_version(s);
        s.put(page_end);
        files::close(file);
    }

    void heading_for_overview_file(ps::stream& s) {
        const bool diffable = run_.diffable_output();
        // The id is digits, or "???" under diffable output.
        s.put(overview_heading, run_.database().date_and_time_of_inspection(current_id_, diffable),
              db::image(current_id_, diffable));
        if (run_.has_history_database()) gen_key_for_old_new(s, run_.database(), comparison_id_);
        s.put(overview_heading_end);
    }

    // Some file with messages is dropped, or new and no rename.
    bool check_for_added_or_dropped_file_hot_spots() const {
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files_))
            if (mt::file_has_any_messages(f) &&
                (mt::is_dropped(f->is_dropped) ||
                 mt::file_is_truly_new_not_rename(run_, f, dropped_)))
                return true;
        return false;
    }

    // The files' positions in all_files, more higher-probability messages
    // first: from HIGH down to LOW the added counts and, with a history
    // database, then the unchanged counts; equal files keep their order.
    std::vector<int> sort_by_error_counts() const {
        const auto files = mt::file_info_seqs::view(all_files_);
        std::vector<int> order(files.size());
        std::iota(order.begin(), order.end(), 0);
        const bool with_database = run_.has_history_database();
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
            run_.has_history_database() && check_for_added_or_dropped_file_hot_spots();
        const auto files = mt::file_info_seqs::view(all_files_);
        mt::error_counts_array totals;
        bool table_opened = false;
        for (int i : sort_by_error_counts()) {
            const mt::file_info* f = files[i];
            if (mt::has_been_renamed(f->is_dropped)) continue;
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
        display_total_error_severity(s, totals, is_valid_baseline_,
                                     display_column_for_added_dropped);
        display_check_and_non_check_error_counts(
            s, total_check_error_count_,
            std::max(0, compute_total_error_count() - total_check_error_count_),
            display_column_for_added_dropped);
        s.put(hot_spots_end);
    }

    // The now count of every message of the inspection.
    int compute_total_error_count() const {
        int total = 0;
        for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs_))
            for (severity sev : column_severities)
                total += mt::calculate_now(dir->error_counts, sev);
        return total;
    }

    void heading_for_file_hot_spots_table(ps::stream& s, bool display_column_for_added_dropped) {
        if (!run_.has_history_database()) {
            s.put(hot_spots_table);
            error_header_no_database(s);
        } else {
            s.put(display_column_for_added_dropped ? hot_spots_table_with_lineage
                                                   : hot_spots_table_with_database);
            error_header_database_exists(s, is_valid_baseline_);
        }
        s.put(row_end);
    }

    void display_file_error_counts(ps::stream& s, const mt::file_info* f,
                                   bool display_column_for_added_dropped) {
        const std::string rel = nick_name_from_html_root(f->file_rec);
        const std::string href = rel + "-sum.html";
        std::string mark = " ";
        if (f->file_available == mt::availability_enum::NOT_AVAILABLE) {
            mark = "*";
            some_source_missing_ = true;
        }
        s.put(row_start);
        if (display_column_for_added_dropped) output_file_lineage(s, f);
        s.put(hot_spot_file, ps::file_link(href), ps::text_with_breaks(rel + mark),
              ps::script_attr_link(href));
        display_error_counts(s, f->error_counts);
        s.put(row_end);
    }

    void output_file_lineage(ps::stream& s, const mt::file_info* f) {
        switch (f->is_dropped) {
            case mt::dropped_enum::IN_CURRENT:
                s.put(mt::file_is_truly_new_not_rename(run_, f, dropped_) ? lineage_added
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

    // ------------------------------------------------------------ overview_tabs.html

    // What a file's blocks show of it.
    struct tab_file {
        std::string src_file_name;  // the nick name
        std::string msg_status_file_name_no_dir;
        std::string frameset_file_name;
        std::string overview_anchor_name;
        std::string summary_file_name;
        bool can_edit_file_messages;
        bool no_source_available;
        bool is_dropped_file;
        bool is_only_in_base;
        std::string package_dir;
    };

    void write_index_tabs() {
        files::stream file(page(index_tabs_file_name));
        ps::stream s(file);
        s.put(ps::page_opening);
        s.put(index_tabs_head);
        const std::string main_frame = html_output::main_frame_name();
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files_)) {
            if (mt::has_been_renamed(f->is_dropped)) continue;
            const std::string rel = nick_name_from_html_root(f->file_rec);
            const std::string nick = html_output::nick_name(f->file_name);
            const tab_file t{nick,
                             html_output::html_status_file_name(page_name(f->file_rec)),
                             html_output::html_frameset_file_name(rel),
                             rel + "-overview",
                             rel + "-sum.html",
                             mt::file_has_any_messages(f),
                             f->file_available == mt::availability_enum::NOT_AVAILABLE,
                             mt::is_dropped(f->is_dropped),
                             mt::is_only_in_base_inspection(f->is_dropped),
                             dir_from_html_root(f->file_rec)};

            open_tab_block(s, t.overview_anchor_name);
            handle_file_name(s, t);
            s.put(overview_tabs, ps::file_link(t.summary_file_name), main_frame,
                  ps::script_attr_link(t.summary_file_name));
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.summary_file_name);
            handle_file_name(s, t);
            s.put(summary_tabs, main_frame, ps::script_attr_link(t.overview_anchor_name));
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.frameset_file_name);
            handle_file_name(s, t);
            s.put(source_tabs, main_frame, ps::script_attr_link(t.overview_anchor_name),
                  ps::file_link(t.summary_file_name), ps::script_attr_link(t.summary_file_name));
        }
        s.put(index_tabs_end);
        files::close(file);
    }

    // A block is named by the page (or the overview anchor) of its file,
    // as the script names it.
    void open_tab_block(ps::stream& s, std::string_view anchor) {
        s.put(tab_block_start, ps::file_link(anchor));
    }

    void handle_file_name(ps::stream& s, const tab_file& t) {
        const bool with_edit_icon =
            t.can_edit_file_messages && config::inspection().gen_message_status;
        const page_template<html_text>& name_cell =
            t.is_dropped_file
                ? (with_edit_icon ? tab_name_dropped_with_edit_icon : tab_name_dropped)
            : t.no_source_available ? (with_edit_icon ? tab_name_source_unavailable_with_edit_icon
                                                      : tab_name_source_unavailable)
                                    : (with_edit_icon ? tab_name_with_edit_icon : tab_name);
        s.put(name_cell, t.src_file_name);
        if (with_edit_icon)
            s.put(edit_icon, message_status::html::popup_for_message_status(
                                 t.package_dir, t.msg_status_file_name_no_dir, true, "#", "top",
                                 "not_set", "not_set"));
    }

    void handle_file_source_tab(ps::stream& s, const tab_file& t, std::string_view main_frame) {
        if (!t.is_only_in_base)
            s.put(source_tab, ps::file_link(t.frameset_file_name), main_frame,
                  ps::script_attr_link(t.frameset_file_name));
        else
            s.put(source_tab_not_in_current);
    }

    // ------------------------------------------------------------ index.html

    void write_index() {
        files::stream file(page(toplevel_frameset_file_name));
        ps::stream s(file);
        const std::string_view id = id_;
        s.put(ps::page_opening);
        s.put(index_head);
        if (config::inspection().gen_message_status) s.put(index_onload);
        s.put(index_title_bar_frame, id);
        if (config::is_partitioned_inspection())
            s.put(index_lists_partitioned, id, html_output::part_list_frame_name());
        else
            s.put(index_lists, id);
        s.put(index_main_frames, id, html_output::main_frame_name());
        files::close(file);
    }

    // ------------------------------------------------------------ partitions_for_files.html

    void write_partition_list() {
        files::stream file(page(part_list_file_name));
        ps::stream s(file);
        const std::string_view id = id_;
        s.put(ps::page_opening);
        s.put(partitions_head, id_);
        s.put(all_partitions_row, id);
        const int last = config::inspection().partition_number;
        for (int p = 1; p <= last; ++p) {
            const bool succeeded =
                std::size_t(p - 1) < partition_success_.size() && partition_success_[p - 1];
            if (p == last || succeeded)
                s.put(partition_row, id, ps::file_link(dirlist_html_part(p)),
                      ps::script_attr_link(sourcelist_html_part(p)), p);
            else
                s.put(skipped_partition_row, p);
        }
        s.put(partitions_end);
        files::close(file);
    }

    const run_context& run_;
    const db::inspection_id_type current_id_;
    const db::inspection_id_type comparison_id_;
    const std::vector<bool>& partition_success_;
    const mt::dir_seq all_dirs_;
    const mt::file_info_seq all_files_;
    const mt::dropped_file_mapping* const dropped_;
    const std::string html_dir_;

    std::string id_;
    bool is_valid_baseline_ = false;
    int total_check_error_count_ = 0;
    bool some_source_missing_ = false;
    int checks_analyzed_ = 0;
    int checks_passed_ = 0;
};

}  // namespace

std::string dirlist_html_part(int partition) { return "Part" + image(partition) + "_dirlist.html"; }
std::string sourcelist_html_part(int partition) {
    return "Part" + image(partition) + "_sourcelist.html";
}

void gen_html_overview_listings(const run_context& run, const std::vector<bool>& partition_success,
                                mt::dir_seq all_dirs, mt::file_info_seq all_files,
                                const mt::dropped_file_mapping* the_dropped_file_mapping) {
    if (mt::file_info_seqs::length(all_files) == 0) return;
    overview_pages pages(run, partition_success, all_dirs, all_files, the_dropped_file_mapping);
    pages.write();
}

}  // namespace st::html_listings
