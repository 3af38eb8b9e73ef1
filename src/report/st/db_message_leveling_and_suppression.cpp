#include "st/db_message_leveling_and_suppression.hpp"

#include "db/add_messages.hpp"
#include "st/be_message_leveling_and_suppression.hpp"
#include "st/db_message_patterns.hpp"

namespace st::db_message_leveling_and_suppression {

be::be_messages::message_severity_level calculate_message_probability_level(
    const db::message_record& m) {
    return st::db_message_patterns::pattern_matching_probability(m);
}

bool is_higher_probability(const utils::messages::message& bem, const db::message_record& dbm) {
    return st::be_message_leveling_and_suppression::level_by_message_patterns(bem) >
           calculate_message_probability_level(dbm);
}

// Levels are computed afresh on every call, so there is nothing to keep
// per file.
void init_for_file() {}
void finish_for_file() {}

void initialize() { db::set_higher_probability_function(&is_higher_probability); }

}  // namespace st::db_message_leveling_and_suppression
