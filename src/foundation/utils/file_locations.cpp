/*
 * Hashes source locations and renders them as text; display_set does the formatting for both
 * set_image, which collects it in a storage stream, and dump_set.
 */
#include "utils/file_locations.hpp"

#include "utils/output/streams/debug.hpp"
#include "utils/output/streams/storage.hpp"

namespace utils::file_locations {

// Leaving out the position still agrees with equality: equal locations have equal file names.
// Places in one file collide and are told apart by operator==.
hash_value hash(const file_location& l) { return spellings::hash_spelling(l.file_name); }

std::string full_location_image(const file_location& l) {
    return spellings::to_string(l.file_name) + ":" + messages::srcpos_image(l.src_pos);
}

void display_set(output::streams::stream& s, const file_location_set& set) {
    output::streams::put(s, '{');
    // Puts the separator before each element but the first, so an empty set prints "{}".
    bool first = true;
    file_location_sets::iterate(set, [&](const file_location& l) {
        if (!first) output::streams::put(s, std::string_view(", "));
        first = false;
        output::streams::put(s, std::string_view(full_location_image(l)));
    });
    output::streams::put(s, '}');
}

std::string set_image(const file_location_set& set) {
    output::streams::storage::stream s;
    display_set(s, set);
    return s.contents();
}

void dump_set(const file_location_set& set) {
    display_set(output::streams::debug::debug_output(), set);
}

void initialize() { file_location_sets::initialize(); }

}  // namespace utils::file_locations
