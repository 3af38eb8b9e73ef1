#include "st/message_status/html.hpp"

#include <algorithm>
#include <vector>

#include "db/xml/database.hpp"
#include "st/html_listings.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::message_status::html {

namespace {

using utils::image;
using utils::messages::format;
namespace files = utils::output::streams::files;
namespace text = utils::strings::html;
namespace mt = message_tables;
using be::be_messages::be_message_subkind;
using severity = be::be_messages::message_severity_level;

constexpr severity column_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

std::string script(std::string_view s) { return text::escape_script_string(s); }

}  // namespace

std::string popup_for_message_status(std::string_view dir_from_html, std::string_view file_name_no_dir, bool use_dir,
                                     std::string_view anchor, std::string_view top_window,
                                     std::string_view msg_lineage, std::string_view orig_prob) {
    return std::string(top_window) + ".msg_status_popup_or_give_focus('" + script(dir_from_html) + "', '" +
           script(file_name_no_dir) + "', " + (use_dir ? "true" : "false") + ", '" + script(anchor) +
           "', 'message_status_" + html_output::unique_window_id() + "', '" + script(msg_lineage) + "', '" +
           script(orig_prob) + "')";
}

std::string popup_for_status_overview(std::string_view window_id) {
    return "top.popup_or_give_focus('status_overview.html', 'status_overview_" + std::string(window_id) + "'," +
           image(600) + "," + image(800) + ")";
}

void gen_save_restore_buttons_with_enable(out_stream& s, std::string_view enable_method,
                                          std::string_view help_dir_from_root) {
    format(s,
           "      <FORM name=\"form_save\">%n        <INPUT onClick=\"opener.popup_save_menu(window)\" name=\"save\"%n"
           "          class=\"save_restore_btn\"%n          value=\"Save Message Status\" type=\"button\">%n"
           "      </FORM>%n    </TD>%n    <TD align=\"right\">%n      <FORM name=\"form_restore\">%n"
           "        <INPUT onClick=\"opener.popup_restore_status()\" name=\"restore\"%n"
           "        class=\"save_restore_btn\"%n        value=\"Restore Message Status\" type=\"button\">%n"
           "      </FORM>%n");
    format(s, "    </TD>%n  </TR>%n");
    format(s, "  <TR>%n    <TD colspan=\"2\"  align=\"right\">%n");
    format(s,
           "      <FORM name=\"form_vemro\">%n        <INPUT type=\"checkbox\" name=\"enable_save_restore\"  "
           "value=\"message_status_save_restore\" %n        onClick=\"opener.%1(this.checked)\"> enable "
           "save/restore (<B>prototype</B> -- %n",
           enable_method);
    format(s,
           "      <A HREF=\"javascript:void(0)\" onClick=\"opener.popup_or_give_focus_with_anchor('%2/UserGuide.html',"
           "'help_%1', 600, 600,'#SaveAndRestoreMessageStatus')\" >Help)</A>%n      </FORM>%n",
           html_output::unique_window_id(),
           text::escape_script_string_in_attribute(help_dir_from_root.empty() ? "." : help_dir_from_root));
}

void gen_ov_checkbox(out_stream& s, std::string_view name, std::string_view value) {
    format(s,
           "<INPUT type=\"checkbox\" name=\"%1\" value=\"%2\" %nonClick=\"opener.OV_Filter('%1', "
           "this.checked,this.value)\" CHECKED> <BR>%n",
           name, text::escape_html_meta_chars(value));
}

namespace {

// The category's text in the current language, and its id: the text with
// every blank replaced by "_".
std::string category_text(be_message_subkind chk) { return be::be_messages::readable_subkind(chk); }
std::string category_id(be_message_subkind chk) { return utils::strings::replace_char(category_text(chk), ' ', '_'); }

struct status_for_kind {
    const mt::file_info* file;
    be_message_subkind chk;
    be::be_messages::severity_array prob_count;
    std::string nick;       // the file's simple name
    std::string lower_nick;
    std::string page_path;  // the file's page path from the html folder
    std::string category;
};

struct category_status {
    be_message_subkind chk;
    be::be_messages::severity_array prob_count;
    std::string category;
};

// Greater HIGH, then MEDIUM, then LOW counts first; 0 when equal.
int compare_counts(const be::be_messages::severity_array& a, const be::be_messages::severity_array& b) {
    for (severity sev : column_levels)
        if (a[sev] != b[sev]) return a[sev] > b[sev] ? -1 : 1;
    return 0;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return utils::strings::to_lower(c); });
    return s;
}

bool before(const status_for_kind& a, const status_for_kind& b) {
    if (const int c = compare_counts(a.prob_count, b.prob_count); c != 0) return c < 0;
    if (a.lower_nick != b.lower_nick) return a.lower_nick < b.lower_nick;
    if (a.category != b.category) return a.category < b.category;
    // Files of one nick name in different packages, or differing in
    // letter case only, still come in one order.
    if (a.nick != b.nick) return a.nick < b.nick;
    return a.page_path < b.page_path;
}

bool before(const category_status& a, const category_status& b) {
    if (const int c = compare_counts(a.prob_count, b.prob_count); c != 0) return c < 0;
    return a.category < b.category;
}

bool is_warning_or_check(int pos) {
    return be::be_messages::is_warning_or_check(be::be_messages::subkind_from_pos(pos));
}

// One pass over the overview page: the fixed texts in page order.
class status_overview_page {
public:
    status_overview_page(mt::file_info_seq all_files)
        : all_files_(all_files),
          s_(output_paths::current().html_directory() + "/" +
             std::string(status_overview_file_name)) {}

    void write() {
        format(s_, html_output::page_start("<TITLE>Message Status Overview</TITLE>%n"));
        languages::set_current_language(languages::default_language());
        html_listings::gen_link_to_style_sheet(s_, "./");
        format(s_, "</HEAD>%n");
        format(s_, "<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"opener.status_overview_onload(window)\">%n");
        format(s_,
               "<TABLE WIDTH=\"100%%\" BORDER=\"0\"> %n  <TR>%n    <TD align=\"left\" rowspan=\"3\"><H2>Message Status "
               "Overview</H2></TD>%n  </TR>%n  <TR>%n");
        format(s_, "    <TD align=\"right\">%n");
        gen_save_restore_buttons_with_enable(s_, "OV_Update_For_Save_Restore", "./");
        build_status_overview_table();
        format(s_, "    </TD>%n  </TR>%n</TABLE>%n");
        format(s_, "<BR>%n");
        build_category_overview_table();
        gen_category_overview_table();
        format(s_, "<BR>%n");
        format(s_,
               "<FORM>%n  <INPUT ID=\"OV_stop_sort_button\" onClick=\"opener.OV_stop_sort('user')\" %n"
               "    name=\"OV_stop_sort\"%n     STYLE=\"visibility:hidden\"%n    value=\"Stop Sort\" "
               "type=\"button\">%n</FORM>%n");
        format(s_, "<TABLE ID=\"status_overview_table\" BORDER=\"1\">%n");
        format(s_, "<TR>%n");
        ov_column_header_for_sorting("Sort by File", "File");
        ov_column_header_for_sorting("Sort by Category", "Category");
        ov_probability_header_for_sorting("Sort by Probability", "Probability");
        ov_column_header_for_sorting("Sort by Not Yet Examined", "Not Yet Examined");
        format(s_, "</TR>%n");
        probability_header_row();
        gen_status_overview_table();
        languages::unset_current_language();
        format(s_, "</TABLE>%n</BODY></HTML>%n");
        files::close(s_);
    }

private:
    void build_status_overview_table() {
        for (const mt::file_info* file : mt::file_info_seqs::view(all_files_)) {
            if (!mt::file_has_now_messages(file)) continue;
            for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
                const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
                if (!is_warning_or_check(pos) || mt::check_now_count_for_file(chk, file) == 0) continue;
                const std::string nick = html_output::nick_name(file->file_name);
                status_for_kind row{file, chk, {}, nick, lower(nick),
                                    html_listings::nick_name_from_html_root(file->file_rec), category_text(chk)};
                for (severity sev : column_levels)
                    row.prob_count[sev] = file->file_error_summary[mt::lineage_enum::UNCHANGED][chk][sev] +
                                          file->file_error_summary[mt::lineage_enum::ADDED][chk][sev];
                file_rows_.push_back(std::move(row));
            }
        }
    }

    void build_category_overview_table() {
        mt::summary_counts_array summary;
        for (const mt::file_info* file : mt::file_info_seqs::view(all_files_))
            for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
                const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
                if (!is_warning_or_check(pos) || mt::check_count_for_file(chk, file) == 0) continue;
                for (mt::lineage_enum l : {mt::lineage_enum::UNCHANGED, mt::lineage_enum::ADDED, mt::lineage_enum::DROPPED})
                    for (severity sev : column_levels) summary[l][chk][sev] += file->file_error_summary[l][chk][sev];
            }
        for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
            const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
            if (!is_warning_or_check(pos)) continue;
            category_status row{chk, {}, category_text(chk)};
            for (severity sev : column_levels) row.prob_count[sev] = mt::calculate_now_for_chk(chk, sev, summary);
            if (mt::sum_severity_array(row.prob_count) > 0) category_rows_.push_back(std::move(row));
        }
        std::sort(category_rows_.begin(), category_rows_.end(),
                  [](const category_status& a, const category_status& b) { return before(a, b); });
    }

    void probability_header_row() {
        format(s_, "<TR>%n  <TH>Is A Bug</TD>%n  <TH>High</TH>%n  <TH>Medium</TH>%n  <TH>Low</TH>%n</TR>%n");
    }

    void gen_category_overview_table() {
        format(s_, "<FORM name=\"OV_filter\">%n");
        format(s_, "<TABLE ID=\"system_category_table\" WIDTH=\"90%%\" BORDER=\"1\">%n");
        format(s_, "  <TR>");
        format(s_, "    <TH rowspan=\"2\">Select</TH>%n");
        format(s_, "    <TH rowspan=\"2\">Message Category</TH>%n");
        format(s_, "    <TH colspan=\"4\">Probability</TH>%n");
        format(s_, "  <TH rowspan=\"2\">Not YetExamined</TH>%n");
        format(s_, "  </TR>");
        probability_header_row();
        for (const category_status& row : category_rows_) {
            const std::string id = text::escape_html_meta_chars(category_id(row.chk));
            format(s_, "  <TR>%n");
            format(s_, "    <TD>%n");
            gen_ov_checkbox(s_, "OV_message_category", row.category);
            format(s_, "    </TD>%n");
            format(s_, "    <TD align=\"center\">%1</TD>%n", text::escape_html_meta_chars(row.category));
            format(s_, "    <TD ID=\"%1_iab\" align=\"center\">0</TD>%n", id);
            for (severity sev : column_levels)
                format(s_, "    <TD ID=\"%2_%3\" align=\"center\">%1</TD>%n", image(row.prob_count[sev]), id,
                       level_letter(sev));
            format(s_, "    <TD ID=\"%1_nye\" align=\"center\">%2</TD>%n", id, image(mt::sum_severity_array(row.prob_count)));
            format(s_, "  </TR>");
        }
        format(s_, "</TABLE>%n</FORM>%n");
    }

    static std::string_view level_letter(severity sev) {
        return sev == severity::HIGH ? "H" : sev == severity::MEDIUM ? "M" : "L";
    }

    void ov_column_header_for_sorting(std::string_view title, std::string_view header) {
        format(s_,
               "  <TH rowspan=\"2\"><A HREF=\"javascript:void(0)\" title=\"%1\"  ID=\"sort_by_%2\"  onClick=\"return "
               "opener.OV_sortTable(this)\">%2</A></TH>%n",
               title, header);
    }
    void ov_probability_header_for_sorting(std::string_view title, std::string_view header) {
        format(s_,
               "  <TH colspan=\"4\"><A HREF=\"javascript:void(0)\" title=\"%1\"  ID=\"sort_by_%2\"  onClick=\"return "
               "opener.OV_sortTable(this)\">%2</A></TH>%n",
               title, header);
    }

    void gen_status_overview_table() {
        std::sort(file_rows_.begin(), file_rows_.end(),
                  [](const status_for_kind& a, const status_for_kind& b) { return before(a, b); });
        for (const status_for_kind& row : file_rows_) {
            const std::string key = text::escape_html_meta_chars(html_output::html_frameset_file_name(row.page_path));
            const std::string id = text::escape_html_meta_chars(category_id(row.chk));
            const std::string popup = popup_for_message_status(
                html_listings::dir_from_html_root(row.file->file_rec), row.nick + "-status.html", true, "#", "opener",
                "not_set", "not_set");
            format(s_, "  <TR>%n");
            format(s_,
                   "    <TD>%n      <FORM>%n        <INPUT TYPE=\"hidden\"%n         NAME=\"file_name\"%n         "
                   "VALUE=\"%1\"%n       </INPUT>%n     </FORM>%n     <A HREF=\"%3\" %n        title=\"%1\"%n        "
                   "TARGET=\"%4\"  %n       onClick=\"%5\">%n       %2%n     </A>%n   </TD>%n",
                   text::escape_html_meta_chars(row.page_path), text::escape_html_meta_chars(row.nick),
                   text::escape_html_meta_chars(html_output::html_status_file_name(row.page_path)),
                   "message_status_" + html_output::unique_window_id(), text::escape_html_meta_chars(popup));
            format(s_, "    <TD>%1</TD>%n", text::escape_html_meta_chars(row.category));
            format(s_, "    <TD ID=\"%2_%1_iab\" align=\"center\">0</TD>%n", id, key);
            format(s_,
                   "    <TD ID=\"%5_%1_H\" align=\"center\">%2</TD>%n    <TD ID=\"%5_%1_M\" align=\"center\">%3</TD>%n"
                   "    <TD ID=\"%5_%1_L\" align=\"center\">%4</TD>%n",
                   id, image(row.prob_count[severity::HIGH]), image(row.prob_count[severity::MEDIUM]),
                   image(row.prob_count[severity::LOW]), key);
            format(s_, "    <TD ID=\"%2_%1_nye\" align=\"center\">%3</TD>%n", id, key,
                   image(mt::sum_severity_array(row.prob_count)));
            format(s_, "  </TR>%n");
        }
    }

    mt::file_info_seq all_files_;
    files::stream s_;
    std::vector<status_for_kind> file_rows_;
    std::vector<category_status> category_rows_;
};

}  // namespace

void gen_html_message_status_overview(db::inspection_id_type /*inspection_id*/,
                                      db::inspection_id_type /*old_inspection_id*/, mt::dir_seq /*all_dirs*/,
                                      mt::file_info_seq all_files) {
    status_overview_page page(all_files);
    page.write();
}

}  // namespace st::message_status::html
