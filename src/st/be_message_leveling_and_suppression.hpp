// The level that the message-pattern rules give an analyzer message.  The
// rules themselves are installed later through `set_level_hook`; until then
// the default applies: INFORMATIONAL for informational subkinds,
// LOW for every other.
#pragma once

#include "be/be_messages.hpp"

namespace st::be_message_leveling_and_suppression {

using level_function = be::be_messages::message_severity_level (*)(const utils::messages::message& m);

// The level of `m`; CONSTRAINT_ERROR when `m` is not an analyzer message.
be::be_messages::message_severity_level calculate_message_probability_level(const utils::messages::message& m);

// The level used while no pattern rules are installed.
be::be_messages::message_severity_level default_message_probability_level(const utils::messages::message& m);

// Installs the function that computes levels (null restores the default);
// returns the one installed before.
level_function set_level_hook(level_function f);

// The level the message patterns give a message of the current run (age
// ADDED): matched with its readable text, its likelihood and precomputed
// flags when it is a check (CHECK_CANNOT_FAIL and no flags otherwise, but a
// suspicious precondition's flags for that warning), and its procedure's
// display name.  The current language (which SOURCE_IS_ADA and
// SOURCE_IS_JAVA test) is the caller's to set.  CONSTRAINT_ERROR when `m`
// is not an analyzer message.
be::be_messages::message_severity_level level_by_message_patterns(const utils::messages::message& m);

// Installs level_by_message_patterns as the level function.
void initialize();

}  // namespace st::be_message_leveling_and_suppression
