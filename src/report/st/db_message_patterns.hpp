// The level the message patterns give a message stored in the history
// database, and the string attributes of such a message.
#pragma once

#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "st/message_attributes.hpp"

namespace st::db_message_patterns {

// The stored message matched with its stored text, its decoded likelihood,
// its kind, its stored flags, its procedure's name and its age.
be::be_messages::message_severity_level pattern_matching_probability(const db::message_record& m);

// TEXT: the stored text; LIKELIHOOD: the stored likelihood text, undecoded;
// CHECK_KIND: the kind's literal; METHOD, SUBP: the procedure's name; any
// other name (in any letter case) the empty string.
std::string get_string_attribute_from_message(const db::message_record& m, std::string_view name);

// The procedure of the message's locator; empty for a module-level message
// or a locator that is not stored.
std::string procedure_of(const db::message_record& m);

// ADDED when the message is present in the current inspection and not in
// the comparison inspection (new, or back again); else UNCHANGED when it is
// present in the current inspection; else DROPPED.
st::message_attributes::message_age_enum message_age(const db::message_record& m,
                                                     db::inspection_id_type current,
                                                     db::inspection_id_type comparison);

// The comparison inspection the ages are taken against; until a function
// is installed, none (db::no_inspection_id), as in a run without database.
using comparison_inspection_function = db::inspection_id_type (*)();
comparison_inspection_function set_comparison_inspection_function(comparison_inspection_function f);

}  // namespace st::db_message_patterns
