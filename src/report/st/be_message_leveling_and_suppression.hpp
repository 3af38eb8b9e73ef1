// The level that the message-pattern rules give an analyzer message of the
// current run.  `initialize` installs level_by_message_patterns as the
// analyzer messages' level function (be::be_messages::set_message_level_function),
// so the messages' own writers print it.
#pragma once

#include "be/be_messages.hpp"

namespace st::be_message_leveling_and_suppression {

// The level of `m` by the analyzer messages' level function (the default,
// INFORMATIONAL for informational subkinds and LOW for every other, until
// `initialize`); CONSTRAINT_ERROR when `m` is not an analyzer message.
be::be_messages::message_severity_level calculate_message_probability_level(
    const utils::messages::message& m);

// The level the message patterns give a message of the current run (age
// ADDED): matched with its readable text, its likelihood and precomputed
// flags when it is a check (CHECK_CANNOT_FAIL and no flags otherwise, but a
// suspicious precondition's flags for that warning), and its procedure's
// display name.  The current language (which SOURCE_IS_ADA and
// SOURCE_IS_JAVA test) is the caller's to set.  CONSTRAINT_ERROR when `m`
// is not an analyzer message.
be::be_messages::message_severity_level level_by_message_patterns(
    const utils::messages::message& m);

// Installs level_by_message_patterns as the level function of the analyzer
// messages.
void initialize();

}  // namespace st::be_message_leveling_and_suppression
