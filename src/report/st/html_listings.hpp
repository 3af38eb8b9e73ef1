// Page paths of source files and the rule that decides whether a stored
// message is shown and counted on the pages.
#pragma once

#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "db/db_handle.hpp"
#include "st/page_paths.hpp"

namespace st {
class run_context;
}

namespace st::html_listings {

// The folders of the message directory: 0 "list", 1 "html", 2 "Repository".
enum class dir_kind : int { LIST = 0, HTML = 1, REPOSITORY = 2 };

// <message directory>/<kind word>, followed by "/" and the package name when
// the package name is neither null nor empty (st::output_paths; a package
// name that would lead out of the folder is a CONSTRAINT_ERROR).
std::string dir_name(dir_kind kind, utils::spellings::spelling package_name);

// The page paths of every source file whose pages the run writes (the
// current inspection's files and those of the comparison inspection that
// are gone from it), decided before the first page is written
// (st::page_paths): both programs decide them from the same database, so
// their pages link each other's.
void decide_page_paths(const run_context& run);
// The history of the stored source files from inspection first to last:
// each file (with each package it had) and the inspections it is in, with
// its plain page path (PAGES) or plain listing path (LISTINGS, from the last
// part of its name); a file whose names make no path is left out.
std::vector<st::page_paths::file_history> file_histories(const db::db_handle& handle,
                                                         db::inspection_id_type first,
                                                         db::inspection_id_type last,
                                                         st::page_paths::path_kind kind);

// The page path of the version's source file relative to the html folder,
// without suffix: the path decided for the file, else package/nick name, or
// the nick name alone without a package (both names checked by
// st::output_paths).
std::string nick_name_from_html_root(const db::source_history_record& file_rec);
// The last part of that path: the name of the file's pages in their folder
// without suffix (the nick name unless the file meets another).
std::string page_name(const db::source_history_record& file_rec);
// The page path decided for the source file of that full name, or null.
const std::string* decided_page_path(std::string_view file_name);
// The name the report shows of the source file of that full name where it
// shows the file's nick name: the nick name, followed by the part of its
// full name that tells it apart in brackets when another file the report
// shows has the same nick name ("CommandLine.java (m2)").
std::string reader_name(std::string_view file_name);
// The same where the report shows the file's page path: the page path,
// with that part when another file shown has the same package and nick
// name, so that its page path's "~" suffix is never the only clue.
std::string reader_page_path(const db::source_history_record& file_rec);
// The name the report shows of a directory: its short name
// (message_tables::short_dir_name), followed by the part of its name that
// tells it apart in brackets when another directory the report shows has
// the same short name (".../apache/commons/cli (m2)").
std::string reader_dir_name(std::string_view dir);
// The folder of the file's pages relative to the html folder: the folder
// part of its page path (its package name unless a folder of it had to take
// another name), or "." without one.
std::string dir_from_html_root(const db::source_history_record& file_rec);
// The folder the file's pages are written in: the html folder, followed by
// "/" and dir_from_html_root unless that is ".".
std::string page_folder(const run_context& run, const db::source_history_record& file_rec);
// "../" repeated num_uplevels times.
std::string file_prefix(int num_uplevels);
// Whether a history database is in use (pages then show base and delta
// columns).
bool is_display_with_database();

// Whether a stored message of that level is shown on the pages and counted
// there: module, end-of-module and end-of-procedure annotations and the two
// procedure-wide errors never; the other annotations and the non-analyzed
// and unknown call warnings unless suppressed; every other message unless
// suppressed or NOT_AN_ERROR.
bool message_is_printable(const db::message_record& msg,
                          be::be_messages::message_severity_level severity);

}  // namespace st::html_listings
