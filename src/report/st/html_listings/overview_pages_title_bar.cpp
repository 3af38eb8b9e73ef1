// titlebar.html: the report's name, its buttons (the records' flags decide
// which) and the check totals.
#include "st/html_listings/overview_pages.hpp"

#include "st/html_listings/error_history_page.hpp"
#include "st/html_listings/installation_files.hpp"
#include "st/html_listings/overview_pages_detail.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/message_status/html.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings::overview_pages_detail {

namespace {

namespace files = utils::output::streams::files;

// The fixed text of the page in page order; "%1" .. "%3" are the values
// its writer supplies.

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

// The value lands between the double quotes of onClick, hence the attribute slot; write_title_bar
// passes a complete call, not just a page name.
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

// Shown under gen_message_status, the same setting that gives index.html its onLoad handler and
// the tab strip its edit icons, so these parts of the report come and go together.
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
// Here the page name stands inside a script call in the template itself, not in a value from the
// writer, so only this check ties it to the constant.
static_assert(annotations_button.text().find(annotation_report_file_name) !=
              std::string_view::npos);

// The last button of the form: title_bar_totals follows it and begins by closing the FORM that
// title_bar_body opened.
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

}  // namespace

// Writes the page in one pass: head, body start, optional buttons, help button, totals.
// title_bar_body leaves the form and its surrounding tables open, the buttons are put into that
// form, and title_bar_totals closes everything, so a new button belongs between those two. Note
// that percent takes the passed count first, while the cells show the analyzed count first.
void write_title_bar(const overview_run& r) {
    const run_settings& c = r.run.settings();
    page_files::page_file file(r.page(title_bar_file_name), r.run.pages_not_written());
    ps::stream s(file);
    s.put(ps::page_opening);
    s.put(title_bar_title);
    // Has to come before title_bar_body, which starts by closing the HEAD element the link belongs
    // in.
    gen_link_to_style_sheet(s, "./");
    s.put(title_bar_body);
    if (c.race_conditions)
        s.put(race_conditions_button,
              popup_for_race_conditions(html_output::race_index_file_name, r.id));
    // Needs both settings: with gen_error_history on but no history database, the button is left
    // out.
    if (c.gen_error_history && c.has_history_database)
        s.put(history_button, popup_for_error_history(error_history_file_name, r.id));
    // The second value is the module keyword for the button's label, which the template follows
    // with " List".
    if (c.generate_class_list)
        s.put(module_list_button, popup_for_class_list(class_list_file_name, r.id),
              languages::module_display_string());
    if (c.gen_message_status)
        s.put(messages_button, message_status::html::popup_for_status_overview(r.id));
    // Takes the bare window id, unlike the other buttons, because the template already holds the
    // whole call and uses the id only to complete the window's name: id 007 gives annotations_007.
    if (c.annotation_report) s.put(annotations_button, r.id);
    // Depends on no setting, so even with every optional button off the form has help beside the
    // back and forward buttons.
    s.put(help_button, popup_for_online_help(help_file_name, r.id));
    // The totals are the program's own texts: digits, separators, blanks
    // and '%'.
    s.put(title_bar_totals, image(r.checks_analyzed, ','), image(r.checks_passed, ','),
          percent(r.checks_passed, r.checks_analyzed));
    // Comes after the last put, since the stream s writes to this file.
    files::close(file);
}

}  // namespace st::html_listings::overview_pages_detail
