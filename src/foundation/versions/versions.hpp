// The program's revision and date, cut from the keyword strings generated
// for this build, or a fixed placeholder when diffable output is asked for
// so that outputs of different builds compare equal.
#pragma once

#include <string>

namespace versions {

// Characters 12 to 17 of the revision keyword (the text after "$Revision: ").
std::string rcs_revision();
// "?.???" when diffable, else rcs_revision().
std::string rcs_revision(bool diffable);

// Characters 8 to 26 of the date keyword: "YYYY/MM/DD hh:mm:ss".
std::string rcs_timestamp();
// "?.???" when diffable, else rcs_timestamp().
std::string rcs_timestamp(bool diffable);

// "rel-" and the revision with every '.' replaced by '-'.
std::string cvs_tag();

// The keyword strings themselves, as generated for this build.
const char* revision_keyword();
const char* date_keyword();

}  // namespace versions
