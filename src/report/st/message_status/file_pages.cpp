#include "st/message_status/file_pages.hpp"

#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/fragments.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_status/html.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/messages/format.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::message_status::html {

namespace {

using utils::image;
using utils::messages::format;
namespace files = utils::output::streams::files;
namespace text = utils::strings::html;

// Input-derived text shown on the page: escaped first, then given its
// break opportunities (which are tags and must stay tags).
std::string shown_with_breaks(std::string_view s) { return text::allow_breaks_in_word(text::escape_html_meta_chars(s)); }

}  // namespace

bool is_shown_message(const db::message_record& msg, severity level) {
    const be::be_messages::be_message_subkind kind = msg.message_key.message_kind;
    return be::be_messages::is_warning_or_check(kind) && !be::be_messages::is_informational(kind) &&
           level >= severity::LOW && level <= severity::HIGH && html_listings::message_is_printable(msg, level);
}

file_status_pages::file_status_pages(std::string_view page_dir, std::string_view nick, std::string_view frameset,
                                     std::string_view prefix_back)
    : nick_(nick),
      frameset_(frameset),
      prefix_back_(prefix_back),
      status_(std::string(page_dir) + "/" + nick_ + "-status.html"),
      map_(std::string(page_dir) + "/" + nick_ + "-msgmap.html") {}

void file_status_pages::start(const status_heading& heading) {
    html_output::gen_unique_window_id();
    auto& s = status_;
    format(s, html_output::page_start("<TITLE>Message Status</TITLE>%n"));
    html_listings::gen_link_to_style_sheet(s, prefix_back_);
    format(s, "</HEAD>%n");
    format(s, "<STYLE TYPE=\"text/css\">%nbody, th, td, select%n  {font-size: 90%%}%n</STYLE>%n");
    format(s, "<BODY onLoad=\"opener.msg_status_onload(window, '%1')\">%n",
           text::escape_script_string_in_attribute(frameset_));
    format(s,
           "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function set_msg_status_anchors(src_line, msg_anchor, "
           "src_id_pfx, file)%n  {%n    %1.push_src_and_msg_view(src_line, msg_anchor, src_id_pfx, file);%n"
           "    %1.focus();%n  }%n//-->%n</SCRIPT>%n",
           "opener");
    // The heading.
    format(s,
           "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n  <TR>%n    <TH align=\"left\"><H2>%3</H2></TH>%n  </TR>%n  <TR>%n"
           "    <TD align=\"left\">%n<FONT SIZE=\"-1\"><B>current inspection  = </B> %1 (id #%2)</FONT>%n    </TD>%n",
           text::escape_html_meta_chars(heading.current_date_and_time), heading.current_id_image,
           text::escape_html_meta_chars(nick_));
    if (heading.base) {
        html_listings::gen_key_for_old_new(s, heading.base->first, heading.base->second);
    } else {
        format(s, "  <TD align=\"right\"><FONT SIZE=\"-1\"><B>base = </B>");
        format(s, "<I>current inspection (no database)</I></FONT></TD>%n");
    }
    format(s, "  </TR>%n</TABLE>%n");
    // The filter box.
    format(s,
           "<TABLE BORDER=\"0\" WIDTH=\"90%%\">%n  <TR>%n    <TD align=\"left\">%n      <TABLE BORDER=\"3\">%n"
           "        <FORM name=\"filter\">%n        <TR>%n          <TD>%n            <CAPTION>Filter "
           "Options</CAPTION>%n          </TD>%n        </TR>%n        <TR>%n          <TD>History:<BR> %n");
    format(s, "            <TABLE BORDER=\"0\">%n              <TR>%n                <TD>%n");
    filter_checkbox("lineage", "+", "added since base inspection");
    format(s, "                <TD><I>added</I></TD>%n              </TR>%n              <TR>%n                <TD>%n");
    filter_checkbox("lineage", "-", "dropped since base inspection");
    format(s, "                <TD><I>dropped</I></TD>%n              </TR>%n              <TR>%n                <TD>%n");
    filter_checkbox("lineage", "U", "unchanged since base inspection");
    format(s, "                <TD><I>unchanged</I></TD>%n              </TR>%n            </TABLE>%n");
    format(s, "          </TD>%n          <TD> Original Probability:<BR> %n");
    format(s, "            <TABLE BORDER=\"0\">%n              <TR>%n                <TD>%n");
    filter_checkbox("original_probability", "High", "");
    format(s, "              </TR>%n              <TR>%n                <TD>%n");
    filter_checkbox("original_probability", "Medium", "");
    format(s, "              </TR>%n              <TR>%n                <TD>%n");
    filter_checkbox("original_probability", "Low", "");
    format(s, "              </TR>%n            </TABLE>%n");
    format(s, "          </TD>%n        </TR>%n        </FORM>%n      </TABLE>%n    </TD>%n");
    // The save and restore buttons.
    format(s, "      <TD align=\"right\">%n        <TABLE BORDER=\"0\">%n          <TR>%n            <TD align=\"right\">%n");
    gen_save_restore_buttons_with_enable(s, "Update_For_Save_Restore", prefix_back_);
    format(s, "          </TD>%n        </TR>%n      </TABLE>%n    </TD>%n  </TR>%n</TABLE>%n");
    // The table's header.
    format(s, "<BR>%n");
    format(s, "<TABLE ID=\"mytable\" WIDTH=\"90%%\" BORDER=\"1\">%n<TR>%n");
    static constexpr std::string_view headers[][2] = {
        {"Sort by Status", "Status"},
        {"Sort by History", "+/-"},
        {"Sort by Id", "Msg Id"},
        {"Sort by Method", "Method"},
        {"Sort by Line", "Line"},
        {"Sort by Message_Category", "Message Category"},
        {"Sort by Original_Probability", "Original Probability"},
    };
    for (const auto& h : headers)
        format(s, "  <TH><A HREF = \"#\" title=\"%1\"  onClick=\"return opener.sortTable(this)\">%2</A></TH>%n", h[0],
               h[1]);
    format(s, "<TH>Message Text</TH>%n");
    format(s, "<TH>Date Of First Appearance</TH>%n");
    format(s, "</TR>%n");

    // The map page.
    format(map_, html_output::page_start("<TITLE>Msg Map</TITLE>%n"));
    format(map_, "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function create_msg_map()%n  {%n    %1.Msg_Map_Array = [%n",
           "opener");
}

void file_status_pages::filter_checkbox(std::string_view name, std::string_view value, std::string_view title) {
    format(status_, "<INPUT type=\"checkbox\" name=\"%1\" value=\"%2\" %n", name, value);
    if (!title.empty()) format(status_, "  title=\"%1\" %n", title);
    format(status_, "  onClick=\"opener.Filter('%1', this.checked, this.value)\" %3>%2</TD>%n", name, value,
           "CHECKED DISABLED");
}

void file_status_pages::status_field(const status_row& row, bool disabled) {
    auto& s = status_;
    const std::string id = image(row.message_id);
    const std::string_view properties = disabled ? "DISABLED" : "";
    const std::string key = text::escape_script_string_in_attribute(frameset_);
    const std::string level = be::be_messages::readable_severity(row.level);
    format(s, "<TD>%n  <A NAME =\"id_%1\"></A>%n  <TABLE>%n", id);
    format(s,
           "    <TR>%n      <TD>%n        <FORM name=\"form_%1\">%n          <SELECT name=\"status\" %4%n"
           "            onChange=\"opener.Change_Message_Status('%2', %1, "
           "window.document.form_%1.status.options[selectedIndex].value, '', '%3')\">%n",
           id, key, level, properties);
    static constexpr std::string_view options[][2] = {
        {"not examined", "Not Examined Yet"},   {"not a bug", "Not A Bug"},
        {"is a bug", "Is A Bug"},               {"possible bug high", "Possible Bug HIGH"},
        {"possible bug med", "Possible Bug MED"}, {"possible bug low", "Possible Bug LOW"},
    };
    for (const auto& o : options) format(s, "            <OPTION value=\"%1\">%2</OPTION>%n", o[0], o[1]);
    format(s, "          </SELECT>%n        </FORM>%n      </TD>%n    </TR>%n");
    format(s, "    <TR>%n");
    if (disabled)
        format(s, "      <TD class=\"color_disabled\" ID=\"comments_%1\">%n", id);
    else
        format(s, "      <TD ID=\"comments_%1\">%n", id);
    format(s,
           "        Comments : <FORM name=\"comments_%1\">%n          <TEXTAREA name=\"text_%1\" ROWS=\"2\" COLS=\"20\" %4%n"
           "            onChange=\"opener.Change_Message_Status( '%2', '%1',  '', "
           "window.document.comments_%1.text_%1.value, '%3')\"></TEXTAREA>%n        </FORM>%n",
           id, key, level, properties);
    format(s, "      </TD>%n    </TR>%n  </TABLE>%n</TD>%n");
}

void file_status_pages::method_field(const status_row& row) {
    format(status_,
           "<TD align=\"center\">%n  <FORM>%n    <INPUT TYPE=\"hidden\"%n     NAME=\"file_name\" %n     VALUE=\"%1\" %n"
           "    </INPUT>%n  </FORM>%n",
           text::escape_html_meta_chars(frameset_));
    format(status_, "%1%n</TD>%n", shown_with_breaks(row.procedure));
}

void file_status_pages::last_three_fields(const status_row& row) {
    format(status_, "<TD align=\"center\">%1</TD>%n<TD align=\"center\">%2</TD>%n<TD align=\"center\">%3</TD>%n",
           be::be_messages::readable_severity(row.level), shown_with_breaks(row.text),
           text::escape_html_meta_chars(row.first_appearance));
}

void file_status_pages::message_row(const status_row& row) {
    auto& s = status_;
    format(s, "<TR>%n");
    status_field(row, false);
    format(s, "<TD align=\"center\">");
    if (row.is_new) format(s, "+");
    format(s, "</TD>");
    format(s, "<TD>%n");
    format(s, "<A HREF=\"%1\" TARGET=\"%2\" ", text::escape_html_meta_chars(utils::files::get_file_name(frameset_)),
           html_output::main_frame_name());
    format(s, "onClick=\"set_msg_status_anchors(%1,", image(row.line));
    format(s, "'%1',", text::escape_script_string_in_attribute(row.unique_id));
    format(s, "'%1','%2')\">%3</A>", "E", text::escape_script_string_in_attribute(frameset_), image(row.message_id));
    format(s, "</TD>%n");
    method_field(row);
    format(s, "<TD align=\"center\">%1</TD>%n<TD align=\"center\">%2</TD>%n", image(row.line),
           be::be_messages::readable_subkind(row.kind));
    last_three_fields(row);
    format(s, "</TR>%n");
}

void file_status_pages::dropped_row(const status_row& row, std::string_view line_text) {
    auto& s = status_;
    format(s, "<TR>%n");
    status_field(row, true);
    format(s, "<TD align=\"center\">-</TD>");
    format(s, "<TD class=\"disabled\">%n");
    format(s, "<A NAME=\"zzz\">%1</A>", image(row.message_id));
    format(s, "</TD>%n");
    method_field(row);
    format(s, "<TD class=\"disabled\">%1</TD>%n<TD align=\"center\">%2</TD>%n", text::escape_html_meta_chars(line_text),
           be::be_messages::readable_subkind(row.kind));
    last_three_fields(row);
    format(s, "</TR>%n");
}

void file_status_pages::map_entry(const status_row& row) {
    format(map_, "    [%1, %2, \"%3\", \"%4\"], %n", image(row.message_id), image(row.line),
           be::be_messages::readable_subkind(row.kind), be::be_messages::readable_severity(row.level));
}

void file_status_pages::finish() {
    format(status_, "</TABLE><BR>%n");
    format(status_, "</HTML>%n");
    files::close(status_);
    format(map_, " [\"end\",0,\"end\",\"end\"]%n ];%n  }%n//-->%n</SCRIPT>%n");
    format(map_,
           "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function msg_map_onload()%n  {%n      create_msg_map();%n"
           "      opener.Msg_Map_Restore_File(\"%1\");%n  }%n//-->%n</SCRIPT>%n",
           text::escape_script_string(frameset_));
    format(map_, "</HEAD>%n");
    format(map_, "<BODY onLoad=\"msg_map_onload()\">%nRestoring %1....%n", text::escape_html_meta_chars(frameset_));
    format(map_, "</HTML>%n");
    files::close(map_);
}

namespace {

namespace mt = message_tables;

// One pass over the messages of a file for both pages.
class file_status_driver {
public:
    file_status_driver(file_status_pages& pages, const db::source_history_record& file_rec,
                       const mt::message_to_age_mapping* ages, bool source_exists)
        : pages_(pages), file_rec_(file_rec), ages_(ages), source_exists_(source_exists) {}

    // The rows of one line's messages.  The line's unique id is the index of
    // its first message in the file's version (none for a dropped file).
    // With file_is_a_rename, a message still present in the current
    // inspection is left out: it is listed among the current messages.
    void rows_of_line(int line, db::message_seqs::seq messages, bool is_dropped, bool file_is_a_rename,
                      db::inspection_id_type inspection_id) {
        std::string unique_id;
        bool first = true;
        for (const db::message_record* m : db::message_seqs::view(messages)) {
            const severity level = db_message_leveling_and_suppression::calculate_message_probability_level(*m);
            if (first && !is_dropped && source_exists_)
                unique_id = image(db::the_handle().get_message_index(file_rec_, *m));
            first = false;
            if (file_is_a_rename && db::is_in_range(inspection_id, m->inspection_range)) continue;
            if (!is_shown_message(*m, level)) continue;
            const status_row row = row_of(*m, level, line, unique_id);
            if (is_dropped)
                pages_.dropped_row(row, image(line));
            else
                pages_.message_row(row);
        }
    }

    void map_entries_of_line(int line, db::message_seqs::seq messages) {
        for (const db::message_record* m : db::message_seqs::view(messages)) {
            const severity level = db_message_leveling_and_suppression::calculate_message_probability_level(*m);
            if (is_shown_message(*m, level)) pages_.map_entry(row_of(*m, level, line, ""));
        }
    }

    // A row of a message gone since the base inspection, at its line in the
    // base version of the file.
    void dropped_message_row(const db::message_record& m, severity level,
                             const db::source_history_record& old_version) {
        const int line = static_cast<int>(db::the_handle().get_source_position_for_error_message(old_version, m).line());
        pages_.dropped_row(row_of(m, level, line, ""), image(line));
    }

private:
    status_row row_of(const db::message_record& m, severity level, int line, const std::string& unique_id) const {
        status_row r;
        r.message_id = m.message_id;
        r.unique_id = unique_id;
        r.line = line;
        const db::spelling proc = db::the_handle().message_procedure(m);
        if (utils::spellings::is_proper_spelling(proc)) r.procedure = be::be_messages::procedure_name(proc, "");
        r.kind = m.message_key.message_kind;
        r.level = level;
        r.text = db::text(m.message);
        r.first_appearance = db::date_of_first_appearance(m);
        r.is_new = mt::display_msg_as_new(ages_, m);
        return r;
    }

    file_status_pages& pages_;
    const db::source_history_record& file_rec_;
    const mt::message_to_age_mapping* ages_;
    bool source_exists_;
};

// The base inspection's version of the file's source file, gathered for
// all its files on first need; null when it had none.
const db::source_history_record* old_version_of(const db::source_history_record& file_rec,
                                                db::inspection_id_type old_inspection_id,
                                                mt::old_inspection_messages& old_messages) {
    if (!old_messages.got_file_versions) {
        for (const db::source_history_record& r :
             db::source_history_seqs::view(db::the_handle().source_files_in_inspection(old_inspection_id)))
            old_messages.file_versions.emplace(r.source_id, r);
        old_messages.got_file_versions = true;
    }
    const auto found = old_messages.file_versions.find(file_rec.source_id);
    return found == old_messages.file_versions.end() ? nullptr : &found->second;
}

}  // namespace

void process_one_file_for_message_status(const mt::file_info* current_file_info, std::string_view html_file_dir,
                                         std::string_view /*output_dir*/, const db::source_history_record& file_rec,
                                         db::inspection_id_type inspection_id,
                                         db::inspection_id_type old_inspection_id, db::spelling /*which_database*/,
                                         const mt::message_to_age_mapping* message_age_mapping,
                                         mt::line_with_messages_seq line_seq,
                                         const mt::line_to_messages_mapping* /*line_mapping*/, bool source_exists,
                                         bool is_dropped_file, const mt::dropped_file_mapping* the_dropped_file_mapping,
                                         mt::old_inspection_messages& old_messages) {
    if (current_file_info == nullptr) throw utils::constraint_error("message status of a null file record");
    db::db_handle& h = db::the_handle();
    const std::string nick = html_output::nick_name(h.source_file_name(file_rec));
    const std::string frameset = html_output::html_frameset_file_name(html_listings::nick_name_from_html_root(file_rec));
    if (!mt::file_has_any_messages(current_file_info)) return;

    const bool diffable = inspection_configuration::inspection().diffable_output;
    status_heading heading{h.date_and_time_of_inspection(inspection_id, diffable), db::image(inspection_id, diffable),
                           std::nullopt};
    if (html_listings::is_display_with_database())
        heading.base.emplace(h.date_and_time_of_inspection(old_inspection_id, diffable),
                             db::image(old_inspection_id, diffable));
    file_status_pages pages(html_file_dir, nick, frameset, html_listings::file_prefix_back_to_html_dir(file_rec));
    pages.start(heading);
    file_status_driver driver(pages, file_rec, message_age_mapping, source_exists);
    for (const mt::line_with_messages_rec* line : mt::line_with_messages_seqs::view(line_seq)) {
        driver.rows_of_line(static_cast<int>(line->line), line->messages, is_dropped_file, false, inspection_id);
        driver.map_entries_of_line(static_cast<int>(line->line), line->messages);
    }
    if (!is_dropped_file && utils::spellings::is_proper_spelling(inspection_configuration::inspection().database_path) &&
        db::is_valid_inspection_id(old_inspection_id)) {
        if (mt::file_is_a_rename(file_rec, the_dropped_file_mapping)) {
            const mt::dropped_file_rec* dropped = mt::find_dropped_file(the_dropped_file_mapping, file_rec);
            for (const mt::line_with_messages_rec* line : mt::line_with_messages_seqs::view(dropped->line_seq))
                driver.rows_of_line(static_cast<int>(line->line), line->messages, true, true, inspection_id);
        } else {
            const db::files_to_messages::mapping& base = mt::get_messages_for_old_inspection(old_messages, old_inspection_id);
            if (mt::file_in_current_inspection_has_dropped_messages(file_rec, old_inspection_id, base)) {
                const db::source_history_record* old_version = old_version_of(file_rec, old_inspection_id, old_messages);
                if (old_version == nullptr)
                    throw utils::constraint_error("no base version of the source file " +
                                                  std::string(db::text(h.source_file_name(file_rec))));
                const db::message_seqs::seq* messages = db::files_to_messages::lookup_optional_ptr(base, file_rec.source_id);
                for (const db::message_record* m : db::message_seqs::view(*messages)) {
                    const severity level = db_message_leveling_and_suppression::calculate_message_probability_level(*m);
                    if (mt::is_interesting_dropped_message(*m, level, inspection_id) && is_shown_message(*m, level))
                        driver.dropped_message_row(*m, level, *old_version);
                }
            }
        }
    }
    pages.finish();
}

}  // namespace st::message_status::html
