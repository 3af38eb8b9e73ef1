// The text overview of a partition in the list folder of the output
// directory: overview.txt with counts per directory, per file and per
// message kind; with the debug flag "csv" also overview.csv (one line per
// file and kind) and delta_flag.txt (whether anything was added or dropped
// against the comparison inspection); with "old_style" old_overview.txt,
// the same overview in the older columns.
//
// With a history database in use each severity (HIGH, MEDIUM, LOW) shows
// base, dropped, added and now; without one, the one count.  Texts are
// written as they are: these are plain text files.
//
// A file taken over by its rename (HAS_BEEN_RENAMED) has no row, kind row
// or CSV line, and a directory of only such files none either: the rename
// carries its counts, in its own directory's, so that every file row,
// directory row and total of the overview adds up.
#pragma once

#include <string>

#include "db/db.hpp"
#include "st/message_tables.hpp"
#include "st/page_files.hpp"
#include "st/run_context.hpp"
#include "utils/output/streams.hpp"

namespace st::text_listing {

using stream = utils::output::streams::stream;

// Writes overview.txt (and the files its debug flags ask for), unless
// all_files is empty, when nothing is written and the result is 0.  The
// result is the total of now counts of the kind summary (of the old-style
// summary when "old_style" is on), whether the files could be written or
// not: each goes through the page step (st::page_files), and a list
// folder that cannot be made is the run's listing step's to raise.
int gen_overview_listing(const run_context& run, message_tables::dir_seq all_dirs,
                         message_tables::file_info_seq all_files);

// The pieces of the rows, each ending its line where it says so;
// with_database tells whether the run keeps a history database
// (run_context::has_history_database).

// The count row of HIGH, MEDIUM, LOW: groups joined by ",   ", the line
// ended by a blank and a line end.  A group is "base,-dropped,added,now"
// with a database, the added count alone without one.
void display_error_counts(stream& s, const st::message_tables::error_counts_array& counts,
                          bool with_database);
// The same from one message kind of a summary.
void display_summary_counts(stream& s, st::message_tables::subkind chk,
                            const st::message_tables::summary_counts_array& summary,
                            bool with_database);
// The column names of HIGH, MEDIUM, LOW and a line end.
void error_header(stream& s, bool with_database);
// The kind summary of all files and of the whole system; returns the total
// of now counts.
int print_file_summary_table(const run_context& run, st::message_tables::file_info_seq all_files,
                             stream& overview, bool with_database);

// The total of now counts that the kind summary ends with (the result of
// gen_overview_listing), counted without writing anything.
int total_now_count(message_tables::file_info_seq all_files);

void gen_csv_listing(const run_context& run, message_tables::dir_seq all_dirs,
                     const std::string& list_dir);
void gen_delta_flag_file(const std::string& list_dir, int delta_count,
                         page_files::pages_not_written* not_written = nullptr);
int old_gen_overview_listing(const run_context& run, message_tables::dir_seq all_dirs,
                             message_tables::file_info_seq all_files);

}  // namespace st::text_listing
