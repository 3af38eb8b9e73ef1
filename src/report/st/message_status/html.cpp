#include "st/message_status/html.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/languages.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/files.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::message_status::html {

namespace {

using utils::image;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using namespace ps::writing;
namespace html = utils::strings::html;
namespace mt = message_tables;
using be::be_messages::be_message_subkind;
using severity = be::be_messages::message_severity_level;

constexpr severity column_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

std::string script(std::string_view s) { return html::escape_script_string(s); }

}  // namespace

std::string popup_for_message_status(std::string_view dir_from_html,
                                     std::string_view file_name_no_dir, bool use_dir,
                                     std::string_view anchor, std::string_view top_window,
                                     std::string_view msg_lineage, std::string_view orig_prob,
                                     std::string_view window_id) {
    return std::string(top_window) + ".msg_status_popup_or_give_focus('" +
           script(html::escape_url_path(dir_from_html)) + "', '" +
           script(html::escape_url_path(file_name_no_dir)) + "', " + (use_dir ? "true" : "false") +
           ", '" + script(anchor) + "', 'message_status_" + std::string(window_id) + "', '" +
           script(msg_lineage) + "', '" + script(orig_prob) + "')";
}

std::string popup_for_status_overview(std::string_view window_id) {
    return "top.popup_or_give_focus('status_overview.html', 'status_overview_" +
           std::string(window_id) + "'," + image(600) + "," + image(800) + ")";
}

namespace {

// ------------------------------------------------- save and restore buttons
// Some lines end in a blank, as the pages have always been written.

// The buttons and the check box that enables them: the report window's
// method the box calls, the window id and the help folder of the link.
constexpr page_template<attribute, script_in_attribute, script_in_attribute> save_restore_buttons =
    R"html(      <FORM name="form_save">
        <INPUT onClick="opener.popup_save_menu(window)" name="save"
          class="save_restore_btn"
          value="Save Message Status" type="button">
      </FORM>
    </TD>
    <TD align="right">
      <FORM name="form_restore">
        <INPUT onClick="opener.popup_restore_status()" name="restore"
        class="save_restore_btn"
        value="Restore Message Status" type="button">
      </FORM>
    </TD>
  </TR>
  <TR>
    <TD colspan="2"  align="right">
      <FORM name="form_vemro">
        <INPUT type="checkbox" name="enable_save_restore"  value="message_status_save_restore" 
        onClick="opener.%1(this.checked)"> enable save/restore (<B>prototype</B> -- 
      <A HREF="javascript:void(0)" onClick="opener.popup_or_give_focus_with_anchor('%3/UserGuide.html','help_%2', 600, 600,'#SaveAndRestoreMessageStatus')" >Help)</A>
      </FORM>
)html";

// A check box of the overview's category filter: its name as an attribute
// and as a script string, its value.
constexpr page_template<attribute, attribute, script_in_attribute> overview_box =
    R"html(<INPUT type="checkbox" name="%1" value="%2" 
onClick="opener.OV_Filter('%3', this.checked,this.value)" CHECKED> <BR>
)html";

}  // namespace

void gen_save_restore_buttons_with_enable(ps::stream& s, std::string_view enable_method,
                                          std::string_view window_id,
                                          std::string_view help_dir_from_root) {
    s.put(save_restore_buttons, enable_method, window_id,
          help_dir_from_root.empty() ? "." : help_dir_from_root);
}

void gen_ov_checkbox(ps::stream& s, std::string_view name, std::string_view value) {
    s.put(overview_box, name, value, name);
}

namespace {

// The category's text in the current language, and its id: the text with
// every blank replaced by "_".
std::string category_text(be_message_subkind chk) { return be::be_messages::readable_subkind(chk); }
std::string category_id(be_message_subkind chk) {
    return utils::strings::replace_char(category_text(chk), ' ', '_');
}

// The texts of a file that its overview rows are sorted and written by,
// made once for all its rows.
struct file_keys {
    const mt::file_info* file;
    std::string nick;  // the file's simple name
    std::string lower_nick;
    std::string page_path;  // the file's page path from the html folder
};

// One overview row: a file (its index among the keys) and a category.  The
// rows of all files are held until they are sorted, so they stay small.
struct status_for_kind {
    std::size_t file;
    be_message_subkind chk;
    be::be_messages::severity_array prob_count;
};

struct category_status {
    be_message_subkind chk;
    be::be_messages::severity_array prob_count;
    std::string category;
};

// Greater HIGH, then MEDIUM, then LOW counts first; 0 when equal.
int compare_counts(const be::be_messages::severity_array& a,
                   const be::be_messages::severity_array& b) {
    for (severity sev : column_levels)
        if (a[sev] != b[sev]) return a[sev] > b[sev] ? -1 : 1;
    return 0;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return utils::strings::to_lower(c); });
    return s;
}

// The texts of the categories, by kind, in the language current when they
// were taken, and their ids.
struct category_texts {
    std::array<std::string, be::be_messages::subkind_count> text;
    std::array<std::string, be::be_messages::subkind_count> id;

    const std::string& text_of(be_message_subkind chk) const {
        return text[static_cast<std::size_t>(chk)];
    }
    const std::string& id_of(be_message_subkind chk) const {
        return id[static_cast<std::size_t>(chk)];
    }
};

bool before(const status_for_kind& a, const status_for_kind& b, const std::vector<file_keys>& files,
            const category_texts& categories) {
    if (const int c = compare_counts(a.prob_count, b.prob_count); c != 0) return c < 0;
    const file_keys& fa = files[a.file];
    const file_keys& fb = files[b.file];
    if (fa.lower_nick != fb.lower_nick) return fa.lower_nick < fb.lower_nick;
    const std::string& ca = categories.text_of(a.chk);
    const std::string& cb = categories.text_of(b.chk);
    if (ca != cb) return ca < cb;
    // Files of one nick name in different packages, or differing in
    // letter case only, still come in one order.
    if (fa.nick != fb.nick) return fa.nick < fb.nick;
    return fa.page_path < fb.page_path;
}

bool before(const category_status& a, const category_status& b) {
    if (const int c = compare_counts(a.prob_count, b.prob_count); c != 0) return c < 0;
    return a.category < b.category;
}

bool is_warning_or_check(int pos) {
    return be::be_messages::is_warning_or_check(be::be_messages::subkind_from_pos(pos));
}

// ----------------------------------------------------------- overview page
// Some lines end in a blank, as the page has always been written.

constexpr section overview_title = R"html(<TITLE>Message Status Overview</TITLE>
)html";

// After the style-sheet link: the heading up to the save and restore
// buttons.
constexpr section overview_heading = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="opener.status_overview_onload(window)">
<TABLE WIDTH="100%" BORDER="0"> 
  <TR>
    <TD align="left" rowspan="3"><H2>Message Status Overview</H2></TD>
  </TR>
  <TR>
    <TD align="right">
)html";

// The end of the heading and the header of the category table.
constexpr section category_table_start = R"html(    </TD>
  </TR>
</TABLE>
<BR>
<FORM name="OV_filter">
<TABLE ID="system_category_table" WIDTH="90%" BORDER="1">
  <TR>    <TH rowspan="2">Select</TH>
    <TH rowspan="2">Message Category</TH>
    <TH colspan="4">Probability</TH>
  <TH rowspan="2">Not YetExamined</TH>
  </TR>)html";

// The second header row of both tables.
constexpr section probability_header_row = R"html(<TR>
  <TH>Is A Bug</TD>
  <TH>High</TH>
  <TH>Medium</TH>
  <TH>Low</TH>
</TR>
)html";

// A category row: its filter box stands in the first cell.
constexpr section category_row_start = R"html(  <TR>
    <TD>
)html";

// The category's text and its counts, whose cells the report window finds
// by the category's id: the text, the id, HIGH, MEDIUM, LOW and all.
constexpr page_template<html_text, attribute, number, number, number, number> category_row_end =
    R"html(    </TD>
    <TD align="center">%1</TD>
    <TD ID="%2_iab" align="center">0</TD>
    <TD ID="%2_H" align="center">%3</TD>
    <TD ID="%2_M" align="center">%4</TD>
    <TD ID="%2_L" align="center">%5</TD>
    <TD ID="%2_nye" align="center">%6</TD>
  </TR>)html";

// The end of the category table and the header of the file table.
constexpr section file_table_start = R"html(</TABLE>
</FORM>
<BR>
<FORM>
  <INPUT ID="OV_stop_sort_button" onClick="opener.OV_stop_sort('user')" 
    name="OV_stop_sort"
     STYLE="visibility:hidden"
    value="Stop Sort" type="button">
</FORM>
<TABLE ID="status_overview_table" BORDER="1">
<TR>
  <TH rowspan="2"><A HREF="javascript:void(0)" title="Sort by File"  ID="sort_by_File"  onClick="return opener.OV_sortTable(this)">File</A></TH>
  <TH rowspan="2"><A HREF="javascript:void(0)" title="Sort by Category"  ID="sort_by_Category"  onClick="return opener.OV_sortTable(this)">Category</A></TH>
  <TH colspan="4"><A HREF="javascript:void(0)" title="Sort by Probability"  ID="sort_by_Probability"  onClick="return opener.OV_sortTable(this)">Probability</A></TH>
  <TH rowspan="2"><A HREF="javascript:void(0)" title="Sort by Not Yet Examined"  ID="sort_by_Not Yet Examined"  onClick="return opener.OV_sortTable(this)">Not Yet Examined</A></TH>
</TR>
)html";

// A file row's first cell, up to its link: the file's page path, kept for
// the sort (fragments::file_link_cell_rest ends the cell).
constexpr page_template<attribute> file_cell_opening = R"html(  <TR>
    <TD>
      <FORM>
        <INPUT TYPE="hidden"
         NAME="file_name"
         VALUE="%1"
       </INPUT>
     </FORM>
)html";

// The rest of a file row: the category's text and the counts, whose cells
// the report window finds by the category's id and the file's frameset
// path: the text, the id, the path, HIGH, MEDIUM, LOW and all.
constexpr page_template<html_text, attribute, attribute, number, number, number, number>
    file_counts = R"html(    <TD>%1</TD>
    <TD ID="%3_%2_iab" align="center">0</TD>
    <TD ID="%3_%2_H" align="center">%4</TD>
    <TD ID="%3_%2_M" align="center">%5</TD>
    <TD ID="%3_%2_L" align="center">%6</TD>
    <TD ID="%3_%2_nye" align="center">%7</TD>
  </TR>
)html";

constexpr section overview_end = R"html(</TABLE>
</BODY></HTML>
)html";

// One pass over the overview page: the fixed texts in page order.
class status_overview_page {
public:
    status_overview_page(const run_context& run, mt::file_info_seq all_files)
        : run_(run),
          all_files_(all_files),
          window_id_(run.settings().window_id),
          file_(run.paths().html_directory() + "/" + std::string(status_overview_file_name),
                run.pages_not_written()) {}

    void write() {
        s_.put(ps::page_opening);
        s_.put(overview_title);
        languages::set_current_language(languages::default_language());
        html_output::fragments::gen_link_to_style_sheet(s_, "./");
        s_.put(overview_heading);
        gen_save_restore_buttons_with_enable(s_, "OV_Update_For_Save_Restore", window_id_, "./");
        take_category_texts();
        build_status_overview_table();
        build_category_overview_table();
        s_.put(category_table_start);
        s_.put(probability_header_row);
        for (const category_status& row : category_rows_) {
            s_.put(category_row_start);
            gen_ov_checkbox(s_, "OV_message_category", row.category);
            s_.put(category_row_end, row.category, category_id(row.chk),
                   row.prob_count[severity::HIGH], row.prob_count[severity::MEDIUM],
                   row.prob_count[severity::LOW], mt::sum_severity_array(row.prob_count));
        }
        s_.put(file_table_start);
        s_.put(probability_header_row);
        gen_status_overview_table();
        languages::unset_current_language();
        s_.put(overview_end);
        files::close(file_);
    }

private:
    void take_category_texts() {
        for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
            if (!is_warning_or_check(pos)) continue;
            const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
            categories_.text[static_cast<std::size_t>(chk)] = category_text(chk);
            categories_.id[static_cast<std::size_t>(chk)] = category_id(chk);
        }
    }

    void build_status_overview_table() {
        for (const mt::file_info* file : mt::file_info_seqs::view(all_files_)) {
            if (!mt::file_has_now_messages(file)) continue;
            bool keys_made = false;
            for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
                const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
                if (!is_warning_or_check(pos) || mt::check_now_count_for_file(chk, file) == 0)
                    continue;
                if (!keys_made) {
                    std::string nick = page_names::reader_name(run_, db::text(file->file_name));
                    std::string lower_nick = lower(nick);
                    file_keys_.push_back(file_keys{file, std::move(nick), std::move(lower_nick),
                                                   page_names::page_path(run_, file->file_rec)});
                    keys_made = true;
                }
                status_for_kind row{file_keys_.size() - 1, chk, {}};
                for (severity sev : column_levels)
                    row.prob_count[sev] =
                        file->file_error_summary[mt::lineage_enum::UNCHANGED][chk][sev] +
                        file->file_error_summary[mt::lineage_enum::ADDED][chk][sev];
                file_rows_.push_back(row);
            }
        }
    }

    void build_category_overview_table() {
        mt::summary_counts_array summary;
        for (const mt::file_info* file : mt::file_info_seqs::view(all_files_))
            for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
                const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
                if (!is_warning_or_check(pos) || mt::check_count_for_file(chk, file) == 0) continue;
                for (mt::lineage_enum l : {mt::lineage_enum::UNCHANGED, mt::lineage_enum::ADDED,
                                           mt::lineage_enum::DROPPED})
                    for (severity sev : column_levels)
                        summary[l][chk][sev] += file->file_error_summary[l][chk][sev];
            }
        for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
            const be_message_subkind chk = be::be_messages::subkind_from_pos(pos);
            if (!is_warning_or_check(pos)) continue;
            category_status row{chk, {}, category_text(chk)};
            for (severity sev : column_levels)
                row.prob_count[sev] = mt::calculate_now_for_chk(chk, sev, summary);
            if (mt::sum_severity_array(row.prob_count) > 0)
                category_rows_.push_back(std::move(row));
        }
        std::sort(category_rows_.begin(), category_rows_.end(),
                  [](const category_status& a, const category_status& b) { return before(a, b); });
    }

    void gen_status_overview_table() {
        std::sort(file_rows_.begin(), file_rows_.end(),
                  [this](const status_for_kind& a, const status_for_kind& b) {
                      return before(a, b, file_keys_, categories_);
                  });
        // A file's cells and a category's are the same in each of their
        // rows: escaped once, on first use.
        struct file_cells {
            attribute page_path;
            html_text nick;
            attribute status_link;
            attribute popup;
            attribute frameset;
        };
        struct category_cells {
            html_text text;
            attribute id;
        };
        std::vector<std::optional<file_cells>> files(file_keys_.size());
        std::array<std::optional<category_cells>, be::be_messages::subkind_count> categories;
        const std::string window = "message_status_" + window_id_;
        for (const status_for_kind& row : file_rows_) {
            std::optional<file_cells>& cells = files[row.file];
            if (!cells) {
                const file_keys& file = file_keys_[row.file];
                const std::string popup = popup_for_message_status(
                    page_names::dir_from_html_root(run_, file.file->file_rec),
                    html_output::html_status_file_name(utils::files::last_part(file.page_path)),
                    true, "#", "opener", "not_set", "not_set", window_id_);
                // The frameset path begins the ids of the file's cells, by
                // which the script finds the file's statuses.
                cells.emplace(file_cells{
                    ps::attr(file.page_path), ps::text(file.nick),
                    ps::file_link(html_output::html_status_file_name(file.page_path)),
                    ps::attr(popup),
                    ps::file_link(html_output::html_frameset_file_name(file.page_path))});
            }
            std::optional<category_cells>& category =
                categories.at(static_cast<std::size_t>(row.chk));
            if (!category)
                category.emplace(category_cells{ps::text(categories_.text_of(row.chk)),
                                                ps::attr(categories_.id_of(row.chk))});
            s_.put(file_cell_opening, cells->page_path);
            s_.put(html_output::fragments::file_link_cell_rest, cells->status_link,
                   cells->page_path, window, cells->popup, cells->nick);
            s_.put(file_counts, category->text, category->id, cells->frameset,
                   row.prob_count[severity::HIGH], row.prob_count[severity::MEDIUM],
                   row.prob_count[severity::LOW], mt::sum_severity_array(row.prob_count));
        }
    }

    const run_context& run_;
    mt::file_info_seq all_files_;
    std::string window_id_;
    page_files::page_file file_;
    ps::stream s_{file_};
    category_texts categories_;
    std::vector<file_keys> file_keys_;
    std::vector<status_for_kind> file_rows_;
    std::vector<category_status> category_rows_;
};

}  // namespace

void gen_html_message_status_overview(const run_context& run, mt::file_info_seq all_files) {
    status_overview_page page(run, all_files);
    page.write();
}

}  // namespace st::message_status::html
