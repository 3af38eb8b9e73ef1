// Text listings of source files: for every source file named in a message
// file, a plain-text copy of the source in the "list" folder of the output
// directory, with the file's messages inserted after the lines they refer
// to as comments of the source's language ("--#" for Ada, "//#" for Java).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "st/languages.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "utils/output/streams.hpp"
#include "utils/spellings.hpp"

namespace st::source_listings {

struct check_counts {
    bool got_text = false;
    // Lines of the source, counted only while the statistics verbosity is
    // above 0; otherwise 0.
    std::int32_t num_lines = 0;
};

// <message directory>/list, followed by "/" and the package name when the
// package name is neither null nor the empty text.
std::string list_dir_name(utils::spellings::spelling package_name);

// The listing of every source file of the mapping, in its iteration order,
// the names of all of them chosen first among the run's listing paths
// (`listings`, which the run keeps from one message file to the next).
// The list folder is made through the page step (st::page_files
// output_folder): when something the run did not make keeps it from being
// made and `not_written` is given, its failure is kept there once for the
// program to name, and every listing is left out (see gen_text_listing);
// without `not_written` the failure is raised.
void lister_all_files(
    const be::be_messages::message_input_output::file_name_to_messages_mapping& files,
    st::page_paths::listing_paths& listings, page_files::pages_not_written* not_written = nullptr);
void lister_one_file(utils::spellings::spelling file_name,
                     be::be_messages::message_input_output::messages_per_file& info,
                     st::page_paths::listing_paths& listings,
                     page_files::pages_not_written* not_written = nullptr);

// Once every message file of the run is listed: decides the run's listing
// paths from the history and every file listed (st::page_paths::listing_paths
// settle), moves each listing written under another path to its own, and
// writes each listing that could not be written where it was first (kept
// by `listings`) under its own.  A folder that the run made for listings
// before their paths were decided goes once they are moved out of it,
// unless a decided path lies in it.  A listing that cannot reach its path
// (something the run did not make is there, or on the way) is removed, and
// the others are placed all the same; each such listing gives a
// UTILS.CANNOT_CREATE_FILE that names its path and the reason, returned in
// the order they are refused, except where a folder of its path cannot be
// made: the entry in the way of that folder (a file at list/a for list/a/b)
// gives the failure, once for every listing below it
// (st::page_files::page_folder).
std::vector<std::exception_ptr> move_listings_to_their_paths(
    st::page_paths::listing_paths& listings);

// Writes list_dir_name(package)/<nick name>.txt (the directory made when
// missing, the file replaced; the name chosen for the file among
// `listings`, when its listing would meet another's or an overview file)
// from the source text and the file's
// messages, with the current language set from the nick name's extension
// and a pool named after the source file current meanwhile.  A language
// other than ADA_LANGUAGE or JAVA_LANGUAGE is a CONSTRAINT_ERROR, and so is
// a nick name or package that would lead out of the list folder (naming
// the source file); a missing source gives the placeholder line in place
// of the text.  A listing whose file or folder below the list folder
// cannot be made there (something the run did not make is at its name or
// on the way) is kept by `listings` instead, for
// move_listings_to_their_paths; so is one whose write fails for that
// listing alone (too large for the run's file size limit, an I/O error:
// utils::output::files::write_failure, not disk_full), which leaves no
// part of it at its name.  In a list folder that `not_written` leaves out
// every listing is left out: its text is made as it would be, and written
// nowhere nor kept.
check_counts gen_text_listing(std::string_view source_file_name,
                              be::be_messages::message_input_output::messages_per_file& info,
                              st::page_paths::listing_paths& listings,
                              page_files::pages_not_written* not_written = nullptr);

// Writes the listing of one file onto `listing`: the header (the marker,
// the error and message counts with "," between thousands; then the marker
// alone), then the source lines with each message after the line it
// refers to, in the pool's order.  `source` is the text without any end
// mark.  Lines end at LF, CR, CR LF or LF CR and are written with LF; a
// last line without a line end is written without one, unless a message
// follows it.
void gen_one_text_listing(utils::output::streams::stream& listing,
                          st::languages::source_language language,
                          be::be_messages::message_input_output::messages_per_file& info,
                          std::string_view source);

}  // namespace st::source_listings
