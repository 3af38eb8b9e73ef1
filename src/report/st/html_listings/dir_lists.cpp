/*
 * Writes the directory list, the list of all files and one numbered file list per directory, for
 * the whole inspection or for a single partition. Two small page classes fill fixed HTML
 * templates: a heading comes first, then rows, then finish, which closes the table. Directory rows
 * and the pages they link to are written by separate loops that agree only through a directory's
 * position in all_dirs, so both must get the same sequence and prefix. Partition pages tell
 * renamed files from new ones by a set of dropped files that must be filled beforehand.
 */
#include "st/html_listings/dir_lists.hpp"

#include <string>

#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"
#include "utils/exceptions.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using utils::image;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using namespace ps::writing;
namespace mt = st::message_tables;

// Lets a record be tested and used in one expression: null throws CONSTRAINT_ERROR, anything else
// comes back unchanged.
template <class T>
const T* checked(const T* p) {
    if (p == nullptr) throw utils::constraint_error("null list record");
    return p;
}

// The fixed text of the lists in page order; "%1" .. "%4" are the values
// its writer supplies.

// ---- the directory lists

// %1 the list of all files, %2 the window id.
constexpr page_template<attribute, attribute> dir_list_head =
    R"html(<TITLE>Directories</TITLE></HEAD>
<BODY BGCOLOR="#FFFFFF">
<H3>Directories</H3>
<A HREF="%1" TARGET="source_list_%2">All Files</A>
<TABLE BORDER="0">
)html";

// A partition's: %3 the prefix that names the partition.
constexpr page_template<attribute, attribute, html_text> partition_dir_list_head =
    R"html(<TITLE>Directories</TITLE></HEAD>
<BODY BGCOLOR="#FFFFFF">
<H3>%3Directories</H3>
<A HREF="%1" TARGET="source_list_%2">%3Files</A>
<TABLE BORDER="0">
)html";

// %1 the directory's list of files, %2 its name, %3 the window id.
constexpr page_template<attribute, html_text, attribute> dir_row = R"html(<TR>
<TD><A HREF="%1" TARGET="source_list_%3">%2</A></TD>
</TR>
)html";

// ---- the source lists

constexpr section all_files_head = R"html(<TITLE>All Files</TITLE>
</HEAD>
<BODY BGCOLOR="#FFFFFF">
<H3>All Files</H3>
<TABLE BORDER="0">
)html";

// A partition's: %1 the prefix that names the partition.
constexpr page_template<html_text> partition_all_files_head = R"html(<TITLE>All %1Files</TITLE>
</HEAD>
<BODY BGCOLOR="#FFFFFF">
<H3>All %1Files</H3>
<TABLE BORDER="0">
)html";

// One directory's: %1 its name.
constexpr page_template<html_text> directory_head = R"html(<TITLE>Source List</TITLE>
</HEAD>
<BODY BGCOLOR="#FFFFFF">
<H3>%1</H3>
<TABLE BORDER="0">
)html";

// A file's row: its lineage marker follows file_row_start, then
// file_link_and_row_end (%1 its summary page, %2 its name, %3 the main
// frame, %4 the summary page as a script string).
constexpr section file_row_start = R"html(<TR>
<TD>)html";

constexpr section lineage_dropped = "-&nbsp;";
constexpr section lineage_new = "+&nbsp;";
constexpr section lineage_unchanged = "&nbsp;&nbsp;";

// Arguments follow the placeholder numbers, not their order in the text, where %3 and %4 come
// before %2. The type at each position states the context the value is put in, so the summary page
// is passed twice: as an attribute and as a script string inside one.
constexpr page_template<attribute, html_text, attribute, script_in_attribute>
    file_link_and_row_end =
        R"html(<A HREF="%1" TARGET="%3" onClick="top.set_index_tabs_anchor('%4')" >%2</A></TD>
</TR>
)html";

// ---- the end of every list

constexpr section list_end = R"html(</TABLE>
</BODY></HTML>
)html";

// "-&nbsp;", "+&nbsp;" or "&nbsp;&nbsp;".
void put_lineage_marker(ps::stream& s, bool is_dropped, bool is_new_not_rename) {
    // Dropped takes precedence, so the second flag matters only for a file that is still there.
    // All three markers are two characters wide, which keeps the names aligned in a fixed-width
    // sense of the text.
    s.put(is_dropped ? lineage_dropped : is_new_not_rename ? lineage_new : lineage_unchanged);
}

// dirlist.html and Part<p>_dirlist.html.
class dir_list_page {
public:
    dir_list_page(ps::stream& s, const run_context& run)
        : s_(s), run_(run), window_id_(run.settings().window_id) {}

    // The whole inspection's heading and its link to all files.
    void heading(std::string_view source_list_name) {
        s_.put(ps::page_opening);
        s_.put(dir_list_head, ps::file_link(source_list_name), window_id_);
    }
    // A partition's heading: the prefix names the partition.
    void partition_heading(std::string_view title_prefix, std::string_view source_list_name) {
        s_.put(ps::page_opening);
        s_.put(partition_dir_list_head, ps::file_link(source_list_name), window_id_, title_prefix);
    }
    void row(std::string_view page_name, const mt::dir_rec* d) {
        // The record is checked while the arguments are evaluated, before put is entered, so a
        // null directory throws without leaving half a row on the page.
        s_.put(dir_row, ps::file_link(page_name),
               page_names::reader_dir_name(run_, db::text(checked(d)->dir_name)), window_id_);
    }
    void finish() { s_.put(list_end); }

private:
    // The stream and the run are held by reference and must outlive the page object.
    ps::stream& s_;
    const run_context& run_;
    const std::string window_id_;
};

// sourcelist.html, sourcelist_<n>.html and their partition forms.
class source_list_page {
public:
    source_list_page(ps::stream& s, const run_context& run)
        : s_(s), run_(run), main_frame_(run.settings().main_frame_name()) {}

    // The whole inspection's list of all files.
    void all_files_heading() {
        s_.put(ps::page_opening);
        s_.put(all_files_head);
    }
    // A partition's list of all files: the prefix names the partition.
    void partition_all_files_heading(std::string_view title_prefix) {
        s_.put(ps::page_opening);
        s_.put(partition_all_files_head, title_prefix);
    }
    // The list of one directory's files.
    void directory_heading(const mt::dir_rec* d) {
        s_.put(ps::page_opening);
        s_.put(directory_head, page_names::reader_dir_name(run_, db::text(checked(d)->dir_name)));
    }
    // A row opens; its lineage marker follows.
    void row_start() { s_.put(file_row_start); }
    // The link of a row, which closes the row.
    void link(const mt::file_info* f) {
        // One computed name serves both the link and the script call, so the frame's target and
        // the index tabs' anchor refer to the same summary page.
        const std::string summary = page_paths::page_of(
            page_names::page_path(run_, checked(f)->file_rec), page_paths::summary_page_suffix);
        s_.put(file_link_and_row_end, ps::file_link(summary),
               page_names::reader_name(run_, db::text(f->file_name)), main_frame_,
               ps::script_attr_link(summary));
    }
    void finish() { s_.put(list_end); }
    // Where a row's lineage marker is written.
    ps::stream& stream() { return s_; }

private:
    ps::stream& s_;
    const run_context& run_;
    const std::string main_frame_;
};

// The page of the directory at position n: prefix, n and ".html".
std::string directory_page_name(std::string_view prefix, int n) {
    return page_paths::page_of(std::string(prefix) + image(n), page_paths::listing_page_suffix);
}

// html_dir/<prefix><n>.html for the directory at each position n of
// all_dirs, every one, each closed before the next is created; `row` writes
// what a file of the directory's list gets.
template <class Row>
void write_directory_pages(mt::dir_seq all_dirs, std::string_view html_dir, std::string_view prefix,
                           const run_context& run, Row row) {
    // Positions start at 1 and advance for every directory, including those the directory list
    // leaves out; otherwise the links would point at the wrong pages.
    int n = 0;
    for (const mt::dir_rec* d : mt::dir_seqs::view(all_dirs)) {
        page_files::page_file file(std::string(html_dir) + "/" + directory_page_name(prefix, ++n),
                                   run.pages_not_written());
        // The stream is built on the file and the page on the stream, so this order of declaration
        // also destroys them in the safe direction, the file last.
        ps::stream s(file);
        source_list_page page(s, run);
        page.directory_heading(d);
        // The callback writes the complete row or nothing at all, which is how the
        // whole-inspection lists leave out renamed files.
        for (const mt::file_info* f : mt::file_info_seqs::view(d->file_list)) row(page, f);
        page.finish();
        files::close(file);
    }
}

}  // namespace

// ------------------------------------------------------------ whole inspection

void output_source_list_lineage_marker(ps::stream& s, const mt::file_info* f,
                                       const run_context& run,
                                       const mt::dropped_file_mapping* the_dropped_file_mapping) {
    // The rename lookup is skipped for a dropped file, whose marker is already settled.
    const bool dropped = mt::is_dropped(checked(f)->presence);
    put_lineage_marker(
        s, dropped, !dropped && mt::file_is_truly_new_not_rename(run, f, the_dropped_file_mapping));
}

void build_dir_list_file(ps::stream& dir_list, mt::dir_seq all_dirs, const run_context& run) {
    dir_list_page page(dir_list, run);
    page.heading(page_paths::report_page_name(page_paths::report_page::SOURCE_LIST));
    int n = 0;
    for (const mt::dir_rec* d : mt::dir_seqs::view(all_dirs)) {
        // Counted before the test, so a skipped directory still uses up its number. If the second
        // of three directories holds only renamed files, the rows link to pages 1 and 3, while
        // page 2 is written but not linked from here.
        ++n;
        if (!mt::dir_contains_only_renamed_files(d))
            page.row(directory_page_name(page_paths::numbered_source_list_prefix, n), d);
    }
    page.finish();
}

void build_source_list_files(ps::stream& source_list, mt::dir_seq all_dirs,
                             mt::file_info_seq all_files, std::string_view html_dir,
                             const run_context& run,
                             const mt::dropped_file_mapping* the_dropped_file_mapping) {
    {
        source_list_page page(source_list, run);
        page.all_files_heading();
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files)) {
            // A file recorded as renamed gets no row. The callback for the directory pages below
            // repeats this test, and the two must agree for the lists to show the same files.
            if (mt::has_been_renamed(checked(f)->presence)) continue;
            page.row_start();
            // Goes between row_start, which opens the cell, and link, which closes the cell and
            // the row.
            output_source_list_lineage_marker(source_list, f, run, the_dropped_file_mapping);
            page.link(f);
        }
        page.finish();
    }
    // Runs after the list of all files is finished and uses the prefix of build_dir_list_file, so
    // each number in that list's links matches a page created here.
    write_directory_pages(all_dirs, html_dir, page_paths::numbered_source_list_prefix, run,
                          [&](source_list_page& page, const mt::file_info* f) {
                              if (mt::has_been_renamed(checked(f)->presence)) return;
                              page.row_start();
                              output_source_list_lineage_marker(page.stream(), f, run,
                                                                the_dropped_file_mapping);
                              page.link(f);
                          });
}

// ------------------------------------------------------------ partitions

bool partition_file_is_a_rename(const run_context& run, const dropped_files_set& dropped,
                                const mt::file_info* f) {
    // The comparison is by page path: a file counts as a rename when its path equals one recorded
    // for a dropped file.
    return dropped.contains(page_names::page_path(run, checked(f)->file_rec));
}

void set_up_dropped_files_set(dropped_files_set& dropped, const run_context& run) {
    if (dropped.already_built_up()) return;
    // Marked before the early return below, so a run without a comparison also does this work just
    // once and keeps an empty set. New files then all keep their plus marker.
    dropped.mark_built_up();
    if (!run.settings().has_history_database || !db::is_valid_inspection_id(run.comparison_id()))
        return;
    const db::db_handle& handle = run.database();
    // The list is only read here: it is released however the loop ends.
    struct released_at_end {
        // The loop reads records straight from this sequence, so it has to stay allocated until
        // the last page path has been added to the set.
        db::source_history_seqs::seq files;
        ~released_at_end() { db::source_history_seqs::free_seq(files); }
    } old{handle.source_files_in_inspection(run.comparison_id())};
    // Keeps the files of the comparison inspection that the current one lacks. With comparison 4
    // and current 6, a file present in 2 to 4 is added and one present in 2 to 6 is not.
    for (const db::source_history_record& r : db::source_history_seqs::view(old.files))
        if (!db::is_in_range(run.current_id(), handle.source_file_inspection_range(r)))
            dropped.add(page_names::page_path(run, r));
}

void output_partition_source_list_lineage_marker(ps::stream& s, const mt::file_info* f,
                                                 const run_context& run,
                                                 const dropped_files_set& dropped) {
    const bool is_dropped = mt::is_dropped(checked(f)->presence);
    // A new file whose page path is in the dropped set gets the unchanged marker instead of a
    // plus. The set is searched only after the cheaper conditions hold.
    put_lineage_marker(
        s, is_dropped,
        !is_dropped && mt::file_is_new(run, f) && !partition_file_is_a_rename(run, dropped, f));
}

void build_dir_and_source_list_file(std::string_view title_prefix, ps::stream& dir_stream,
                                    ps::stream& source_stream, mt::dir_seq all_dirs,
                                    mt::file_info_seq all_files, std::string_view source_list_name,
                                    std::string_view local_sourcelist_prefix,
                                    std::string_view html_dir, const run_context& run,
                                    const dropped_files_set& dropped) {
    {
        dir_list_page page(dir_stream, run);
        page.partition_heading(title_prefix, source_list_name);
        int n = 0;
        // Every directory gets a row here, with no test for renamed files, so the row count itself
        // is the page number.
        for (const mt::dir_rec* d : mt::dir_seqs::view(all_dirs))
            page.row(directory_page_name(local_sourcelist_prefix, ++n), d);
        page.finish();
    }
    {
        source_list_page page(source_stream, run);
        page.partition_all_files_heading(title_prefix);
        // Unlike the whole-inspection list, no file is skipped for its presence; a rename shows
        // only in the choice of marker.
        for (const mt::file_info* f : mt::file_info_seqs::view(all_files)) {
            page.row_start();
            output_partition_source_list_lineage_marker(source_stream, f, run, dropped);
            page.link(f);
        }
        page.finish();
    }
    // Takes the same sequence and prefix as the directory rows above, which is what makes their
    // links resolve.
    write_directory_pages(all_dirs, html_dir, local_sourcelist_prefix, run,
                          [&](source_list_page& page, const mt::file_info* f) {
                              page.row_start();
                              output_partition_source_list_lineage_marker(page.stream(), f, run,
                                                                          dropped);
                              page.link(f);
                          });
}

void gen_partition_html(int partition_num, mt::dir_seq part_dirs, mt::file_info_seq part_files,
                        const run_context& run, const dropped_files_set& dropped) {
    // Without partitions nothing is created, not even empty pages.
    if (!run.settings().partitioned) return;
    const std::string p = image(partition_num);
    const std::string& html_dir = output_paths::current().html_directory();
    // This name is used twice: to create the file and, passed on below, as the target of the
    // directory list's link to all files of the partition.
    const std::string source_list_name = page_paths::partition_page_name(
        partition_num, page_paths::report_page_name(page_paths::report_page::SOURCE_LIST));
    page_files::page_file source_file(html_dir + "/" + source_list_name, run.pages_not_written());
    const std::string dir_list_name = page_paths::partition_page_name(
        partition_num, page_paths::report_page_name(page_paths::report_page::DIR_LIST));
    page_files::page_file dir_file(html_dir + "/" + dir_list_name, run.pages_not_written());
    // Both streams are open together because one call fills both pages. They are declared after
    // their files and so are destroyed before them.
    ps::stream source_stream(source_file);
    ps::stream dir_stream(dir_file);
    // The prefix ends in a space because the templates join it directly to the next word:
    // partition 3 yields "Partition 3 Directories" and "All Partition 3 Files".
    build_dir_and_source_list_file(
        "Partition " + p + " ", dir_stream, source_stream, part_dirs, part_files, source_list_name,
        page_paths::partition_page_name(partition_num, page_paths::numbered_source_list_prefix),
        html_dir, run, dropped);
    // Closed only after the builder has written the end of both lists.
    files::close(source_file);
    files::close(dir_file);
}

// The caller fills the dropped set with set_up_dropped_files_set first; with an unfilled set,
// renamed files would be marked as new.
void gen_partition_description(const run_context& run, const dropped_files_set& dropped) {
    const int partition = run.listing_step().partition;
    // Declared ahead of the scope guard and the sequences, so the pool is destroyed last, after
    // everything built while it was in use. The lists must therefore not be kept beyond this
    // function.
    utils::storage_management::subpools::subpool local_pool("Local_Pool");
    utils::storage_management::varying_pools::within_pool in_local_pool(local_pool);
    const db::db_handle& handle = run.database();
    mt::var_file_info_seq var_files;
    mt::var_dir_seq var_dirs;
    mt::dir_to_dir_info_mapping dir_mapping;
    for (const db::source_history_record& r :
         db::source_history_seqs::view(handle.source_files_in_inspection(run.current_id()))) {
        const db::spelling name = handle.source_file_name(r);
        // Files of other partitions are left out before get_dir_info is called, so a directory
        // with no file in this partition gets no entry and takes up no page number.
        if (!db::file_in_partition(r, partition)) continue;
        mt::dir_ptr d = mt::get_dir_info(name, var_dirs, dir_mapping);
        // The loop covers only the current inspection, hence the fixed IN_CURRENT; files that have
        // since disappeared are not collected for a partition.
        mt::create_new_file_info(run, r, d, var_files, mt::dropped_enum::IN_CURRENT);
    }
    // Needs the completed sequences, so it follows the loop; the final directory and file lists
    // that the pages are numbered from come from here.
    const mt::overview_lists lists = mt::finish_overview_preparation(var_files, var_dirs);
    gen_partition_html(partition, lists.all_dirs, lists.all_files, run, dropped);
}

}  // namespace st::html_listings
