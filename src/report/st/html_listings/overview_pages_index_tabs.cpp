// overview_tabs.html: the tab strip above the main frame, one block of
// tabs for each file and each page of the file the main frame shows (its
// overview anchor, its summary, its source), named as the report's script
// looks the block up.
#include "st/html_listings/overview_pages.hpp"

#include "st/html_listings/overview_pages_detail.hpp"
#include "st/html_output.hpp"
#include "st/message_status/html.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings::overview_pages_detail {

namespace {

namespace files = utils::output::streams::files;

// The fixed text of the page in page order; "%1" .. "%4" are the values
// its writer supplies.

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

// The page, one pass.
class index_tabs_page {
public:
    explicit index_tabs_page(const overview_run& r) : r_(r) {}

    void write() {
        page_files::page_file file(r_.page(index_tabs_file_name), r_.run.pages_not_written());
        ps::stream s(file);
        s.put(ps::page_opening);
        s.put(index_tabs_head);
        const std::string main_frame = r_.run.settings().main_frame_name();
        for (const mt::file_info* f : mt::file_info_seqs::view(r_.all_files)) {
            if (mt::has_been_renamed(f->presence)) continue;
            const std::string rel = page_names::page_path(r_.run, f->file_rec);
            const std::string nick = page_names::reader_name(r_.run, db::text(f->file_name));
            const tab_file t{
                nick,
                html_output::html_status_file_name(page_names::page_name(r_.run, f->file_rec)),
                html_output::html_frameset_file_name(rel),
                rel + "-overview",
                page_paths::page_of(rel, page_paths::summary_page_suffix),
                mt::file_has_any_messages(f),
                f->file_available == mt::availability_enum::NOT_AVAILABLE,
                mt::is_dropped(f->presence),
                mt::is_only_in_base_inspection(f->presence),
                page_names::dir_from_html_root(r_.run, f->file_rec)};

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

private:
    // What a file's blocks show of it.
    struct tab_file {
        std::string src_file_name;  // the name shown: the nick name (reader_name)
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

    // A block is named by the page (or the overview anchor) of its file,
    // as the script names it.
    void open_tab_block(ps::stream& s, std::string_view anchor) {
        s.put(tab_block_start, ps::file_link(anchor));
    }

    void handle_file_name(ps::stream& s, const tab_file& t) {
        const bool with_edit_icon =
            t.can_edit_file_messages && r_.run.settings().gen_message_status;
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
                                 "not_set", "not_set", r_.run.settings().window_id));
    }

    void handle_file_source_tab(ps::stream& s, const tab_file& t, std::string_view main_frame) {
        if (!t.is_only_in_base)
            s.put(source_tab, ps::file_link(t.frameset_file_name), main_frame,
                  ps::script_attr_link(t.frameset_file_name));
        else
            s.put(source_tab_not_in_current);
    }

    const overview_run& r_;
};

}  // namespace

void write_index_tabs(const overview_run& r) { index_tabs_page(r).write(); }

}  // namespace st::html_listings::overview_pages_detail
