#include "st/html_listings/overview_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/db_handle.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/dir_lists.hpp"
#include "st/html_listings/error_history_page.hpp"
#include "st/html_listings/fragments.hpp"
#include "st/html_listings/installation_files.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using utils::image;
using utils::messages::format;
namespace files = utils::output::streams::files;
namespace html = utils::strings::html;
namespace mt = message_tables;
namespace config = inspection_configuration;
using mt::lineage_enum;

constexpr std::string_view title_bar_file_name = "titlebar.html";
constexpr std::string_view dir_list_file_name = "dirlist.html";
constexpr std::string_view source_list_file_name = "sourcelist.html";
constexpr std::string_view overview_file_name = "overview.html";
constexpr std::string_view toplevel_frameset_file_name = "index.html";
constexpr std::string_view part_list_file_name = "partitions_for_files.html";

// The fixed text of the pages in page order.  Each section is a format
// template: "%1" .. "%5" stand for the values its writer supplies, "%%"
// for one '%', "%n" for a line end after a trailing blank.

// ---- titlebar.html: the report's name, its buttons and the check totals

constexpr std::string_view title_bar_title = R"(<TITLE>Quillmark Auditra</TITLE>
)";

// The style-sheet link comes before this; the back and forward buttons
// always come first.
constexpr std::string_view title_bar_body = R"html(</HEAD><BODY BGCOLOR="#FFFFFF" onLoad="top.titlebar_onload(window)">
<TABLE width="100%%">
  <TR>
    <TD>
      <TABLE width="100%%">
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
constexpr std::string_view race_conditions_button = R"(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="Race Conditions">
)";

constexpr std::string_view history_button = R"(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="History">
)";

// %2 the module keyword.
constexpr std::string_view module_list_button = R"(            <INPUT TYPE="button"
              onClick="%1"
              VALUE="%2 List">
)";

constexpr std::string_view messages_button = R"(<INPUT TYPE="button"
onClick="%1"
VALUE="Messages">
)";

// %1 the annotation report's page, %2 the window id.
constexpr std::string_view annotations_button = R"html(            <INPUT TYPE="button"
              onClick="top.popup_or_give_focus('%1', 'annotations_%2',700,650)"
              VALUE="Annotations">
)html";

constexpr std::string_view help_button = R"(            <INPUT TYPE="button"
             onClick="%1"
             VALUE="Help">
)";

// %1 the checks analyzed, %2 the checks passed, %3 the percentage.
constexpr std::string_view title_bar_totals = R"(          </FORM></TD>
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
)";

// ---- overview.html: the inspection and its hot spot files

constexpr std::string_view overview_title = R"(<TITLE>Inspection Overview</TITLE>
)";

// %1 the window id.
constexpr std::string_view overview_body = R"(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="top.overview_onload(window, '%1');">
)";

// %1 the date of the current inspection, %2 its id; the key of the count
// columns follows, then overview_heading_end.
constexpr std::string_view overview_heading = R"(<TABLE WIDTH="90%%" BORDER="0">
  <TR>
    <TH align="left"><H2>Inspection Overview</H2></TH></TR><TR>
<TD align="left">
<FONT SIZE="-1"><B>current inspection  = </B> %1 (id #%2)</FONT></TD>
)";

constexpr std::string_view overview_heading_end = R"(  </TR>
</TABLE>
)";

constexpr std::string_view hot_spots_title = R"(<TABLE WIDTH="90%%" BORDER="0">
<TR>
<TD align="center"><H3>Hot Spots -- Files with higher-probability messages listed first</H3></TD>
</TR>
</TABLE>
)";

// The table of the hot spots and its heading row: the headers of the
// count columns follow, then row_end.
constexpr std::string_view hot_spots_table = R"(<TABLE WIDTH="90%%" BORDER="6">
<TR>
<TH>File</TH>
)";

constexpr std::string_view hot_spots_table_with_database = R"(<TABLE WIDTH="90%%" BORDER="6">
<TR>
<TH rowspan="2">File</TH>
)";

constexpr std::string_view hot_spots_table_with_lineage = R"(<TABLE WIDTH="90%%" BORDER="6">
<TR>
<TH title="dropped/added since base inspection" rowspan="2">-/+</TH>
<TH rowspan="2">File</TH>
)";

constexpr std::string_view row_start = R"(<TR>
)";

constexpr std::string_view row_end = R"(</TR>
)";

// A file's lineage since the base inspection.
constexpr std::string_view lineage_added = R"(<TD class="delta">&nbsp;+&nbsp;</TD>
)";

constexpr std::string_view lineage_unchanged = R"(<TD class="delta">&nbsp;</TD>
)";

constexpr std::string_view lineage_dropped = R"(<TD class="delta">&nbsp;-&nbsp;</TD>
)";

constexpr std::string_view lineage_renamed = R"(<TD class="delta">???</TD>
)";

// %1 the file's summary page, %2 its name, %3 the summary page as a script
// string; its count cells follow, then row_end.
constexpr std::string_view hot_spot_file = R"html(<TD><A HREF="%1" onClick="top.set_index_tabs_anchor('%3')" >%2</A></TD>
)html";

constexpr std::string_view hot_spots_end = R"(</TABLE>
<BR><BR><BR>)";

constexpr std::string_view no_messages = R"(<BR><BR><BR>
<CENTER><H2>No inspection messages were generated</H2></CENTER>
)";

constexpr std::string_view missing_source_note = R"(<P>*  Missing source file.
</P>)";

constexpr std::string_view page_end = R"(</BODY></HTML>
)";

// ---- overview_tabs.html: one block of tabs per file and main-frame page

// %1 the overview page.
constexpr std::string_view index_tabs_head = R"(<TITLE>Index Tabs</TITLE>
</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="top.index_tabs_onload(window);">
<A NAME="%1"></A>
<TABLE WIDTH="95%%" BORDER="1">
  <TR VALIGN="top" ALIGN="center">
    <TD></TD>
  <TD colspan="2" BGCOLOR="#F0F8FF">No File Chosen    </TD>
  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%%" BGCOLOR="silver">Inspection Overview    </TD>
    <TD WIDTH="33%%" BGCOLOR="#F0F8FF">File Summary    </TD>
    <TD WIDTH="33%%" BGCOLOR="#F0F8FF">File Source    </TD>
  </TR>
</TABLE>
<BR><BR>
)";

// %1 the anchor of the block: the page shown in the main frame.  The
// file's name follows, then the tabs.
constexpr std::string_view tab_block_start = R"(<A NAME="%1"></A>
<TABLE WIDTH="95%%" BORDER="1">
  <TR VALIGN="top" ALIGN="center">
)";

// The file's name (%1).
constexpr std::string_view tab_name = R"(    <TD></TD>
    <TD colspan="2">%1</TD>
)";

constexpr std::string_view tab_name_dropped = R"(    <TD colspan="3">%1 <FONT SIZE="-1"><B> (dropped)</B></FONT></TD>
)";

constexpr std::string_view tab_name_source_unavailable = R"(    <TD colspan="3">%1 :<B> Source Unavailable</B></TD>
)";

// The file's name (%1) beside the edit icon; edit_icon follows.
constexpr std::string_view tab_name_with_edit_icon = R"(    <TD></TD>
    <TD colspan="2">
      <TABLE BORDER="0">
        <TR>
          <TD>%1</TD>
)";

constexpr std::string_view tab_name_dropped_with_edit_icon = R"(    <TD colspan="3">
      <TABLE BORDER="0">
        <TR>
    <TD>%1 <FONT SIZE="-1"><B> (dropped)</B></FONT></TD>
)";

constexpr std::string_view tab_name_source_unavailable_with_edit_icon = R"(    <TD colspan="3">
      <TABLE BORDER="0">
        <TR>
    <TD>%1 :<B> Source Unavailable</B></TD>
)";

// %1 the call that opens the file's message status page.
constexpr std::string_view edit_icon = R"(          <TD>
            <img src="editicon.gif"
            title="click for all messages in this file"
            onClick="%1">
          </TD>
        </TR>
      </TABLE>
    </TD>
)";

// The tabs of the overview's block: %1 the summary page, %2 the main
// frame, %3 the summary page as a script string; the source tab follows.
constexpr std::string_view overview_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%%" BGCOLOR="silver">
      Inspection Overview
    </TD>
    <TD WIDTH="33%%">
      <A HREF="%1" TARGET="%2" onClick=
         "top.click_on_index_tab(window,'%3')">         File Summary</A>
    </TD>
)html";

// The tabs of the summary's block: %1 the overview page, %2 the main
// frame, %3 the file's overview anchor as a script string; the source tab
// follows.
constexpr std::string_view summary_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%%">
      <A HREF="%1" TARGET="%2" onClick=
       "top.click_on_index_tab(window,'%3')">Inspection Overview</A>
    </TD>
    <TD WIDTH="33%%" BGCOLOR="silver">
File Summary
    </TD>
)html";

// The source tab of those blocks: %1 the file's frameset, %2 the main
// frame, %3 the frameset as a script string.
constexpr std::string_view source_tab = R"html(    <TD WIDTH="33%%">
      <A HREF="%1" TARGET="%2" onClick=
       "top.click_on_index_tab(window,'%3')">File Source</A>
    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";

constexpr std::string_view source_tab_not_in_current = R"(    <TD WIDTH="33%%">
<FONT color="gray">File Source</FONT>    </TD>
  </TR>
</TABLE>
<BR><BR>
)";

// The tabs of the source's block: %1 the overview page, %2 the main
// frame, %3 the file's overview anchor as a script string, %4 the summary
// page, %5 the summary page as a script string.
constexpr std::string_view source_tabs = R"html(  </TR>
  <TR VALIGN="top" ALIGN="center">
    <TD WIDTH="33%%">
      <A HREF="%1" TARGET="%2" onClick=
        "top.click_on_index_tab(window,'%3')">Inspection Overview</A>
    </TD>
    <TD WIDTH="33%%">
      <A HREF="%4" TARGET="%2" onClick=
        "top.click_on_index_tab(window,'%5')">File Summary</A>
    </TD>
    <TD WIDTH="33%%" BGCOLOR="silver">
File Source
    </TD>
  </TR>
</TABLE>
<BR><BR>
)html";

constexpr std::string_view index_tabs_end = R"(</BODY>
</HTML>
)";

// ---- index.html: the frames of the report (%1 the window id)

constexpr std::string_view index_head = R"(<TITLE>Quillmark Auditra</TITLE>
<SCRIPT LANGUAGE="JavaScript" SRC="index.js"></SCRIPT>
</HEAD>
<FRAMESET ROWS="95,*" )";

constexpr std::string_view index_onload = R"html(onLoad="index_onload()" )html";

// %2 the title bar page.
constexpr std::string_view index_title_bar_frame = R"(>
<FRAME NAME="title_bar_%1" SRC="%2" SCROLLING="AUTO">
)";

// %2 the directory list, %3 the source list.
constexpr std::string_view index_lists = R"(<FRAMESET COLS="25%%,75%%">
<FRAMESET ROWS="30%%,70%%">
<FRAME NAME="dir_list_%1" SRC="%2">
<FRAME NAME="source_list_%1" SRC="%3">
</FRAMESET>
)";

// %2 the directory list, %3 the source list, %4 the partition list's
// frame, %5 its page.
constexpr std::string_view index_lists_partitioned = R"(<FRAMESET COLS="25%%,75%%">
<FRAMESET ROWS="25%%,25%%,50%%">
<FRAME NAME="%4" SRC="%5">
<FRAME NAME="dir_list_%1" SRC="%2">
<FRAME NAME="source_list_%1" SRC="%3">
</FRAMESET>
)";

// %2 the tab strip's page, %3 the main frame, %4 the overview page.
constexpr std::string_view index_main_frames = R"(<FRAMESET ROWS="60,*">
<FRAME NAME="index_tabs_%1" SRC="%2" SCROLLING="no" NORESIZE FRAMEBORDER="0">
<FRAME NAME="%3" SRC="%4" FRAMEBORDER="0">
</FRAMESET>
</FRAMESET>
</FRAMESET>
</HTML>
)";

// ---- partitions_for_files.html (%1 the window id)

constexpr std::string_view partitions_head = R"html(<TITLE>Partitions</TITLE>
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

// %2 the directory list, %3 the source list.
constexpr std::string_view all_partitions_row = R"html(
<TR><TD><A ID="ID_E0" HREF="%2" TARGET="dir_list_%1" onClick="part_srclist_click('%3', 'E0')">All Partitions</A></TD></TR>)html";

// %2 the partition's directory list, %3 its source list, %4 its number.
constexpr std::string_view partition_row = R"html(
<TR><TD><A ID="ID_E%4" HREF="%2" TARGET="dir_list_%1" onClick="part_srclist_click('%3', 'E%4')">Partition %4</A></TD></TR>)html";

// %1 the partition's number.
constexpr std::string_view skipped_partition_row = R"(
<TR><TD>Partition %1 (skipped)</TD></TR>)";

constexpr std::string_view partitions_end = R"(
</TABLE></BODY></HTML>
)";

// The text of an input name in an attribute value or element text, and in
// a single-quoted script string inside an attribute.
std::string attr(std::string_view s) { return html::escape_html_meta_chars(s); }
std::string script_attr(std::string_view s) { return html::escape_script_string_in_attribute(s); }

// One call of the report's frame pages.
class overview_pages {
public:
    overview_pages(db::inspection_id_type inspection_id, db::inspection_id_type old_inspection_id,
                   const std::vector<bool>& partition_success, mt::dir_seq all_dirs, mt::file_info_seq all_files,
                   const mt::dropped_file_mapping* the_dropped_file_mapping)
        : inspection_id_(inspection_id),
          old_inspection_id_(old_inspection_id),
          partition_success_(partition_success),
          all_dirs_(all_dirs),
          all_files_(all_files),
          dropped_(the_dropped_file_mapping),
          html_dir_(output_paths::current().html_directory()) {}

    void write() {
        is_valid_baseline_ = db::is_valid_inspection_id(old_inspection_id_);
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
                const check_info info = gen_check_info(f->file_rec, *f);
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
        files::stream s(page(title_bar_file_name));
        s.put_chars(html_output::page_start({}));
        format(s, title_bar_title);
        gen_link_to_style_sheet(s, "./");
        format(s, title_bar_body);
        if (c.race_conditions)
            format(s, race_conditions_button, attr(popup_for_race_conditions(html_output::race_index_file_name, id_)));
        if (c.gen_error_history && is_display_with_database())
            format(s, history_button, attr(popup_for_error_history(error_history_file_name, id_)));
        if (c.generate_class_list)
            format(s, module_list_button, attr(popup_for_class_list(class_list_file_name, id_)),
                   attr(languages::module_display_string()));
        if (c.gen_message_status)
            format(s, messages_button, attr(message_status::html::popup_for_status_overview(id_)));
        if (c.annotation_report) format(s, annotations_button, attr(annotation_report_file_name), attr(id_));
        format(s, help_button, attr(popup_for_online_help(help_file_name, id_)));
        format(s, title_bar_totals, image(checks_analyzed_, ','), image(checks_passed_, ','),
               percent(checks_passed_, checks_analyzed_));
        files::close(s);
    }

    // ------------------------------------------------------------ directory and source lists

    void write_dir_and_source_lists() {
        files::stream dir_list(page(dir_list_file_name));
        build_dir_list_file(dir_list, all_dirs_);
        files::close(dir_list);
        files::stream source_list(page(source_list_file_name));
        build_source_list_files(source_list, all_dirs_, all_files_, html_dir_, old_inspection_id_, dropped_);
        files::close(source_list);
    }

    // ------------------------------------------------------------ overview.html

    void write_overview() {
        files::stream s(page(overview_file_name));
        s.put_chars(html_output::page_start({}));
        format(s, overview_title);
        gen_link_to_style_sheet(s, "./");
        format(s, overview_body, id_);
        heading_for_overview_file(s);
        build_file_hot_spots_table(s);
        if (some_source_missing_) format(s, missing_source_note);
        put_auditra_version(s);
        format(s, page_end);
        files::close(s);
    }

    void heading_for_overview_file(out_stream& s) {
        const bool diffable = config::inspection().diffable_output;
        format(s, overview_heading, attr(db::the_handle().date_and_time_of_inspection(inspection_id_, diffable)),
               db::image(inspection_id_, diffable));
        if (is_display_with_database()) gen_key_for_old_new(s, old_inspection_id_);
        format(s, overview_heading_end);
    }

    // Some file with messages is dropped, or new and no rename.
    bool check_for_added_or_dropped_file_hot_spots() const {
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files_))
            if (mt::file_has_any_messages(f) &&
                (mt::is_dropped(f->is_dropped) || mt::file_is_truly_new_not_rename(f, old_inspection_id_, dropped_)))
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
        const bool with_database = is_display_with_database();
        std::sort(order.begin(), order.end(), [&](int i, int j) {
            const mt::error_counts_array& a = files[i]->error_counts;
            const mt::error_counts_array& b = files[j]->error_counts;
            for (severity sev : column_severities) {
                if (a[lineage_enum::ADDED][sev] != b[lineage_enum::ADDED][sev])
                    return a[lineage_enum::ADDED][sev] > b[lineage_enum::ADDED][sev];
                if (with_database && a[lineage_enum::UNCHANGED][sev] != b[lineage_enum::UNCHANGED][sev])
                    return a[lineage_enum::UNCHANGED][sev] > b[lineage_enum::UNCHANGED][sev];
            }
            return i < j;
        });
        return order;
    }

    void build_file_hot_spots_table(out_stream& s) {
        const bool display_column_for_added_dropped =
            is_display_with_database() && check_for_added_or_dropped_file_hot_spots();
        const auto files = mt::file_info_seqs::view(all_files_);
        mt::error_counts_array totals;
        bool table_opened = false;
        for (int i : sort_by_error_counts()) {
            const mt::file_info* f = files[i];
            if (mt::has_been_renamed(f->is_dropped)) continue;
            for (std::size_t l = 0; l < totals.counts.size(); ++l)
                for (severity sev : column_severities) totals.counts[l][sev] += f->error_counts.counts[l][sev];
            if (!mt::file_has_any_messages(f)) continue;
            if (!table_opened) {
                format(s, hot_spots_title);
                heading_for_file_hot_spots_table(s, display_column_for_added_dropped);
                table_opened = true;
            }
            display_file_error_counts(s, f, display_column_for_added_dropped);
        }
        if (!table_opened) {
            format(s, no_messages);
            return;
        }
        display_total_error_severity(s, totals, is_valid_baseline_, display_column_for_added_dropped);
        display_check_and_non_check_error_counts(
            s, total_check_error_count_, std::max(0, compute_total_error_count() - total_check_error_count_),
            display_column_for_added_dropped);
        format(s, hot_spots_end);
    }

    // The now count of every message of the inspection.
    int compute_total_error_count() const {
        int total = 0;
        for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs_))
            for (severity sev : column_severities) total += mt::calculate_now(dir->error_counts, sev);
        return total;
    }

    void heading_for_file_hot_spots_table(out_stream& s, bool display_column_for_added_dropped) {
        if (!is_display_with_database()) {
            format(s, hot_spots_table);
            error_header_no_database(s);
        } else {
            format(s, display_column_for_added_dropped ? hot_spots_table_with_lineage : hot_spots_table_with_database);
            error_header_database_exists(s, is_valid_baseline_);
        }
        format(s, row_end);
    }

    void display_file_error_counts(out_stream& s, const mt::file_info* f, bool display_column_for_added_dropped) {
        const std::string rel = nick_name_from_html_root(f->file_rec);
        const std::string href = rel + "-sum.html";
        std::string mark = " ";
        if (f->file_available == mt::availability_enum::NOT_AVAILABLE) {
            mark = "*";
            some_source_missing_ = true;
        }
        format(s, row_start);
        if (display_column_for_added_dropped) output_file_lineage(s, f);
        format(s, hot_spot_file, attr(href), html::allow_breaks_in_word(attr(rel + mark)), script_attr(href));
        display_error_counts(s, f->error_counts, is_valid_baseline_);
        format(s, row_end);
    }

    void output_file_lineage(out_stream& s, const mt::file_info* f) {
        switch (f->is_dropped) {
            case mt::dropped_enum::IN_CURRENT:
                format(s, mt::file_is_truly_new_not_rename(f, old_inspection_id_, dropped_) ? lineage_added
                                                                                            : lineage_unchanged);
                break;
            case mt::dropped_enum::IS_DROPPED:
                format(s, lineage_dropped);
                break;
            case mt::dropped_enum::HAS_BEEN_RENAMED:
                format(s, lineage_renamed);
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
        files::stream s(page(index_tabs_file_name));
        s.put_chars(html_output::page_start({}));
        format(s, index_tabs_head, overview_file_name);
        const std::string main_frame = html_output::main_frame_name();
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files_)) {
            if (mt::has_been_renamed(f->is_dropped)) continue;
            const std::string rel = nick_name_from_html_root(f->file_rec);
            const std::string nick = html_output::nick_name(f->file_name);
            const tab_file t{nick,
                             html_output::html_status_file_name(nick),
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
            format(s, overview_tabs, attr(t.summary_file_name), main_frame, script_attr(t.summary_file_name));
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.summary_file_name);
            handle_file_name(s, t);
            format(s, summary_tabs, overview_file_name, main_frame, script_attr(t.overview_anchor_name));
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.frameset_file_name);
            handle_file_name(s, t);
            format(s, source_tabs, overview_file_name, main_frame, script_attr(t.overview_anchor_name),
                   attr(t.summary_file_name), script_attr(t.summary_file_name));
        }
        format(s, index_tabs_end);
        files::close(s);
    }

    void open_tab_block(out_stream& s, std::string_view anchor) { format(s, tab_block_start, attr(anchor)); }

    void handle_file_name(out_stream& s, const tab_file& t) {
        const bool with_edit_icon = t.can_edit_file_messages && config::inspection().gen_message_status;
        const std::string_view name_cell =
            t.is_dropped_file       ? (with_edit_icon ? tab_name_dropped_with_edit_icon : tab_name_dropped)
            : t.no_source_available ? (with_edit_icon ? tab_name_source_unavailable_with_edit_icon
                                                      : tab_name_source_unavailable)
                                    : (with_edit_icon ? tab_name_with_edit_icon : tab_name);
        format(s, name_cell, attr(t.src_file_name));
        if (with_edit_icon)
            format(s, edit_icon,
                   attr(message_status::html::popup_for_message_status(t.package_dir, t.msg_status_file_name_no_dir,
                                                                       true, "#", "top", "not_set", "not_set")));
    }

    void handle_file_source_tab(out_stream& s, const tab_file& t, std::string_view main_frame) {
        if (!t.is_only_in_base)
            format(s, source_tab, attr(t.frameset_file_name), main_frame, script_attr(t.frameset_file_name));
        else
            format(s, source_tab_not_in_current);
    }

    // ------------------------------------------------------------ index.html

    void write_index() {
        files::stream s(page(toplevel_frameset_file_name));
        s.put_chars(html_output::page_start({}));
        format(s, index_head);
        if (config::inspection().gen_message_status) format(s, index_onload);
        format(s, index_title_bar_frame, id_, title_bar_file_name);
        if (config::is_partitioned_inspection())
            format(s, index_lists_partitioned, id_, dir_list_file_name, source_list_file_name,
                   html_output::part_list_frame_name(), part_list_file_name);
        else
            format(s, index_lists, id_, dir_list_file_name, source_list_file_name);
        format(s, index_main_frames, id_, index_tabs_file_name, html_output::main_frame_name(), overview_file_name);
        files::close(s);
    }

    // ------------------------------------------------------------ partitions_for_files.html

    void write_partition_list() {
        files::stream s(page(part_list_file_name));
        s.put_chars(html_output::page_start({}));
        format(s, partitions_head, id_);
        format(s, all_partitions_row, id_, dir_list_file_name, source_list_file_name);
        const int last = config::inspection().partition_number;
        for (int p = 1; p <= last; ++p) {
            const bool succeeded = std::size_t(p - 1) < partition_success_.size() && partition_success_[p - 1];
            if (p == last || succeeded)
                format(s, partition_row, id_, dirlist_html_part(p), sourcelist_html_part(p), image(p));
            else
                format(s, skipped_partition_row, image(p));
        }
        format(s, partitions_end);
        files::close(s);
    }

    const db::inspection_id_type inspection_id_;
    const db::inspection_id_type old_inspection_id_;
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
std::string sourcelist_html_part(int partition) { return "Part" + image(partition) + "_sourcelist.html"; }

void gen_html_overview_listings(utils::spellings::spelling /*which_database*/, db::inspection_id_type inspection_id,
                                db::inspection_id_type old_inspection_id, const std::vector<bool>& partition_success,
                                mt::dir_seq all_dirs, mt::file_info_seq all_files,
                                const mt::dropped_file_mapping* the_dropped_file_mapping) {
    if (mt::file_info_seqs::length(all_files) == 0) return;
    overview_pages pages(inspection_id, old_inspection_id, partition_success, all_dirs, all_files,
                         the_dropped_file_mapping);
    pages.write();
}

}  // namespace st::html_listings
