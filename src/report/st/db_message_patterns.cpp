/*
 * Levels a message from the history database by decoding its stored fields and passing them to the
 * same pattern rules that level messages of the current run. The message's age comes from testing
 * its inspection range against the current inspection and a comparison inspection. That comparison
 * id is obtained through a replaceable function pointer, the state shared by the setter and the
 * leveling, so the function has to be installed before the first message is leveled for the ages
 * to reflect it.
 */
#include "st/db_message_patterns.hpp"

#include "db/xml/database.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns.hpp"

namespace st::db_message_patterns {

namespace {

using st::message_attributes::message_age_enum;

db::inspection_id_type no_comparison() { return db::no_inspection_id; }

// The pointer is a function-local static, initialized on first use, and is returned by reference
// so that the setter can assign through it.
comparison_inspection_function& comparison() {
    static comparison_inspection_function f = &no_comparison;
    return f;
}

// The sentinel is tested before the range, so an absent comparison inspection contains no message
// and everything in the current inspection counts as ADDED.
bool present_in(db::inspection_id_type id, const db::message_record& m) {
    return id != db::no_inspection_id && db::is_in_range(id, m.inspection_range);
}

// The text of the message's procedure; empty when its locator is unknown.
std::string_view procedure_text(const db::message_record& m) {
    const auto* locator = db::xml::database::id_to_message_locator_mappings::lookup_optional_cptr(
        db::xml::database::the_tables().id_to_message_locator_mapping, m.message_key.locator_id);
    return locator != nullptr ? db::text((*locator)->proc) : std::string_view();
}

}  // namespace

std::string procedure_of(const db::message_record& m) { return std::string(procedure_text(m)); }

// For a message present in inspections 5 to 7: current 7 with comparison 4 gives ADDED, current 7
// with comparison 6 gives UNCHANGED, and current 8 gives DROPPED whatever the comparison is.
message_age_enum message_age(const db::message_record& m, db::inspection_id_type current,
                             db::inspection_id_type comparison) {
    const bool in_current = present_in(current, m);
    if (in_current && !present_in(comparison, m)) return message_age_enum::ADDED;
    return in_current ? message_age_enum::UNCHANGED : message_age_enum::DROPPED;
}

comparison_inspection_function set_comparison_inspection_function(
    comparison_inspection_function f) {
    comparison_inspection_function previous = comparison();
    // Null puts the default back rather than being stored, because the leveling calls through the
    // pointer without a test. The former function is returned so that a caller can restore it.
    comparison() = f != nullptr ? f : &no_comparison;
    return previous;
}

be::be_messages::message_severity_level pattern_matching_probability(const db::message_record& m) {
    // The comparison inspection is settled at its first use, whether or not
    // a rule looks at the message's age.
    const db::inspection_id_type comparison_id = comparison()();
    // No rule to match: the message's other attributes are not decoded.
    if (!st::message_patterns::has_rules())
        return st::message_patterns::level_without_rules(m.message_key.message_kind);
    return st::message_patterns::pattern_matching_probability(
        db::text(m.message),
        st::message_leveling_and_suppression::decode_likelihood(db::text(m.message_likelihood)),
        m.message_key.message_kind,
        be::be_messages::retrieve_precomputed_attributes_from_database_form(m.message_attributes),
        procedure_text(m), message_age(m, db::xml::database::current_id(), comparison_id));
}

std::string get_string_attribute_from_message(const db::message_record& m, std::string_view name) {
    using enum st::message_patterns::string_attribute_enum;
    switch (st::message_patterns::string_attribute_of(name)) {
        case TEXT:
            return std::string(db::text(m.message));
        case LIKELIHOOD:
            return std::string(db::text(m.message_likelihood));
        case CHECK_KIND:
            return std::string(be::be_messages::image(m.message_key.message_kind));
        case METHOD:
        case SUBP:
            return procedure_of(m);
        case UNKNOWN:
            break;
    }
    return {};
}

}  // namespace st::db_message_patterns
