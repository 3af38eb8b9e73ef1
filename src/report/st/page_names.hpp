// The names of a run's source-file pages: where each source file's pages
// lie below the html folder (the page paths decided for the run, else the
// file's plain path), and the names the report shows of the run's files and
// folders, with what tells apart two that would read the same.  Every
// writer takes a file's page names from here, so they agree with the paths
// decided for the run (st::page_paths).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "db/db_handle.hpp"
#include "st/page_paths.hpp"

namespace st {
class run_context;
}

namespace st::page_names {

// Decides the page paths of every source file whose pages the run writes
// (the current inspection's files and those of the comparison inspection
// that are gone from it) and keeps them in the run, before the first page
// is written (st::page_paths): both programs decide them from the same
// database, so their pages link each other's.
void decide_page_paths(run_context& run);
// The history of the stored source files from inspection first to last:
// each file (with each package it had) and the inspections it is in, with
// its plain page path (PAGES) or plain listing path (LISTINGS, from the last
// part of its name); a file whose names make no path is left out.
std::vector<st::page_paths::file_history> file_histories(const db::db_handle& handle,
                                                         db::inspection_id_type first,
                                                         db::inspection_id_type last,
                                                         st::page_paths::path_kind kind);

// The page path of the version's source file relative to the html folder,
// without suffix: the path decided for the file in the run, else
// package/nick name, or the nick name alone without a package (both names
// checked by st::output_paths).
std::string page_path(const run_context& run, const db::source_history_record& file_rec);
// The last part of that path: the name of the file's pages in their folder
// without suffix (the nick name unless the file meets another).
std::string page_name(const run_context& run, const db::source_history_record& file_rec);
// The folder of the file's pages relative to the html folder: the folder
// part of its page path (its package name unless a folder of it had to take
// another name), or "." without one.
std::string dir_from_html_root(const run_context& run, const db::source_history_record& file_rec);
// The folder the file's pages are written in: the html folder, followed by
// "/" and dir_from_html_root unless that is ".".
std::string page_folder(const run_context& run, const db::source_history_record& file_rec);
// "../" repeated num_uplevels times.
std::string file_prefix(int num_uplevels);

// The display form of a directory name: "." for the empty name or a lone
// "/"; one trailing "/" and then one trailing "/." removed; a "./"
// component hides what comes before it; from the third "/" counted from the
// end, "..." and the rest.  Only "/" separates.
std::string short_dir_name(std::string_view dir);

// The name the report shows of the source file of that full name where it
// shows the file's nick name: the nick name, followed by the part of its
// full name that tells it apart in brackets when another file the report
// shows has the same nick name ("CommandLine.java (m2)").
std::string reader_name(const run_context& run, std::string_view file_name);
// The same where the report shows the file's page path: the page path,
// with that part when another file shown has the same package and nick
// name, so that its page path's "~" suffix is never the only clue.
std::string reader_page_path(const run_context& run, const db::source_history_record& file_rec);
// The name the report shows of a directory: its short name
// (short_dir_name), followed by the part of its name that tells it apart
// in brackets when another directory the report shows has the same short
// name (".../apache/commons/cli (m2)").
std::string reader_dir_name(const run_context& run, std::string_view dir);

}  // namespace st::page_names
