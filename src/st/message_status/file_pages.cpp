/*
 * Writes two HTML pages for one source file: a status page with a table of messages, and a map
 * page whose script holds an array of them. start writes the heads and leaves the table and the
 * array open, the row functions and map_entry add to them in the order of the calls, and finish
 * closes both pages and their streams. So start comes first and finish last, once each. The
 * scripts call functions of the window that opened the page and do not work without it.
 */
#include "st/message_status/file_pages.hpp"

#include "st/html_listings.hpp"
#include "st/html_listings/fragments.hpp"
#include "st/html_output.hpp"
#include "st/message_status/html.hpp"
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

// The range test relies on the severities being ordered from LOW up to HIGH, so levels outside
// that span are refused. message_is_printable then still drops the kinds it refuses at each level.
bool is_shown_message(const db::message_record& msg, severity level) {
    const be::be_messages::be_message_subkind kind = msg.message_key.message_kind;
    return be::be_messages::is_warning_or_check(kind) && !be::be_messages::is_informational(kind) &&
           level >= severity::LOW && level <= severity::HIGH && html_listings::message_is_printable(msg, level);
}

// The stream names are built from the member nick_, which must therefore be declared before
// status_ and map_. With page_dir "d" and nick "x" the files are d/x-status.html and
// d/x-msgmap.html.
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
    format(s, "<HTML><HEAD><TITLE>Message Status</TITLE>%n");
    html_listings::gen_link_to_style_sheet(s, prefix_back_);
    format(s, "</HEAD>%n");
    // The text goes through format, where "%%" writes one percent sign and "%n" ends the line; a
    // single "%" in added markup would be taken as a directive.
    format(s, "<STYLE TYPE=\"text/css\">%nbody, th, td, select%n  {font-size: 90%%}%n</STYLE>%n");
    // The frameset name stands inside a script string that is itself inside an attribute, so it
    // needs the escape for both levels.
    format(s, "<BODY onLoad=\"opener.msg_status_onload(window, '%1')\">%n",
           text::escape_script_string_in_attribute(frameset_));
    // Message links call this page function, which passes the position on to the opener and then
    // brings that window to the front.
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
    // Both branches add one cell to the row begun above; the row is closed after them, so neither
    // may write the row's end tag.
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
    // filter_checkbox ends the cell opened just before it; the history filters then add a second
    // cell with a word, since "+", "-" and "U" say little by themselves.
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
    // Each pair is the tooltip and the visible heading of a sortable column. Together with the two
    // plain headings after the loop they make nine columns, which message_row and dropped_row must
    // fill in the same order.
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
    format(map_, "<HTML><HEAD><TITLE>Msg Map</TITLE>%n");
    // The array stays open here: map_entry adds its elements and finish ends it, so no other text
    // may go to the map page in between.
    format(map_, "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function create_msg_map()%n  {%n    %1.Msg_Map_Array = [%n",
           "opener");
}

// Writes the value twice, as the form value and as the label, and closes a cell that the caller
// must have opened.
void file_status_pages::filter_checkbox(std::string_view name, std::string_view value, std::string_view title) {
    format(status_, "<INPUT type=\"checkbox\" name=\"%1\" value=\"%2\" %n", name, value);
    if (!title.empty()) format(status_, "  title=\"%1\" %n", title);
    // The boxes start checked, in line with a table that shows its rows unfiltered, and disabled,
    // so they do not react until a script enables them.
    format(status_, "  onClick=\"opener.Filter('%1', this.checked, this.value)\" %3>%2</TD>%n", name, value,
           "CHECKED DISABLED");
}

// Writes the first cell of a row: a choice of status and a comment box, each in its own form. The
// message id makes the names unique within the page; id 7 gives form_7, comments_7 and text_7.
// With disabled set both controls are inert.
void file_status_pages::status_field(const status_row& row, bool disabled) {
    auto& s = status_;
    const std::string id = image(row.message_id);
    const std::string_view properties = disabled ? "DISABLED" : "";
    const std::string key = text::escape_script_string_in_attribute(frameset_);
    const std::string level = be::be_messages::readable_severity(row.level);
    format(s, "<TD>%n  <A NAME =\"id_%1\"></A>%n  <TABLE>%n", id);
    // Sends the chosen status with an empty comment argument; the comment box below does the
    // reverse, with an empty status. The two argument positions must stay in step with
    // Change_Message_Status in the opener.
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

// Puts the frameset name in a hidden field ahead of the procedure name, in the same cell.
void file_status_pages::method_field(const status_row& row) {
    format(status_,
           "<TD align=\"center\">%n  <FORM>%n    <INPUT TYPE=\"hidden\"%n     NAME=\"file_name\" %n     VALUE=\"%1\" %n"
           "    </INPUT>%n  </FORM>%n",
           text::escape_html_meta_chars(frameset_));
    format(status_, "%1%n</TD>%n", shown_with_breaks(row.procedure));
}

// Fills the last columns: level, message text and date of first appearance. Only the text gets
// break opportunities, as it can be long enough to stretch the table.
void file_status_pages::last_three_fields(const status_row& row) {
    format(status_, "<TD align=\"center\">%1</TD>%n<TD align=\"center\">%2</TD>%n<TD align=\"center\">%3</TD>%n",
           be::be_messages::readable_severity(row.level), shown_with_breaks(row.text),
           text::escape_html_meta_chars(row.first_appearance));
}

// Writes a row for a message of the current inspection, with live controls and a link to its
// source line.
void file_status_pages::message_row(const status_row& row) {
    auto& s = status_;
    format(s, "<TR>%n");
    status_field(row, false);
    format(s, "<TD align=\"center\">");
    // The cell is written even when the message is not new; leaving it out would shift the later
    // cells one column to the left.
    if (row.is_new) format(s, "+");
    format(s, "</TD>");
    format(s, "<TD>%n");
    // Just the file name of the frameset is used, so the link is relative to the directory of the
    // status page.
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

// Writes a row for a message that is no longer there: the controls are disabled and the id is no
// link. The line comes as text from the caller, not from row.line, and is escaped because it need
// not be a number.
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

// Adds one array element such as [7, 12, "kind", "level"], always with a comma after it; the end
// element written by finish makes that comma valid after the last message too.
void file_status_pages::map_entry(const status_row& row) {
    format(map_, "    [%1, %2, \"%3\", \"%4\"], %n", image(row.message_id), image(row.line),
           be::be_messages::readable_subkind(row.kind), be::be_messages::readable_severity(row.level));
}

void file_status_pages::finish() {
    format(status_, "</TABLE><BR>%n");
    format(status_, "</HTML>%n");
    files::close(status_);
    // The end element marks where the list stops and keeps the array from being empty when there
    // are no messages.
    format(map_, " [\"end\",0,\"end\",\"end\"]%n ];%n  }%n//-->%n</SCRIPT>%n");
    // The array must exist before the opener is told to restore the file, so create_msg_map runs
    // first. The name is in a script block here, not in an attribute, hence the plain script
    // escape.
    format(map_,
           "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function msg_map_onload()%n  {%n      create_msg_map();%n"
           "      opener.Msg_Map_Restore_File(\"%1\");%n  }%n//-->%n</SCRIPT>%n",
           text::escape_script_string(frameset_));
    format(map_, "</HEAD>%n");
    format(map_, "<BODY onLoad=\"msg_map_onload()\">%nRestoring %1....%n", text::escape_html_meta_chars(frameset_));
    format(map_, "</HTML>%n");
    files::close(map_);
}

}  // namespace st::message_status::html
