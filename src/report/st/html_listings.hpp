// The folders of the message directory, and the rule that decides whether a
// stored message is shown and counted on the pages.
#pragma once

#include <string>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "utils/spellings.hpp"

namespace st::html_listings {

// The folders of the message directory: 0 "list", 1 "html", 2 "Repository".
enum class dir_kind : int { LIST = 0, HTML = 1, REPOSITORY = 2 };

// <message directory>/<kind word>, followed by "/" and the package name when
// the package name is neither null nor empty (st::output_paths; a package
// name that would lead out of the folder is a CONSTRAINT_ERROR).
std::string dir_name(dir_kind kind, utils::spellings::spelling package_name);

// Whether a stored message of that level is shown on the pages and counted
// there: module, end-of-module and end-of-procedure annotations and the two
// procedure-wide errors never; the other annotations and the non-analyzed
// and unknown call warnings unless suppressed; every other message unless
// suppressed or NOT_AN_ERROR.
bool message_is_printable(const db::message_record& msg,
                          be::be_messages::message_severity_level severity);

}  // namespace st::html_listings
