// index.html, the frames of the report, and for a partitioned inspection
// partitions_for_files.html, the list of partitions beside the directory
// list.
#include "st/html_listings/overview_pages.hpp"

#include "st/html_listings/overview_pages_detail.hpp"
#include "st/html_output.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings::overview_pages_detail {

namespace {

namespace files = utils::output::streams::files;

// The fixed text of the pages in page order; "%1" .. "%4" are the values
// their writers supply.

// ---- index.html: the frames of the report (%1 the window id)

constexpr section index_head = R"html(<TITLE>Quillmark Auditra</TITLE>
<SCRIPT LANGUAGE="JavaScript" SRC="index.js"></SCRIPT>
</HEAD>
<FRAMESET ROWS="95,*" )html";

// Goes inside the FRAMESET tag that index_head leaves open, so it has to be put before
// index_title_bar_frame, whose first character closes that tag. The trailing blank keeps the
// attribute apart from whatever follows.
constexpr section index_onload = R"html(onLoad="index_onload()" )html";

// The leading ">" ends the FRAMESET tag begun in index_head, whether or not index_onload came
// between. Nothing that isn't an attribute of that tag may be put before this text.
constexpr page_template<attribute> index_title_bar_frame = R"html(>
<FRAME NAME="title_bar_%1" SRC="titlebar.html" SCROLLING="AUTO">
)html";
// The page name is spelled out in the markup, while the page is written under the constant. The
// build stops if the constant changes and the markup doesn't follow.
static_assert(index_title_bar_frame.text().find(title_bar_file_name) != std::string_view::npos);

// Opens two framesets but closes only the inner one. The column frameset stays open for
// index_main_frames, which supplies the right-hand column and then closes it together with the row
// frameset of index_head.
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
// Across the page four framesets are opened, one by index_head, two by the lists and one here, and
// four are closed, one by the lists and three here. A change to one text has to keep that balance.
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

// Number 0 is free for this row because write_partition_list counts partitions from 1.
// partition_list_onload highlights "E0", so this row is the one marked when the page loads. The
// link itself changes the directory list, and the onClick call changes the source list.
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

// Starts with a line break because the rows end without one; closes the table that partitions_head
// opens.
constexpr section partitions_end = R"html(
</TABLE></BODY></HTML>
)html";

}  // namespace

// Puts the frameset together from fixed pieces whose tags span several puts, so the order of the
// calls is part of the markup.
void write_index(const overview_run& r) {
    page_files::page_file file(r.page(toplevel_frameset_file_name), r.run.pages_not_written());
    ps::stream s(file);
    s.put(ps::page_opening);
    s.put(index_head);
    if (r.run.settings().gen_message_status) s.put(index_onload);
    s.put(index_title_bar_frame, r.id);
    // Either choice leaves the same column frameset open, so index_main_frames fits after both.
    // The partitioned one adds a third frame on the left, above the directory list.
    if (r.run.settings().partitioned)
        s.put(index_lists_partitioned, r.id, r.run.settings().part_list_frame_name());
    else
        s.put(index_lists, r.id);
    s.put(index_main_frames, r.id, r.run.settings().main_frame_name());
    files::close(file);
}

// Writes the row for all partitions, then one row for each partition from 1 up to that of the
// current listing step, as a link or as plain text. With a step partition of 0 the loop doesn't
// run and only the first row appears.
void write_partition_list(const overview_run& r) {
    page_files::page_file file(r.page(part_list_file_name), r.run.pages_not_written());
    ps::stream s(file);
    s.put(ps::page_opening);
    s.put(partitions_head, r.id);
    s.put(all_partitions_row, r.id);
    const int last = r.run.listing_step().partition;
    for (int p = 1; p <= last; ++p) {
        // Partitions count from 1 and the vector from 0, so partition 3 is looked up at index 2.
        // The size test comes first, and a partition without an entry counts as not succeeded.
        const bool succeeded =
            std::size_t(p - 1) < r.partition_success.size() && r.partition_success[p - 1];
        // The step's own partition is linked whatever its entry says. With last = 4 and entries
        // true, false, true, partitions 1 and 3 are linked, 2 is shown as skipped, and 4 is linked
        // though it has no entry.
        if (p == last || succeeded)
            s.put(partition_row, r.id, ps::file_link(dirlist_html_part(p)),
                  ps::script_attr_link(sourcelist_html_part(p)), p);
        else
            s.put(skipped_partition_row, p);
    }
    s.put(partitions_end);
    files::close(file);
}

}  // namespace st::html_listings::overview_pages_detail
