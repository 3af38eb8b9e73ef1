// The HTML step of one partition: which pages of the html folder each
// partition's call writes, the pages of every source file (and of every
// file dropped since the comparison inspection), the text overview, the
// message status overview, the annotation placeholder and the error
// history.
//
// The main procedure calls gen_listings_from_database once for each good
// partition, in partition order, after the whole inspection is in the
// history database.  The pages of single files, the overview pages, the
// installation copies and the error history are written only in the call
// for the last good partition; the text overview and the status overview
// are written from the counts of every file, in the last good partition's
// call and in the first other call.  Later calls that are not the last
// good partition's would write them again byte for byte, so they write only
// their partition's lists: building every file's tables in each call made
// the step cost the partitions times the messages.
//
// Which file writes which page (html_listings/):
//   source_pages.cpp            the page set of one source file
//   source_pages_listing.cpp    <file>.html and <file>-msgs.html
//   source_pages_messages.cpp   the message tables of <file>-msgs.html
//   source_pages_summary.cpp    <file>-sum.html
//   simple_pages.cpp            <file>-frameset.html, annotations-overview.html
//                               (its placeholder)
//   overview_pages.cpp          index.html, titlebar.html, overview.html,
//                               overview_tabs.html, partitions_for_files.html
//   dir_lists.cpp               dirlist.html, sourcelist.html and per partition
//   installation_files.cpp      the copies of the installation's files
//   error_history_page.cpp      error_history.html
//   fragments.cpp               the pieces the pages share
#pragma once

#include <vector>

#include "db/db.hpp"
#include "st/message_tables.hpp"
#include "st/run_context.hpp"
#include "utils/spellings.hpp"

namespace st::html_listings {

// The HTML step of `partition` (0 for an inspection that is not
// partitioned) for the run's current inspection against its comparison
// inspection; what one call keeps for the next is the run's
// (run_context::listing_step).  partition_success[p - 1] tells whether
// partition p was read without failure; last_good_partition is the run's
// last good partition.  Returns the inspection's total error count (the
// text overview's total), which the call also keeps in
// run.listing_step().total_errors as soon as it is counted, before any
// overview is written.  A failure while one file's pages are written (a
// full disk, a source that cannot be read) is logged ("Tool limitation
// ...") and passed on once every other file's tables are counted, without
// their pages: the count does not depend on it.  Every page and folder of
// pages goes through the page step (st::page_files): one that something
// the run did not make keeps from being created is none; it goes to
// run.pages_not_written(), and the call writes every other page.  The html
// or list folder itself that cannot be made fails the call, once it has
// gone on without what lies below that folder.
int gen_listings_from_database(run_context& run, int partition,
                               const std::vector<bool>& partition_success, int last_good_partition);

// The message lists a file's tables are built from.
using file_messages = message_tables::file_messages;

// The tables of one source file (counted into its file and directory
// records) and, in the last good partition's call, its pages: a current
// file's from the current inspection's messages, a dropped file's (a record
// made IS_DROPPED) from the comparison inspection's (and the file is entered
// in dropped_files so that its rename finds it).
void gen_html_listing_from_database(run_context& run, const db::source_history_record& file_rec,
                                    message_tables::file_info_ptr current_file_info,
                                    message_tables::dir_ptr current_dir_info,
                                    const file_messages& messages,
                                    message_tables::dropped_file_mapping* dropped_files);

}  // namespace st::html_listings
