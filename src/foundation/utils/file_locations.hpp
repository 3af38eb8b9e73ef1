// A place in a source file (a file and a source position), and sets of such
// places.
#pragma once

#include <string>

#include "utils/hash_sets.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams.hpp"
#include "utils/spellings.hpp"

namespace utils::file_locations {

struct file_location {
    spellings::spelling file_name;
    messages::source_position src_pos;

    friend bool operator==(const file_location& a, const file_location& b) = default;
};

// The hash of the file name: every place in one file hashes alike.
hash_value hash(const file_location& l);

struct file_location_hash {
    hash_value operator()(const file_location& l) const { return hash(l); }
};
struct file_location_equal {
    bool operator()(const file_location& a, const file_location& b) const { return a == b; }
};

using file_location_sets = hash_sets::instance<file_location, file_location_hash,
                                               file_location_equal, "File_Location_Sets">;
using file_location_set = file_location_sets::set;

// "a.adb:12:5": the file name, ':' and the position's image.
std::string full_location_image(const file_location& l);

// "{" then the places in the set's order, separated by ", ", then "}".
void display_set(output::streams::stream& s, const file_location_set& set);
// What display_set writes, as a text.
std::string set_image(const file_location_set& set);
// display_set on the debugging output.
void dump_set(const file_location_set& set);

// Creates the pool of the sets.  Idempotent.
void initialize();

}  // namespace utils::file_locations
