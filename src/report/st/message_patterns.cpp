/*
 * Gives a message its severity level from a table of pattern rules. init_rules reads the table,
 * builds an index over it and puts both in one static state, which the leveling functions consult.
 * For each message, pattern_matching_probability wraps the attributes in a message_values, lets
 * the index pick candidate rules, and level_by_rules tests them and combines the levels of those
 * that match. When no rule matches, or none were read, the level follows from the message's
 * subkind alone. The name lookups turn attribute names into enumerators, and case_folded gives the
 * form in which string values are compared.
 */
#include "st/message_patterns.hpp"

#include <locale.h>
#include <wctype.h>

#include <array>

#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_patterns/rule_index.hpp"
#include "st/message_patterns/xml_files.hpp"
#include "std_output/impure.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"
#include "utils/strings/utf8.hpp"

namespace st::message_patterns {

namespace {

namespace config = st::inspection_configuration;

// The table and its index belong together: init_rules replaces both at once, and both are null
// before the first read and after reset.
struct state {
    const rule_array* input_rules = nullptr;
    // The rules of input_rules a message can match.
    const rule_index::index* index = nullptr;
    // Counts the lines written since the start or the last reset; reading another file does not
    // set it back.
    int pattern_error_count = 0;
};

state& the_state() {
    static state* s = new state();
    return *s;
}

// Error lines stop after this many.
constexpr int max_error_lines = 6;

// Runs while messages are being leveled, so the same unknown name comes up again for each message
// that reaches its condition. The limit keeps that from flooding the output: the sixth line is
// written, the seventh call returns at once.
void error_line(std::string_view name, std::string_view what) {
    state& s = the_state();
    if (s.pattern_error_count >= max_error_lines) return;
    ++s.pattern_error_count;
    const std::string line = "Error in message patterns file: " + std::string(name) +
                             " not a recognized " + std::string(what) + " attribute.";
    if (config::inspection().logging_output)
        st::logging::add_to_log_file(line);
    else
        std_output::impure::put_line(line);
}

template <char (*Fold)(char)>
std::string folded(std::string_view s) {
    std::string result(s);
    for (char& c : result) c = Fold(c);
    return result;
}
constexpr auto upper = utils::strings::to_upper;
constexpr auto lower = utils::strings::to_lower;

// The case mappings of every Unicode letter, from the C library's "C.UTF-8"
// locale, loaded once for the patterns alone: the program's own locale (and
// with it every other conversion) stays "C".  Null when the system has no
// such locale.
locale_t unicode_case_mappings() {
    // The static makes newlocale run at the first call only; a null result is kept as well and not
    // tried again.
    static const locale_t mappings = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return mappings;
}

// The lower case of the upper case, so that every case form of a letter
// folds alike: final sigma goes through capital sigma to sigma, and the
// title case of a digraph through its capital to its small form.
char32_t folded_character(char32_t c) {
    const locale_t mappings = unicode_case_mappings();
    // Without the locale the character stays as it is, so letters outside ASCII then match only in
    // the same case. ASCII letters do not come through here; case_folded lowers them itself.
    if (mappings == nullptr) return c;
    const wint_t upper_case = ::towupper_l(static_cast<wint_t>(c), mappings);
    return static_cast<char32_t>(::towlower_l(upper_case, mappings));
}

// Only the name looked up is folded, so the names in the table must be written in upper case or
// they can never be found: "check_kind" becomes "CHECK_KIND" and matches that entry.
template <class Enum, std::size_t N>
Enum lookup_name(std::string_view name,
                 const std::array<std::pair<std::string_view, Enum>, N>& names, Enum unknown) {
    const std::string key = folded<upper>(name);
    for (const auto& [text, value] : names)
        if (key == text) return value;
    return unknown;
}

// The attributes of the one message being leveled; the case_folded string
// values are made when a string condition first asks for them.
class message_values {
public:
    // Keeps views of the text and the procedure name, not copies, so the caller's characters must
    // outlive the object.
    message_values(std::string_view text, error_likelihood_enum l, be_message_subkind subkind,
                   precomputed_record a, std::string_view proc_name, message_age_enum age)
        : text_(text), l_(l), subkind_(subkind), a_(a), proc_name_(proc_name), age_(age) {}

    bool flag(precomputed_message_attribute_kind k) const { return a_.get(k); }

    // The case_folded value; UNKNOWN gives the empty string.
    std::string_view folded_value(string_attribute_enum attribute) {
        // SUBP is another name for METHOD and shares its slot, so the procedure name is folded
        // once even when rules use both.
        const auto slot = static_cast<std::size_t>(
            attribute == string_attribute_enum::SUBP ? string_attribute_enum::METHOD : attribute);
        // This test has to come before made_ is indexed, since UNKNOWN has no slot of its own.
        if (attribute == string_attribute_enum::UNKNOWN) return {};
        // A separate flag is needed because a folded value may itself be empty, which would
        // otherwise look like one not yet made.
        if (!made_[slot]) {
            made_[slot] = true;
            switch (attribute) {
                case string_attribute_enum::TEXT:
                    values_[slot] = case_folded(text_);
                    break;
                case string_attribute_enum::LIKELIHOOD:
                    values_[slot] = case_folded(be::be_messages::readable_likelihood(l_));
                    break;
                case string_attribute_enum::CHECK_KIND:
                    values_[slot] = case_folded(be::be_messages::image(subkind_));
                    break;
                default:
                    // METHOD and SUBP both end here.
                    values_[slot] = case_folded(proc_name_);
                    break;
            }
        }
        // A slot is not written again once made, so the view stays valid as long as this object
        // does.
        return values_[slot];
    }

    bool computed(computed_attribute_enum attribute) const {
        using enum computed_attribute_enum;
        using be::be_messages::be_message_subkind;
        const config::config_record& c = config::inspection();
        switch (attribute) {
            case IS_CHECK:
                return be::be_messages::is_check_kind(subkind_);
            case IS_ASSIGN_STM_CHECK:
                return be::be_messages::is_assign_stm_check(subkind_);
            case IS_ASSIGN_STM_OR_PRECOND_CHECK:
                return be::be_messages::is_assign_stm_check(subkind_) ||
                       subkind_ == be_message_subkind::PRECONDITION_CHECK;
            case IS_CLASS_DOLLAR: {
                // The first search rules out texts without the word at all; the others ask that it
                // begin the text or follow a blank, "(" or ".". So "call to a.class$b" holds,
                // while "MYCLASS$" does not.
                const std::string t = folded<upper>(text_);
                return t.find("CLASS$") != std::string::npos &&
                       (t.starts_with("CLASS$") || t.find(" CLASS$") != std::string::npos ||
                        t.find("(CLASS$") != std::string::npos ||
                        t.find(".CLASS$") != std::string::npos);
            }
            // With no language set neither holds.
            case SOURCE_IS_ADA:
                return st::languages::get_cur_lang() ==
                       st::languages::all_source_language::ADA_LANGUAGE;
            case SOURCE_IS_JAVA:
                return st::languages::get_cur_lang() ==
                       st::languages::all_source_language::JAVA_LANGUAGE;
            case MESSAGE_IS_NEW:
                // With diffable output the age is ignored: each message counts as new, and none as
                // dropped or unchanged, so rules on age give the same result whatever earlier run
                // there was.
                return age_ == message_age_enum::ADDED || c.diffable_output;
            case MESSAGE_IS_DROPPED:
                return age_ == message_age_enum::DROPPED && !c.diffable_output;
            case MESSAGE_IS_UNCHANGED:
                return age_ == message_age_enum::UNCHANGED && !c.diffable_output;
            // Two names for one test, as are NONPICKY_MODE and NOT_MAX_MESSAGES below.
            case PICKY_MODE:
            case MAX_MESSAGES:
                return c.message_quantity == config::message_quantity_enum::MAX;
            case NONPICKY_MODE:
            case NOT_MAX_MESSAGES:
                return c.message_quantity != config::message_quantity_enum::MAX;
            case NORMAL_MESSAGES:
                return c.message_quantity == config::message_quantity_enum::NORMAL;
            case MIN_MESSAGES:
                return c.message_quantity == config::message_quantity_enum::MIN;
            case UNKNOWN:
                break;
        }
        return false;
    }

private:
    std::string_view text_;
    error_likelihood_enum l_;
    be_message_subkind subkind_;
    precomputed_record a_;
    std::string_view proc_name_;
    message_age_enum age_;
    std::array<std::string, 4> values_;
    std::array<bool, 4> made_{};
};

// A complemented condition holds when its test fails: true with complemented false gives true,
// true with complemented true gives false.
bool holds(bool test, bool complemented) { return test != complemented; }

// All conditions must hold, and the first that fails ends the test, so a pattern without
// conditions matches every message. An unknown name is reported only when the conditions before it
// held.
bool message_matches_pattern(message_values& m, const message_pattern_type& p) {
    for (const boolean_attribute_specifier& s : p.bool_attrs)
        if (!holds(m.flag(s.boolean_attribute), s.complemented)) return false;
    for (const string_attribute_specifier& s : p.string_attrs) {
        // The condition is reported but still tested, against the empty string, so it can hold,
        // for instance when it is complemented and its pattern does not match an empty value.
        if (s.attribute == string_attribute_enum::UNKNOWN)
            error_line(utils::spellings::string_ref(s.name_of_string_attribute), "string");
        if (!holds(s.compiled_pattern->matches(m.folded_value(s.attribute)), s.complemented))
            return false;
    }
    for (const computed_attribute_specifier& s : p.computed_attrs) {
        // An unknown name computes to false, so the plain condition fails and a complemented one
        // holds.
        if (s.attribute == computed_attribute_enum::UNKNOWN)
            error_line(utils::spellings::string_ref(s.computed_attribute), "computed");
        if (!holds(m.computed(s.attribute), s.complemented)) return false;
    }
    return true;
}

}  // namespace

// Folds ASCII bytes directly and decodes the rest as UTF-8, one character at a time. The result
// can differ in length from the input, as a letter's folded form may take another number of bytes;
// the reserve is only a first guess.
std::string case_folded(std::string_view s) {
    namespace utf8 = utils::strings::utf8;
    std::string result;
    result.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        const char c = s[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            result += lower(c);
            ++at;
            continue;
        }
        const utf8::character read = utf8::character_at(s, at);
        at += read.length;
        // Values from ill_formed_base up stand for ill-formed input, not characters, so they
        // bypass the locale's mappings and are appended as read.
        utf8::append(
            result, read.value < utf8::ill_formed_base ? folded_character(read.value) : read.value);
    }
    return result;
}

// On an unknown name this returns false and leaves result untouched, so the caller must look at
// the return value first.
bool flag_of(std::string_view name, precomputed_message_attribute_kind& result) {
    static constexpr std::array<std::string_view,
                                st::message_attributes::precomputed_attribute_count>
        names = {
            "IS_BIG_INT",
            "IS_BIG_RAT",
            "IS_SIDE_EFFECT",
            "IS_POINTER",
            "BAD_SET_INCLUDES_NULL_LITERAL",
            "EXPECTED_SET_IS_SUBSET_PLUS_MINUS_1000",
            "EXPECTED_SET_IS_SINGLETON_SET",
            "VALID_BAD_SET_IS_SINGLETON_SET",
            "VALID_BAD_SET_OVERLAPS_PLUS_MINUS_1000",
            "PRECONDITION_SET_CONTAINS_HOLES",
            "PRECONDITION_SET_HAS_SINGLETON_HOLE_AT_ZERO",
            "PRECONDITION_EXPR_IS_HOLEY_ARITHMETIC",
            "CHECK_IS_SOFT",
            "CHECK_IS_LOOP_BOUND_CHECK",
            "BAD_VALUES_BELOW_EXPECTED",
            "BAD_VALUES_ABOVE_EXPECTED",
            "BAD_SET_ONLY_INVALID",
            "MESSAGE_IS_UNCERTAIN",
        };
    const std::string key = folded<upper>(name);
    for (std::size_t k = 0; k < names.size(); ++k)
        if (key == names[k]) {
            // The position in the table is the enumerator's value, so the names must stand in the
            // order of the enumeration. "is_pointer", for example, is found at index 3 and gives
            // the enumerator whose value is 3.
            result = static_cast<precomputed_message_attribute_kind>(k);
            return true;
        }
    return false;
}

string_attribute_enum string_attribute_of(std::string_view name) {
    using enum string_attribute_enum;
    static constexpr std::array<std::pair<std::string_view, string_attribute_enum>, 5> names = {{
        {"TEXT", TEXT},
        {"LIKELIHOOD", LIKELIHOOD},
        {"CHECK_KIND", CHECK_KIND},
        {"METHOD", METHOD},
        {"SUBP", SUBP},
    }};
    // An unknown name is no failure here; it comes back as UNKNOWN and is reported when a message
    // is tested against it.
    return lookup_name(name, names, UNKNOWN);
}

computed_attribute_enum computed_attribute_of(std::string_view name) {
    using enum computed_attribute_enum;
    // The size is written out, so a new name needs the count raised with it. A count too large
    // would leave an entry with an empty name, which an empty attribute name would then match.
    static constexpr std::array<std::pair<std::string_view, computed_attribute_enum>, 15> names = {{
        {"IS_CHECK", IS_CHECK},
        {"IS_ASSIGN_STM_CHECK", IS_ASSIGN_STM_CHECK},
        {"IS_ASSIGN_STM_OR_PRECOND_CHECK", IS_ASSIGN_STM_OR_PRECOND_CHECK},
        {"IS_CLASS_DOLLAR", IS_CLASS_DOLLAR},
        {"SOURCE_IS_ADA", SOURCE_IS_ADA},
        {"SOURCE_IS_JAVA", SOURCE_IS_JAVA},
        {"MESSAGE_IS_NEW", MESSAGE_IS_NEW},
        {"MESSAGE_IS_DROPPED", MESSAGE_IS_DROPPED},
        {"MESSAGE_IS_UNCHANGED", MESSAGE_IS_UNCHANGED},
        {"PICKY_MODE", PICKY_MODE},
        {"MAX_MESSAGES", MAX_MESSAGES},
        {"NONPICKY_MODE", NONPICKY_MODE},
        {"NOT_MAX_MESSAGES", NOT_MAX_MESSAGES},
        {"NORMAL_MESSAGES", NORMAL_MESSAGES},
        {"MIN_MESSAGES", MIN_MESSAGES},
    }};
    return lookup_name(name, names, UNKNOWN);
}

// Both the table and the index must exist before the state changes, so an exception from reading
// or indexing leaves the earlier rules in force. The index is allocated from whichever varying
// pool is current, so the caller has to select a pool that lives as long as the rules are used.
void init_rules(std::string_view file_name) {
    const rule_array* rules = xml_files::read_rule_table(file_name);
    // The index lives beside the table, in the same pool.
    const auto* index = std::pmr::polymorphic_allocator<>(
                            &utils::storage_management::varying_pools::the_varying_pool())
                            .new_object<rule_index::index>(*rules);
    the_state().input_rules = rules;
    the_state().index = index;
}

namespace {

// The level that the rules tested by for_each_rule give: it calls its
// argument with each rule number, in ascending order.
template <class ForEachRule>
message_severity_level level_by_rules(message_values& m, be_message_subkind subkind,
                                      ForEachRule for_each_rule) {
    // Tells a match that gave NOT_AN_ERROR apart from no match at all, which the starting level
    // alone could not.
    bool matched = false;
    message_severity_level level = message_severity_level::NOT_AN_ERROR;
    // Without a table for_each_rule is never called; both callers rely on this, as their functions
    // dereference the index or the table untested.
    if (const rule_array* table = the_state().input_rules) {
        for_each_rule([&](std::size_t r) {
            const rule_type& rule = table->rules[r];
            if (!message_matches_pattern(m, *rule.pattern)) return;
            // The first match sets the level whatever it is, and later ones can only raise it. If
            // rules 2, 5 and 9 match, rule 2 replaces the starting level and the highest of the
            // three stays, so the order of the rules does not affect the result.
            if (!matched || rule.probability > level) level = rule.probability;
            matched = true;
        });
    }
    if (!matched) return level_without_rules(subkind);
    // An annotation is either hidden or not an error: a rule that gives it LOW, say, still yields
    // NOT_AN_ERROR.
    if (be::be_messages::is_annotation(subkind))
        return level == message_severity_level::SUPPRESSED ? message_severity_level::SUPPRESSED
                                                           : message_severity_level::NOT_AN_ERROR;
    return level;
}

}  // namespace

message_severity_level pattern_matching_probability(std::string_view text, error_likelihood_enum l,
                                                    be_message_subkind subkind,
                                                    precomputed_record a,
                                                    std::string_view proc_name,
                                                    message_age_enum age) {
    // One object serves both the index lookup and the rule tests, so a value folded for the lookup
    // is reused by the string conditions.
    message_values m(text, l, subkind, a, proc_name, age);
    return level_by_rules(m, subkind, [&m](auto test) {
        // Only the rules the index finds can match; they are tested in table
        // order, as every rule would be.
        const rule_index::index& index = *the_state().index;
        rule_index::slot_values values;
        // Slot numbers are the values of string_attribute_enum. Attributes the index does not look
        // at are left unfolded here, and are folded later only if a candidate's condition asks for
        // them.
        for (std::size_t slot = 0; slot < rule_index::attribute_slots; ++slot)
            if (index.looks_at(slot))
                values[slot] = m.folded_value(static_cast<string_attribute_enum>(slot));
        rule_index::lookup filed;
        index.for_each_candidate(values, filed, test);
    });
}

// Tests the whole table without the index. The level equals that of pattern_matching_probability
// as long as the index passes on each rule that can match; unknown names in rules the index leaves
// out are reported only on this path.
message_severity_level level_by_every_rule(std::string_view text, error_likelihood_enum l,
                                           be_message_subkind subkind, precomputed_record a,
                                           std::string_view proc_name, message_age_enum age) {
    message_values m(text, l, subkind, a, proc_name, age);
    return level_by_rules(m, subkind, [](auto test) {
        const std::size_t rules = the_state().input_rules->rules.size();
        for (std::size_t r = 0; r < rules; ++r) test(r);
    });
}

message_severity_level level_without_rules(be_message_subkind subkind) {
    // The annotation test comes first, so a subkind that is also informational would still be
    // NOT_AN_ERROR.
    if (be::be_messages::is_annotation(subkind)) return message_severity_level::NOT_AN_ERROR;
    return be::be_messages::is_informational(subkind) ? message_severity_level::INFORMATIONAL
                                                      : message_severity_level::LOW;
}

const rule_array* input_rules() { return the_state().input_rules; }
bool has_rules() {
    const rule_array* rules = the_state().input_rules;
    // A file read without any rules leaves a table that is not null but empty, which counts as
    // having none.
    return rules != nullptr && !rules->rules.empty();
}
int pattern_error_count() { return the_state().pattern_error_count; }
// Forgets the table and index without freeing them, as their memory belongs to the pool, and sets
// the error count to zero so that error lines appear again.
void reset() { the_state() = state(); }

}  // namespace st::message_patterns
