// The level of a stored message for the page writers, and the comparison of
// a message of the current run with its stored history.
#pragma once

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "utils/messages.hpp"

namespace st::db_message_leveling_and_suppression {

// The level the message patterns give the stored message, computed afresh.
be::be_messages::message_severity_level calculate_message_probability_level(
    const db::message_record& m);

// Whether the message of the current run levels strictly higher than the
// stored message.
bool is_higher_probability(const utils::messages::message& bem, const db::message_record& dbm);

// Before and after the pages of one source file.
void init_for_file();
void finish_for_file();

// Installs is_higher_probability as the comparison the database uses when
// it merges a message of the current run into its history.
void initialize();

}  // namespace st::db_message_leveling_and_suppression
