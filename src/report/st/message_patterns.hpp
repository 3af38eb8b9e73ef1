// The user's message rules and the level they give one analyzer message.
//
// A rule pairs a pattern (Boolean, string and computed conditions on the
// attributes of a message, all of which must hold) with a level.  The level
// of a message is the highest level of all rules that match it, in the
// order NOT_AN_ERROR < INFORMATIONAL < LOW < MEDIUM < HIGH < SUPPRESSED, so
// a suppressing rule outranks every other.  Annotations are only ever
// suppressed or NOT_AN_ERROR; a message no rule matches has its kind's
// default: INFORMATIONAL for the informational kinds, LOW for every other.
//
// String conditions are glob patterns ("*", "?", "[...]", "{a,b}") matched
// against the whole attribute value, character by character (a UTF-8
// character, not a byte), with the case of every letter ignored: pattern and
// value are both matched in their case_folded form.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "be/be_messages.hpp"
#include "st/message_attributes.hpp"
#include "utils/glob_patterns.hpp"
#include "utils/spellings.hpp"

namespace st::message_patterns {

using be::be_messages::be_message_subkind;
using be::be_messages::error_likelihood_enum;
using be::be_messages::message_severity_level;
using st::message_attributes::message_age_enum;
using st::message_attributes::precomputed_message_attribute_kind;
using st::message_attributes::precomputed_record;
using utils::spellings::spelling;

// The string attributes a condition may name (any letter case); UNKNOWN
// names evaluate to the empty string and report an error line.
enum class string_attribute_enum : std::uint8_t {
    TEXT,
    LIKELIHOOD,
    CHECK_KIND,
    METHOD,
    SUBP,
    UNKNOWN
};
// The computed attributes; UNKNOWN names never hold and report an error line.
enum class computed_attribute_enum : std::uint8_t {
    IS_CHECK,
    IS_ASSIGN_STM_CHECK,
    IS_ASSIGN_STM_OR_PRECOND_CHECK,
    IS_CLASS_DOLLAR,
    SOURCE_IS_ADA,
    SOURCE_IS_JAVA,
    MESSAGE_IS_NEW,
    MESSAGE_IS_DROPPED,
    MESSAGE_IS_UNCHANGED,
    PICKY_MODE,
    MAX_MESSAGES,
    NONPICKY_MODE,
    NOT_MAX_MESSAGES,
    NORMAL_MESSAGES,
    MIN_MESSAGES,
    UNKNOWN,
};

string_attribute_enum string_attribute_of(std::string_view name);
// The flag of that name (any letter case); false for no flag.
bool flag_of(std::string_view name, precomputed_message_attribute_kind& result);
// The text with the case of its letters folded, so that texts that differ
// only in letter case fold alike: a character with a simple (one-character)
// case mapping becomes the lower case of its upper case, as the C library's
// "C.UTF-8" locale maps them (E-acute and e-acute fold to e-acute; capital
// sigma, sigma and final sigma all to sigma).  Only the patterns fold
// beyond ASCII: every other comparison of names and keys folds ASCII
// letters alone.  Bytes that are not UTF-8 stay as they are; without that
// locale on the system, letters fold in ASCII only.
std::string case_folded(std::string_view s);
computed_attribute_enum computed_attribute_of(std::string_view name);

// A condition holds when its test is True and it is not complemented, or
// its test is False and it is.
struct string_attribute_specifier {
    spelling name_of_string_attribute;
    spelling string_to_match;
    string_attribute_enum attribute = string_attribute_enum::UNKNOWN;
    // The pattern case_folded, matched against the case_folded value.
    const utils::glob_patterns::pattern* compiled_pattern = nullptr;
    bool complemented = false;
};
struct boolean_attribute_specifier {
    precomputed_message_attribute_kind boolean_attribute =
        precomputed_message_attribute_kind::IS_BIG_INT;
    bool complemented = false;
};
struct computed_attribute_specifier {
    spelling computed_attribute;
    computed_attribute_enum attribute = computed_attribute_enum::UNKNOWN;
    bool complemented = false;
};

// The arrays are made in the pool current while the rules are read, as the
// pattern is, so a rule table owns only memory of that pool.
struct message_pattern_type {
    std::span<string_attribute_specifier> string_attrs;
    std::span<boolean_attribute_specifier> bool_attrs;
    std::span<computed_attribute_specifier> computed_attrs;
};
static_assert(std::is_trivially_destructible_v<message_pattern_type>);

struct rule_type {
    const message_pattern_type* pattern = nullptr;
    message_severity_level probability = message_severity_level::NOT_AN_ERROR;
};

struct rule_array {
    using allocator_type = std::pmr::polymorphic_allocator<>;
    explicit rule_array(allocator_type allocator = {}) : rules(allocator) {}

    std::pmr::vector<rule_type> rules;
};

// Reads the file into a new rule table, made in the current pool, and
// makes it the one in force.  Any failure of the read propagates, and the
// table in force stays.
void init_rules(std::string_view file_name);

// The level of a message with these attributes: its text, likelihood,
// kind, precomputed flags, procedure display name and age against the
// comparison inspection.  Without a rule table every message has its
// kind's default.
message_severity_level pattern_matching_probability(std::string_view text, error_likelihood_enum l,
                                                    be_message_subkind subkind,
                                                    precomputed_record a,
                                                    std::string_view proc_name,
                                                    message_age_enum age);

// The same level, found by testing every rule in table order, where
// pattern_matching_probability tests only the rules that an index of the
// table finds a message can match (tests and benchmarks compare the two).
message_severity_level level_by_every_rule(std::string_view text, error_likelihood_enum l,
                                           be_message_subkind subkind, precomputed_record a,
                                           std::string_view proc_name, message_age_enum age);

// The table in force (null before the first successful read).
const rule_array* input_rules();
// Whether a table with at least one rule is in force.  Without one the
// level of a message follows from its kind alone: level_without_rules.
bool has_rules();
// The level of a message of the kind that no rule matches.
message_severity_level level_without_rules(be_message_subkind subkind);
// How many "Error in message patterns file: " lines the run has written;
// after six the errors are silent.
int pattern_error_count();
// No table and no error lines yet (tests).
void reset();

}  // namespace st::message_patterns
