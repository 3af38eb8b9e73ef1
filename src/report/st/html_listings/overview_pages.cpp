#include "st/html_listings/overview_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/db_handle.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/dir_lists.hpp"
#include "st/html_listings/error_history_page.hpp"
#include "st/html_listings/fragments.hpp"
#include "st/html_listings/installation_files.hpp"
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

// The text of an input name in an attribute value or element text, and in
// a single-quoted script string inside an attribute.
std::string attr(std::string_view s) { return html::escape_html_meta_chars(s); }
std::string script_attr(std::string_view s) { return html::escape_script_string_in_attribute(s); }

// One call of the report's frame pages; the fixed texts of each page in
// page order.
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
        format(s, html_output::page_start("<TITLE>Quillmark Auditra</TITLE>%n"));
        gen_link_to_style_sheet(s, "./");
        format(s, "</HEAD><BODY BGCOLOR=\"#FFFFFF\" onLoad=\"top.titlebar_onload(window)\">%n");
        format(s,
               "<TABLE width=\"100%%\">%n  <TR>%n    <TD>%n      <TABLE width=\"100%%\">%n        <TR>%n"
               "          <TD align=\"left\"><FONT COLOR=\"#990000\" SIZE=\"5\" FACE=\"arial\">%n"
               "  <B><I>Quillmark Auditra<SUP><SMALL>TM</SMALL></SUP></I></B>  </FONT>%n          </TD>%n"
               "        </TR>%n        <TR>%n");
        format(s, "             <TD><FORM>%n");
        format(s,
               "                <INPUT TYPE=\"button\"%n                  class=\"nav_btn\"%n"
               "                  TITLE=\"go back\"%n                  onClick=\"top.go_back()\"%n"
               "                  VALUE=\"<<\"%n                  NAME=\"back_button\">%n");
        format(s,
               "                <INPUT TYPE=\"button\"%n                  class=\"nav_btn\"%n"
               "                  TITLE=\"go forward\"%n                  onClick=\"top.go_forward()\"%n"
               "                  VALUE=\">>\"%n                  NAME=\"forward_button\">%n");
        if (c.race_conditions)
            format(s, "            <INPUT TYPE=\"button\"%n              onClick=\"%1\"%n              VALUE=\"Race Conditions\">%n",
                   attr(popup_for_race_conditions(html_output::race_index_file_name, id_)));
        if (c.gen_error_history && is_display_with_database())
            format(s, "            <INPUT TYPE=\"button\"%n              onClick=\"%1\"%n              VALUE=\"History\">%n",
                   attr(popup_for_error_history(error_history_file_name, id_)));
        if (c.generate_class_list)
            format(s, "            <INPUT TYPE=\"button\"%n              onClick=\"%1\"%n              VALUE=\"%2\">%n",
                   attr(popup_for_class_list(class_list_file_name, id_)), attr(languages::module_display_string() + " List"));
        if (c.gen_message_status)
            format(s, "<INPUT TYPE=\"button\"%nonClick=\"%1\"%nVALUE=\"Messages\">%n",
                   attr(message_status::html::popup_for_status_overview(id_)));
        if (c.annotation_report)
            format(s, "            <INPUT TYPE=\"button\"%n              onClick=\"%1\"%n              VALUE=\"Annotations\">%n",
                   attr("top.popup_or_give_focus('annotations-overview.html', 'annotations_" + id_ + "'," + image(700) +
                        "," + image(650) + ")"));
        format(s, "            <INPUT TYPE=\"button\"%n             onClick=\"%1\"%n             VALUE=\"Help\">%n",
               attr(popup_for_online_help(help_file_name, id_)));
        format(s,
               "          </FORM></TD>%n        </TR>%n      </TABLE>%n    </TD>%n    <TD>%n      <TABLE BORDER=\"0\">%n"
               "        <TR>%n          <TD>%n            <TABLE BORDER=\"0\">%n              <TR>%n"
               "                <TH align=\"left\">Total Checks Analyzed</TH><TD align=\"center\">%1</TD>%n"
               "              </TR>%n              <TR>%n"
               "                <TH align=\"left\">Total Checks Passed</TH><TD align=\"center\">%2</TD>%n"
               "              </TR>%n              <TR>%n                <TH align=\"left\">Percentage Passed</TH>%n"
               "                <TD align=\"center\">%3</TD>%n              </TR>%n            </TABLE>%n"
               "          </TD>%n          <TD><img src=\"%4\"></TD>%n        </TR>%n      </TABLE>%n    </TD>%n",
               image(checks_analyzed_, ','), image(checks_passed_, ','), percent(checks_passed_, checks_analyzed_),
               "seal.gif");
        format(s, "  </TR>%n</TABLE>%n</BODY></HTML>%n");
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
        format(s, html_output::page_start("<TITLE>Inspection Overview</TITLE>%n"));
        gen_link_to_style_sheet(s, "./");
        format(s, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"top.overview_onload(window, '%1');\">%n", id_);
        heading_for_overview_file(s);
        build_file_hot_spots_table(s);
        if (some_source_missing_) format(s, "<P>*  Missing source file.%n</P>");
        put_auditra_version(s);
        format(s, "</BODY></HTML>%n");
        files::close(s);
    }

    void heading_for_overview_file(out_stream& s) {
        const bool diffable = config::inspection().diffable_output;
        format(s,
               "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n  <TR>%n    <TH align=\"left\"><H2>Inspection Overview</H2></TH></TR><TR>%n"
               "<TD align=\"left\">%n<FONT SIZE=\"-1\"><B>current inspection  = </B> %1 (id #%2)</FONT></TD>%n",
               attr(db::the_handle().date_and_time_of_inspection(inspection_id_, diffable)),
               db::image(inspection_id_, diffable));
        if (is_display_with_database()) gen_key_for_old_new(s, old_inspection_id_);
        format(s, "  </TR>%n</TABLE>%n");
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
                format(s,
                       "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR>%n<TD align=\"center\"><H3>Hot Spots -- Files with "
                       "higher-probability messages listed first</H3></TD>%n</TR>%n</TABLE>%n");
                heading_for_file_hot_spots_table(s, display_column_for_added_dropped);
                table_opened = true;
            }
            display_file_error_counts(s, f, display_column_for_added_dropped);
        }
        if (!table_opened) {
            format(s, "<BR><BR><BR>%n<CENTER><H2>No inspection messages were generated</H2></CENTER>%n");
            return;
        }
        display_total_error_severity(s, totals, is_valid_baseline_, display_column_for_added_dropped);
        display_check_and_non_check_error_counts(
            s, total_check_error_count_, std::max(0, compute_total_error_count() - total_check_error_count_),
            display_column_for_added_dropped);
        format(s, "</TABLE>%n<BR><BR><BR>");
    }

    // The now count of every message of the inspection.
    int compute_total_error_count() const {
        int total = 0;
        for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs_))
            for (severity sev : column_severities) total += mt::calculate_now(dir->error_counts, sev);
        return total;
    }

    void heading_for_file_hot_spots_table(out_stream& s, bool display_column_for_added_dropped) {
        format(s, "<TABLE WIDTH=\"90%%\" BORDER=\"%1\">%n", "6");
        if (!is_display_with_database()) {
            format(s, "<TR>%n<TH>File</TH>%n");
            error_header_no_database(s);
        } else {
            if (display_column_for_added_dropped)
                format(s,
                       "<TR>%n<TH title=\"dropped/added since base inspection\" rowspan=\"2\">-/+</TH>%n"
                       "<TH rowspan=\"2\">File</TH>%n");
            else
                format(s, "<TR>%n<TH rowspan=\"2\">File</TH>%n");
            error_header_database_exists(s, is_valid_baseline_);
        }
        format(s, "</TR>%n");
    }

    void display_file_error_counts(out_stream& s, const mt::file_info* f, bool display_column_for_added_dropped) {
        const std::string rel = nick_name_from_html_root(f->file_rec);
        const std::string href = rel + "-sum.html";
        std::string mark = " ";
        if (f->file_available == mt::availability_enum::NOT_AVAILABLE) {
            mark = "*";
            some_source_missing_ = true;
        }
        format(s, "<TR>%n");
        if (display_column_for_added_dropped) output_file_lineage(s, f);
        format(s, "<TD><A HREF=\"%1\" onClick=\"top.set_index_tabs_anchor('%3')\" >%2</A></TD>%n", attr(href),
               html::allow_breaks_in_word(attr(rel + mark)), script_attr(href));
        display_error_counts(s, f->error_counts, is_valid_baseline_);
        format(s, "</TR>%n");
    }

    void output_file_lineage(out_stream& s, const mt::file_info* f) {
        format(s, "<TD class=\"delta\">");
        switch (f->is_dropped) {
            case mt::dropped_enum::IN_CURRENT:
                if (mt::file_is_truly_new_not_rename(f, old_inspection_id_, dropped_))
                    format(s, "&nbsp;+&nbsp;");
                else
                    format(s, "&nbsp;");
                break;
            case mt::dropped_enum::IS_DROPPED:
                format(s, "&nbsp;-&nbsp;");
                break;
            case mt::dropped_enum::HAS_BEEN_RENAMED:
                format(s, "???");
                break;
        }
        format(s, "</TD>%n");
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
        format(s, html_output::page_start("<TITLE>Index Tabs</TITLE>%n"));
        format(s, "</HEAD>%n");
        format(s,
               "<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"top.index_tabs_onload(window);\">%n<A NAME=\"%1\"></A>%n"
               "<TABLE WIDTH=\"95%%\" BORDER=\"1\">%n  <TR VALIGN=\"top\" ALIGN=\"center\">%n    <TD></TD>%n"
               "  <TD colspan=\"2\" BGCOLOR=\"#F0F8FF\">No File Chosen    </TD>%n  </TR>%n"
               "  <TR VALIGN=\"top\" ALIGN=\"center\">%n    <TD WIDTH=\"33%%\" BGCOLOR=\"silver\">Inspection Overview    </TD>%n"
               "    <TD WIDTH=\"33%%\" BGCOLOR=\"#F0F8FF\">File Summary    </TD>%n"
               "    <TD WIDTH=\"33%%\" BGCOLOR=\"#F0F8FF\">File Source    </TD>%n  </TR>%n</TABLE>%n<BR><BR>%n",
               overview_file_name);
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
            format(s,
                   "  </TR>%n  <TR VALIGN=\"top\" ALIGN=\"center\">%n    <TD WIDTH=\"33%%\" BGCOLOR=\"silver\">%n"
                   "      Inspection Overview%n    </TD>%n    <TD WIDTH=\"33%%\">%n      <A HREF=\"%1\" TARGET=\"%2\" onClick=%n"
                   "         \"top.click_on_index_tab(window,'%3')\">         File Summary</A>%n    </TD>%n",
                   attr(t.summary_file_name), main_frame, script_attr(t.summary_file_name));
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.summary_file_name);
            handle_file_name(s, t);
            format(s,
                   "  </TR>%n  <TR VALIGN=\"top\" ALIGN=\"center\">%n    <TD WIDTH=\"33%%\">%n      <A HREF=\"%1\" TARGET=\"%3\" onClick=%n"
                   "       \"top.click_on_index_tab(window,'%2')\">Inspection Overview</A>%n    </TD>%n"
                   "    <TD WIDTH=\"33%%\" BGCOLOR=\"silver\">%nFile Summary%n    </TD>%n",
                   overview_file_name, script_attr(t.overview_anchor_name), main_frame);
            handle_file_source_tab(s, t, main_frame);

            open_tab_block(s, t.frameset_file_name);
            handle_file_name(s, t);
            format(s,
                   "  </TR>%n  <TR VALIGN=\"top\" ALIGN=\"center\">%n    <TD WIDTH=\"33%%\">%n      <A HREF=\"%1\" TARGET=\"%4\" onClick=%n"
                   "        \"top.click_on_index_tab(window,'%2')\">Inspection Overview</A>%n    </TD>%n"
                   "    <TD WIDTH=\"33%%\">%n      <A HREF=\"%3\" TARGET=\"%4\" onClick=%n"
                   "        \"top.click_on_index_tab(window,'%5')\">File Summary</A>%n    </TD>%n",
                   overview_file_name, script_attr(t.overview_anchor_name), attr(t.summary_file_name), main_frame,
                   script_attr(t.summary_file_name));
            format(s,
                   "    <TD WIDTH=\"33%%\" BGCOLOR=\"silver\">%nFile Source%n    </TD>%n  </TR>%n</TABLE>%n<BR><BR>%n");
        }
        format(s, "</BODY>%n</HTML>%n");
        files::close(s);
    }

    void open_tab_block(out_stream& s, std::string_view anchor) {
        format(s, "<A NAME=\"%1\"></A>%n<TABLE WIDTH=\"95%%\" BORDER=\"1\">%n  <TR VALIGN=\"top\" ALIGN=\"center\">%n",
               attr(anchor));
    }

    static std::string_view index_tab_dropped_html_string() { return "<FONT SIZE=\"-1\"><B> (dropped)</B></FONT>"; }

    void handle_file_name(out_stream& s, const tab_file& t) {
        if (t.can_edit_file_messages && config::inspection().gen_message_status) {
            index_tabs_file_name_with_editicon(s, t);
        } else if (t.is_dropped_file) {
            format(s, "    <TD colspan=\"3\">%1 %2</TD>%n", attr(t.src_file_name), index_tab_dropped_html_string());
        } else if (t.no_source_available) {
            format(s, "    <TD colspan=\"3\">%1 :<B> Source Unavailable</B></TD>%n", attr(t.src_file_name));
        } else {
            format(s, "    <TD></TD>%n    <TD colspan=\"2\">%1</TD>%n", attr(t.src_file_name));
        }
    }

    void index_tabs_file_name_with_editicon(out_stream& s, const tab_file& t) {
        if (!t.is_dropped_file && !t.no_source_available)
            format(s, "    <TD></TD>%n    <TD colspan=\"2\">%n");
        else
            format(s, "    <TD colspan=\"3\">%n");
        format(s, "      <TABLE BORDER=\"0\">%n        <TR>%n");
        if (t.is_dropped_file)
            format(s, "    <TD>%1 %2</TD>%n", attr(t.src_file_name), index_tab_dropped_html_string());
        else if (t.no_source_available)
            format(s, "    <TD>%1 :<B> Source Unavailable</B></TD>%n", attr(t.src_file_name));
        else
            format(s, "          <TD>%1</TD>%n", attr(t.src_file_name));
        format(s,
               "          <TD>%n            <img src=\"%1\"%n            title=\"%2\"%n            onClick=\"%3\">%n"
               "          </TD>%n        </TR>%n      </TABLE>%n    </TD>%n",
               "editicon.gif", top_level_editicon_title,
               attr(message_status::html::popup_for_message_status(t.package_dir, t.msg_status_file_name_no_dir, true,
                                                                   "#", "top", "not_set", "not_set")));
    }

    void handle_file_source_tab(out_stream& s, const tab_file& t, std::string_view main_frame) {
        format(s, "    <TD WIDTH=\"33%%\">%n");
        if (!t.is_only_in_base)
            format(s,
                   "      <A HREF=\"%1\" TARGET=\"%2\" onClick=%n       \"top.click_on_index_tab(window,'%3')\">File Source</A>%n",
                   attr(t.frameset_file_name), main_frame, script_attr(t.frameset_file_name));
        else
            format(s, "<FONT color=\"%1\">File Source</FONT>", "gray");
        format(s, "    </TD>%n  </TR>%n</TABLE>%n<BR><BR>%n");
    }

    // ------------------------------------------------------------ index.html

    void write_index() {
        files::stream s(page(toplevel_frameset_file_name));
        format(s, html_output::page_start("<TITLE>Quillmark Auditra</TITLE>%n"));
        format(s, "<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"%1\"></SCRIPT>%n", "index.js");
        format(s, "</HEAD>%n<FRAMESET ROWS=\"95,*\" ");
        if (config::inspection().gen_message_status) format(s, "onLoad=\"index_onload()\" ");
        format(s, ">%n<FRAME NAME=\"%1\" SRC=\"%2\" SCROLLING=\"AUTO\">%n", "title_bar_" + id_, title_bar_file_name);
        if (config::is_partitioned_inspection()) {
            format(s,
                   "<FRAMESET COLS=\"25%%,75%%\">%n<FRAMESET ROWS=\"25%%,25%%,50%%\">%n<FRAME NAME=\"%2\" SRC=\"%1\">%n",
                   part_list_file_name, html_output::part_list_frame_name());
            format(s, "<FRAME NAME=\"%2\" SRC=\"%1\">%n<FRAME NAME=\"%4\" SRC=\"%3\">%n</FRAMESET>%n", dir_list_file_name,
                   "dir_list_" + id_, source_list_file_name, "source_list_" + id_);
        } else {
            format(s,
                   "<FRAMESET COLS=\"25%%,75%%\">%n<FRAMESET ROWS=\"30%%,70%%\">%n<FRAME NAME=\"%2\" SRC=\"%1\">%n"
                   "<FRAME NAME=\"%4\" SRC=\"%3\">%n</FRAMESET>%n",
                   dir_list_file_name, "dir_list_" + id_, source_list_file_name, "source_list_" + id_);
        }
        format(s,
               "<FRAMESET ROWS=\"60,*\">%n<FRAME NAME=\"%4\" SRC=\"%1\" SCROLLING=\"no\" NORESIZE FRAMEBORDER=\"0\">%n"
               "<FRAME NAME=\"%2\" SRC=\"%3\" FRAMEBORDER=\"0\">%n</FRAMESET>%n</FRAMESET>%n</FRAMESET>%n</HTML>%n",
               index_tabs_file_name, html_output::main_frame_name(), overview_file_name, "index_tabs_" + id_);
        files::close(s);
    }

    // ------------------------------------------------------------ partitions_for_files.html

    void write_partition_list() {
        files::stream s(page(part_list_file_name));
        format(s, html_output::page_start("<TITLE>Partitions</TITLE>%n"));
        format(s,
               "<SCRIPT TYPE=\"text/javascript\">%n  function partition_list_onload()%n  {%n"
               "    top.highlight_window_element(window, \"%1\");%n  }%n//-->%n</SCRIPT>%n",
               "E0");
        format(s,
               "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function part_srclist_click(srclist, which_elem)%n  {%n"
               "    top.%1.location.href = srclist;%n    top.highlight_window_element(window, which_elem);%n  }%n"
               "//-->%n</SCRIPT>%n",
               "source_list_" + id_);
        format(s, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"partition_list_onload();\">%n");
        format(s, "<H3>Partitions</H3>%n<TABLE BORDER=\"0\">%n");
        format(s,
               "%n<TR><TD><A ID=\"ID_E%1\" HREF=\"%2\" TARGET=\"%3\" onClick=\"part_srclist_click('%4', 'E%1')\">All "
               "Partitions</A></TD></TR>",
               "0", dir_list_file_name, "dir_list_" + id_, source_list_file_name);
        const int last = config::inspection().partition_number;
        for (int p = 1; p <= last; ++p) {
            const bool succeeded = std::size_t(p - 1) < partition_success_.size() && partition_success_[p - 1];
            if (p == last || succeeded)
                format(s,
                       "%n<TR><TD><A ID=\"ID_E%1\" HREF=\"%2\" TARGET=\"%3\" onClick=\"part_srclist_click('%4', "
                       "'E%1')\">Partition %1</A></TD></TR>",
                       image(p), dirlist_html_part(p), "dir_list_" + id_, sourcelist_html_part(p));
            else
                format(s, "%n<TR><TD>Partition %1 (skipped)</TD></TR>", image(p));
        }
        format(s, "%n</TABLE></BODY></HTML>%n");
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
