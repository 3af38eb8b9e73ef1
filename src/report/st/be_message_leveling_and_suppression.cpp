/*
 * Breaks a message of the current run into subkind, likelihood, flags, text and procedure name and
 * lets the pattern rules turn these into a level. Once initialize has run,
 * calculate_message_probability_level gets to level_by_message_patterns through the installed
 * function pointer.
 */
#include "st/be_message_leveling_and_suppression.hpp"

#include "st/languages.hpp"
#include "st/message_patterns.hpp"

namespace st::be_message_leveling_and_suppression {

be::be_messages::message_severity_level calculate_message_probability_level(
    const utils::messages::message& m) {
    return be::be_messages::current_run_message_level(m);
}

be::be_messages::message_severity_level level_by_message_patterns(
    const utils::messages::message& m) {
    using be::be_messages::be_message_subkind;
    using be::be_messages::error_likelihood_enum;
    const be::be_messages::be_message_kind& kind = be::be_messages::be_kind(m);
    const be_message_subkind subkind = kind.subkind();
    // No rule to match: the message's text and names are not made.
    if (!st::message_patterns::has_rules())
        return st::message_patterns::level_without_rules(subkind);
    // Likelihood is read for check kinds alone, and flags for checks and the suspicious
    // precondition warning; other subkinds go to the rules with these starting values.
    error_likelihood_enum likelihood = error_likelihood_enum::CHECK_CANNOT_FAIL;
    st::message_attributes::precomputed_record flags =
        st::message_attributes::precomputed_attributes_default;
    if (be::be_messages::is_check_kind(subkind)) {
        likelihood = kind.likelihood();
        flags = kind.precomputed_attributes();
    } else if (subkind == be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING) {
        flags = kind.precond_precomputed_attributes();
    }
    // The age is a constant because no inspection range is consulted here; the stored-message
    // counterpart derives it from two inspection ids.
    return st::message_patterns::pattern_matching_probability(
        be::be_messages::readable_text(m), likelihood, subkind, flags,
        be::be_messages::procedure_name(kind, st::languages::get_cur_lang()),
        st::message_attributes::message_age_enum::ADDED);
}

void initialize() { be::be_messages::set_message_level_function(&level_by_message_patterns); }

}  // namespace st::be_message_leveling_and_suppression
