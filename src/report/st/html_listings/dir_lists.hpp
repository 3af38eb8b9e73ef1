// The directory and source lists of the report's left-hand frames: for the
// whole inspection dirlist.html, sourcelist.html and sourcelist_<n>.html
// (one per directory, n its position in the sorted directory list); and for
// each partition p of a partitioned inspection the same three kinds of page
// restricted to the partition's files, Part<p>_dirlist.html,
// Part<p>_sourcelist.html and Part<p>_sourcelist_<n>.html.  Each file row
// carries a lineage marker: "+" for a file new since the comparison
// inspection that is not the rename of a dropped file, "-" for a dropped
// file.
//
// Names from input (directory names, file names, page paths) are escaped
// for the place they land in: HTML text, an attribute value, or a script
// string inside an onClick attribute.
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/run_context.hpp"

namespace st::html_listings {

// ------------------------------------------------------------ whole inspection

// dirlist.html into `dir_list`: "All Files" and a row per directory of
// all_dirs, except a directory whose files were all renamed; the rows link
// sourcelist_<n>.html, n the directory's position in all_dirs (counted also
// for the directories left out).
void build_dir_list_file(html_output::page_stream::stream& dir_list,
                         message_tables::dir_seq all_dirs, const run_context& run);

// sourcelist.html into `source_list` (every file of all_files that was not
// renamed), then html_dir/sourcelist_<n>.html for every directory of
// all_dirs (one whose files were all renamed gets an empty table), each
// page closed before the next is created.  The markers tell renames by the
// dropped-file mapping.
void build_source_list_files(html_output::page_stream::stream& source_list,
                             message_tables::dir_seq all_dirs,
                             message_tables::file_info_seq all_files, std::string_view html_dir,
                             const run_context& run,
                             const message_tables::dropped_file_mapping* the_dropped_file_mapping);

// The marker of a row of the whole inspection's lists: "-&nbsp;" for a
// dropped file, "+&nbsp;" for a new file that is not a rename (by the
// dropped-file mapping), else "&nbsp;&nbsp;".
void output_source_list_lineage_marker(
    html_output::page_stream::stream& s, const message_tables::file_info* f, const run_context& run,
    const message_tables::dropped_file_mapping* the_dropped_file_mapping);

// ------------------------------------------------------------ partitions

// Whether the file's page path in the run is that of a dropped file of the
// comparison inspection.
bool partition_file_is_a_rename(const run_context& run, const dropped_files_set& dropped,
                                const message_tables::file_info* f);

// Builds `dropped` once: nothing when it is already built, without a
// history database or without a valid comparison inspection; otherwise the
// page path of every source file of the run's comparison inspection that
// is not in its current one.
void set_up_dropped_files_set(dropped_files_set& dropped, const run_context& run);

// The marker of a row of a partition's lists: "-&nbsp;" for a dropped
// file, "+&nbsp;" for a new file whose page path is not a dropped file's,
// else "&nbsp;&nbsp;".
void output_partition_source_list_lineage_marker(html_output::page_stream::stream& s,
                                                 const message_tables::file_info* f,
                                                 const run_context& run,
                                                 const dropped_files_set& dropped);

// A partition's directory list into dir_stream (title_prefix before
// "Directories" and "Files", a row per directory linking
// local_sourcelist_prefix<n>.html), its list of all files into
// source_stream (source_list_name is that page's name), and
// html_dir/local_sourcelist_prefix<n>.html for every directory.
void build_dir_and_source_list_file(
    std::string_view title_prefix, html_output::page_stream::stream& dir_stream,
    html_output::page_stream::stream& source_stream, message_tables::dir_seq all_dirs,
    message_tables::file_info_seq all_files, std::string_view source_list_name,
    std::string_view local_sourcelist_prefix, std::string_view html_dir, const run_context& run,
    const dropped_files_set& dropped);

// The page set of partition partition_num in html/,
// replacing earlier pages of those names: Part<p>_sourcelist.html,
// Part<p>_dirlist.html and Part<p>_sourcelist_<n>.html.  Nothing for an
// inspection that is not partitioned.
void gen_partition_html(int partition_num, message_tables::dir_seq part_dirs,
                        message_tables::file_info_seq part_files, const run_context& run,
                        const dropped_files_set& dropped);

// The file and directory records of the current partition's source files
// (no message tables: zero counts), in the message tables' long-lived pool,
// and the partition's page set (gen_partition_html for the partition of the
// run's listing step).  Temporaries live in a pool "Local_Pool" for the call.
void gen_partition_description(const run_context& run, const dropped_files_set& dropped);

}  // namespace st::html_listings
