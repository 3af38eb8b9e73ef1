// The analyzer's message model: the 44 message subkinds with their groups,
// severity levels and check likelihoods, the per-module check counts, the
// analyzer message kind (common fields plus one payload per subkind group),
// message keys, readable texts and the verbose message writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "st/languages.hpp"
#include "st/message_attributes.hpp"
#include "utils/exceptions.hpp"
#include "utils/messages.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams.hpp"
#include "utils/short_int_sets.hpp"
#include "utils/spellings.hpp"

namespace be::be_messages {

using utils::spellings::spelling;

enum class be_message_subkind : std::uint8_t {
    MODULE_ANNOTATION,                    // 0
    PROCEDURE_ANNOTATION,                 // 1
    END_MODULE_ANNOTATION,                // 2
    END_PROCEDURE_ANNOTATION,             // 3
    INPUT_ANNOTATION,                     // 4
    OUTPUT_ANNOTATION,                    // 5
    NEW_OBJ_ANNOTATION,                   // 6
    PRECONDITION_ANNOTATION,              // 7
    PRESUMPTION_ANNOTATION,               // 8
    POSTCONDITION_ANNOTATION,             // 9
    NON_ANALYZED_CALL_WARNING,            // 10
    SUSPICIOUS_PRECONDITION_WARNING,      // 11
    PRECONDITION_CHECK,                   // 12
    INVALID_CHECK,                        // 13
    INVALID_OR_NULL_CHECK,                // 14
    DIVIDE_BY_ZERO_CHECK,                 // 15
    BOOLEAN_CHECK,                        // 16
    NON_NEG_CHECK,                        // 17
    NEGATIVE_EXPONENT_CHECK,              // 18
    USER_ASSIGN_STM_CHECK,                // 19
    PRE_ASSIGN_STM_CHECK,                 // 20
    POST_ASSIGN_STM_CHECK,                // 21
    RAISE_CHECK,                          // 22
    CONDITIONAL_RAISE_CHECK,              // 23
    ARRAY_INDEXING_CHECK,                 // 24
    ASSERTION_CHECK,                      // 25
    NUMERIC_OVERFLOW_CHECK,               // 26
    NUMERIC_RANGE_CHECK,                  // 27
    TYPE_VARIANT_CHECK,                   // 28
    TAG_CHECK,                            // 29
    PROCEDURE_DOES_NOT_RETURN_ERROR,      // 30
    CHECK_FAILS_ON_EVERY_CALL_ERROR,      // 31
    UNLOCKED_REENTRANT_UPDATE_ERROR,      // 32
    UNLOCKED_SHARED_DAEMON_UPDATE_ERROR,  // 33
    MISMATCHED_LOCKED_UPDATE_ERROR,       // 34
    UNKNOWN_CALL_WARNING,                 // 35
    DEAD_STORE_WARNING,                   // 36
    DEAD_OUTPARAM_STORE_WARNING,          // 37
    POTENTIALLY_DEAD_STORE_WARNING,       // 38
    DEAD_BLOCK_WARNING,                   // 39
    DEAD_EDGE_WARNING,                    // 40
    LOCALLY_UNUSED_STORE_ANNOTATION,      // 41
    DEAD_BLOCK_CONTINUATION_WARNING,      // 42
    LOCAL_LOCK_OF_GLOBAL_OBJECT,          // 43
};
inline constexpr int subkind_count = 44;

enum class message_severity_level : std::uint8_t {
    NOT_AN_ERROR,
    INFORMATIONAL,
    LOW,
    MEDIUM,
    HIGH,
    SUPPRESSED
};
enum class error_likelihood_enum : std::uint8_t {
    CHECK_WILL_FAIL,
    CHECK_MIGHT_FAIL,
    CHECK_CANNOT_FAIL
};

// Numbers of the subkinds and the named ranges of them.
constexpr int pos(be_message_subkind s) { return static_cast<int>(s); }
// first <= s <= last in the order of the enumeration.
constexpr bool in(be_message_subkind s, be_message_subkind first, be_message_subkind last) {
    return s >= first && s <= last;
}
constexpr bool is_annotation_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, MODULE_ANNOTATION, POSTCONDITION_ANNOTATION);
}
constexpr bool is_method_annotation_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, INPUT_ANNOTATION, POSTCONDITION_ANNOTATION);
}
constexpr bool is_pre_post_annotation_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, PRECONDITION_ANNOTATION, POSTCONDITION_ANNOTATION);
}
constexpr bool is_warning_or_error_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, NON_ANALYZED_CALL_WARNING, DEAD_EDGE_WARNING);
}
constexpr bool is_check_kind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, PRECONDITION_CHECK, TAG_CHECK);
}
constexpr bool is_local_check(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, INVALID_CHECK, TAG_CHECK);
}
constexpr bool is_assign_stm_check(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, USER_ASSIGN_STM_CHECK, POST_ASSIGN_STM_CHECK);
}
constexpr bool is_error_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, PRECONDITION_CHECK, MISMATCHED_LOCKED_UPDATE_ERROR);
}
constexpr bool is_race_condition_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, UNLOCKED_REENTRANT_UPDATE_ERROR, MISMATCHED_LOCKED_UPDATE_ERROR);
}
constexpr bool is_dead_store_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, DEAD_STORE_WARNING, POTENTIALLY_DEAD_STORE_WARNING);
}
constexpr bool is_dead_control_flow_subkind(be_message_subkind s) {
    using enum be_message_subkind;
    return in(s, DEAD_BLOCK_WARNING, DEAD_EDGE_WARNING);
}
// The run-time checks, PRECONDITION_CHECK .. TAG_CHECK.
inline constexpr int check_subkind_count =
    pos(be_message_subkind::TAG_CHECK) - pos(be_message_subkind::PRECONDITION_CHECK) + 1;

inline constexpr std::int32_t max_precondition_index = 2147483647;

// Literal names, and the literal a name denotes (letter case ignored);
// `value` returns false for a name that denotes none.
std::string_view image(be_message_subkind s);
std::string_view image(message_severity_level l);
std::string_view image(error_likelihood_enum l);
bool value(std::string_view name, be_message_subkind& result);
bool value(std::string_view name, message_severity_level& result);
bool value(std::string_view name, error_likelihood_enum& result);
// The subkind numbered n; CONSTRAINT_ERROR outside 0..43.
be_message_subkind subkind_from_pos(int n);

// Counts per run-time check (PRECONDITION_CHECK .. TAG_CHECK), zero-filled.
struct check_count_array {
    std::array<std::int32_t, check_subkind_count> counts{};
    std::int32_t& operator[](be_message_subkind s);
    std::int32_t operator[](be_message_subkind s) const;
    friend bool operator==(const check_count_array&, const check_count_array&) = default;
};
// Counts by error severity LOW .. HIGH, and such counts per subkind.
struct severity_array {
    std::array<std::int32_t, 3> counts{};
    // CONSTRAINT_ERROR "not an error severity" for a level outside LOW .. HIGH.
    std::int32_t& operator[](message_severity_level l) { return counts[slot(l)]; }
    std::int32_t operator[](message_severity_level l) const { return counts[slot(l)]; }

private:
    // Inline: the page tables sum these counts for every row they show.
    static std::size_t slot(message_severity_level l) {
        if (l < message_severity_level::LOW || l > message_severity_level::HIGH) [[unlikely]]
            not_an_error_severity();
        return static_cast<std::size_t>(l) - static_cast<std::size_t>(message_severity_level::LOW);
    }
    [[noreturn]] static void not_an_error_severity();
};
struct summary_array {
    std::array<severity_array, subkind_count> counts{};
    severity_array& operator[](be_message_subkind s) { return counts[static_cast<std::size_t>(s)]; }
    const severity_array& operator[](be_message_subkind s) const {
        return counts[static_cast<std::size_t>(s)];
    }
};

using st::message_attributes::precomputed_record;
using utils::messages::source_position;

// Per-group payloads.  Every field has a fixed start value, because equal
// kinds (member by member) make duplicate messages.
namespace payloads {
using utils::spellings::no_spelling;
struct none {
    friend bool operator==(const none&, const none&) = default;
};
struct end_module {  // END_MODULE_ANNOTATION
    check_count_array check_counts{};
    friend bool operator==(const end_module&, const end_module&) = default;
};
struct pre_annotation {  // PRECONDITION_ANNOTATION, PRESUMPTION_ANNOTATION
    std::int32_t index = 1;
    utils::short_int_sets::short_int_set related_lines{};
    bool soft = false;
    friend bool operator==(const pre_annotation& a, const pre_annotation& b) {
        return a.index == b.index && a.soft == b.soft && a.related_lines == b.related_lines;
    }
};
struct unknown_call {  // NON_ANALYZED_CALL_WARNING, UNKNOWN_CALL_WARNING
    spelling unknown_callee_module = no_spelling;
    spelling unknown_callee = no_spelling;
    friend bool operator==(const unknown_call&, const unknown_call&) = default;
};
struct suspicious_precondition {  // SUSPICIOUS_PRECONDITION_WARNING
    std::int32_t suspicious_precondition_index = 1;
    spelling suspicious_vn_image = no_spelling;
    precomputed_record precond_precomputed_attributes{};
    friend bool operator==(const suspicious_precondition&,
                           const suspicious_precondition&) = default;
};
struct check {  // the checks; the callee fields belong to PRECONDITION_CHECK only
    spelling basic_block_id = no_spelling;
    error_likelihood_enum likelihood = error_likelihood_enum::CHECK_MIGHT_FAIL;
    spelling assertion_image = no_spelling;
    spelling vn_image = no_spelling;
    spelling il_image = no_spelling;
    precomputed_record precomputed_attributes{};
    spelling exception_id = no_spelling;
    spelling expected = no_spelling;
    spelling bad = no_spelling;
    spelling callee_module = no_spelling;
    spelling callee = no_spelling;
    spelling callee_file_name = no_spelling;
    source_position callee_srcpos = utils::messages::null_source_position;
    spelling callee_assertion = no_spelling;
    std::int32_t callee_precondition_index = 1;
    bool soft_check = false;
    friend bool operator==(const check&, const check&) = default;
};
struct race {  // the race-condition errors
    spelling obj_in_trouble_name = no_spelling;
    spelling updater_name = no_spelling;
    friend bool operator==(const race&, const race&) = default;
};
struct potential_dead_store {  // POTENTIALLY_DEAD_STORE_WARNING
    spelling store_module = no_spelling;
    spelling store_callee = no_spelling;
    spelling store_file_name = no_spelling;
    source_position store_srcpos = utils::messages::null_source_position;
    friend bool operator==(const potential_dead_store&, const potential_dead_store&) = default;
};
struct dead_block {  // DEAD_BLOCK_WARNING, DEAD_BLOCK_CONTINUATION_WARNING
    spelling dead_bb = no_spelling;
    friend bool operator==(const dead_block&, const dead_block&) = default;
};
struct dead_edge {  // DEAD_EDGE_WARNING
    spelling from_bb = no_spelling;
    spelling only_live_edge = no_spelling;
    spelling tested_vn = no_spelling;
    spelling tested_vn_values = no_spelling;
    friend bool operator==(const dead_edge&, const dead_edge&) = default;
};
struct local_lock {  // LOCAL_LOCK_OF_GLOBAL_OBJECT
    spelling updated_obj = no_spelling;
    spelling call_il_image = no_spelling;
    friend bool operator==(const local_lock&, const local_lock&) = default;
};
}  // namespace payloads

// Field access is checked against the subkind: a field the subkind does not
// have raises CONSTRAINT_ERROR, also where the payload would hold it.
#define BE_MESSAGES_FIELD(type, field, group, allowed)                        \
    type& field() { return checked<payloads::group>(allowed, #field).field; } \
    const type& field() const { return checked<payloads::group>(allowed, #field).field; }

class be_message_kind final : public utils::messages::message_kind {
    using enum be_message_subkind;

public:
    explicit be_message_kind(be_message_subkind subkind);

    be_message_subkind subkind() const { return subkind_; }
    spelling module_name = utils::spellings::no_spelling;

    // Every subkind but MODULE_ANNOTATION and END_MODULE_ANNOTATION.
    spelling& procedure_name();
    const spelling& procedure_name() const;

    BE_MESSAGES_FIELD(check_count_array, check_counts, end_module,
                      subkind_ == END_MODULE_ANNOTATION)
    BE_MESSAGES_FIELD(std::int32_t, index, pre_annotation,
                      in(subkind_, PRECONDITION_ANNOTATION, PRESUMPTION_ANNOTATION))
    BE_MESSAGES_FIELD(utils::short_int_sets::short_int_set, related_lines, pre_annotation,
                      in(subkind_, PRECONDITION_ANNOTATION, PRESUMPTION_ANNOTATION))
    BE_MESSAGES_FIELD(bool, soft, pre_annotation, subkind_ == PRECONDITION_ANNOTATION)
    BE_MESSAGES_FIELD(spelling, unknown_callee_module, unknown_call,
                      subkind_ == NON_ANALYZED_CALL_WARNING || subkind_ == UNKNOWN_CALL_WARNING)
    BE_MESSAGES_FIELD(spelling, unknown_callee, unknown_call,
                      subkind_ == NON_ANALYZED_CALL_WARNING || subkind_ == UNKNOWN_CALL_WARNING)
    BE_MESSAGES_FIELD(std::int32_t, suspicious_precondition_index, suspicious_precondition,
                      subkind_ == SUSPICIOUS_PRECONDITION_WARNING)
    BE_MESSAGES_FIELD(spelling, suspicious_vn_image, suspicious_precondition,
                      subkind_ == SUSPICIOUS_PRECONDITION_WARNING)
    BE_MESSAGES_FIELD(precomputed_record, precond_precomputed_attributes, suspicious_precondition,
                      subkind_ == SUSPICIOUS_PRECONDITION_WARNING)
    BE_MESSAGES_FIELD(spelling, basic_block_id, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(error_likelihood_enum, likelihood, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, assertion_image, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, vn_image, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, il_image, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(precomputed_record, precomputed_attributes, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, exception_id, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, expected, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, bad, check, is_check_kind(subkind_))
    BE_MESSAGES_FIELD(spelling, callee_module, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(spelling, callee, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(spelling, callee_file_name, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(source_position, callee_srcpos, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(spelling, callee_assertion, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(std::int32_t, callee_precondition_index, check,
                      subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(bool, soft_check, check, subkind_ == PRECONDITION_CHECK)
    BE_MESSAGES_FIELD(spelling, obj_in_trouble_name, race, is_race_condition_subkind(subkind_))
    BE_MESSAGES_FIELD(spelling, updater_name, race, is_race_condition_subkind(subkind_))
    BE_MESSAGES_FIELD(spelling, store_module, potential_dead_store,
                      subkind_ == POTENTIALLY_DEAD_STORE_WARNING)
    BE_MESSAGES_FIELD(spelling, store_callee, potential_dead_store,
                      subkind_ == POTENTIALLY_DEAD_STORE_WARNING)
    BE_MESSAGES_FIELD(spelling, store_file_name, potential_dead_store,
                      subkind_ == POTENTIALLY_DEAD_STORE_WARNING)
    BE_MESSAGES_FIELD(source_position, store_srcpos, potential_dead_store,
                      subkind_ == POTENTIALLY_DEAD_STORE_WARNING)
    BE_MESSAGES_FIELD(spelling, dead_bb, dead_block,
                      subkind_ == DEAD_BLOCK_WARNING || subkind_ == DEAD_BLOCK_CONTINUATION_WARNING)
    BE_MESSAGES_FIELD(spelling, from_bb, dead_edge, subkind_ == DEAD_EDGE_WARNING)
    BE_MESSAGES_FIELD(spelling, only_live_edge, dead_edge, subkind_ == DEAD_EDGE_WARNING)
    BE_MESSAGES_FIELD(spelling, tested_vn, dead_edge, subkind_ == DEAD_EDGE_WARNING)
    BE_MESSAGES_FIELD(spelling, tested_vn_values, dead_edge, subkind_ == DEAD_EDGE_WARNING)
    BE_MESSAGES_FIELD(spelling, updated_obj, local_lock, subkind_ == LOCAL_LOCK_OF_GLOBAL_OBJECT)
    BE_MESSAGES_FIELD(spelling, call_il_image, local_lock, subkind_ == LOCAL_LOCK_OF_GLOBAL_OBJECT)

    // The message kind's three operations.
    bool is_error() const override;
    spelling create_message_key(const utils::messages::message& m) const override;
    void put_message_method(utils::output::streams::stream& s, const utils::messages::message& m,
                            bool ignore_key) const override;

    // A copy in the current pool; same class and member-wise equal data.
    const utils::messages::message_kind* copy() const override {
        return copy_in_current_pool(*this);
    }
    bool same_kind_as(const utils::messages::message_kind& other) const override;

    friend bool operator==(const be_message_kind& a, const be_message_kind& b);

private:
    using payload_type =
        std::variant<payloads::none, payloads::end_module, payloads::pre_annotation,
                     payloads::unknown_call, payloads::suspicious_precondition, payloads::check,
                     payloads::race, payloads::potential_dead_store, payloads::dead_block,
                     payloads::dead_edge, payloads::local_lock>;

    template <class P>
    P& checked(bool allowed, const char* field) {
        if (!allowed) no_such_field(field);
        return std::get<P>(payload_);
    }
    template <class P>
    const P& checked(bool allowed, const char* field) const {
        if (!allowed) no_such_field(field);
        return std::get<P>(payload_);
    }
    [[noreturn]] void no_such_field(const char* field) const;

    be_message_subkind subkind_;
    spelling procedure_name_ = utils::spellings::no_spelling;
    payload_type payload_;
};

#undef BE_MESSAGES_FIELD

// The kind of an analyzer message, or null for a message of another kind.
const be_message_kind* as_be_kind(const utils::messages::message& m);
// The same, raising CONSTRAINT_ERROR for any other kind.
const be_message_kind& be_kind(const utils::messages::message& m);

// Subkind predicates.
bool is_error(be_message_subkind s);
bool is_annotation(be_message_subkind s);
bool is_method_annotation(be_message_subkind s);
bool is_stored_in_db_method_annotation(be_message_subkind s);
bool is_warning(be_message_subkind s);
bool is_warning_or_check(be_message_subkind s);
bool is_informational(be_message_subkind s);
be_message_subkind canonicalize(be_message_subkind s);
std::int64_t total_count_of_checks(const check_count_array& checks);

std::string readable_severity(message_severity_level level);

// The level of an analyzer message of the current run, as the verbose writer
// prints it.  The message-pattern rules that decide it live in a higher
// layer, which installs its function here at start-up; until then the level
// is INFORMATIONAL for informational subkinds and LOW for every other.
using message_level_function = message_severity_level (*)(const utils::messages::message& m);
// The level of `m`; CONSTRAINT_ERROR when `m` is not an analyzer message,
// whatever function is installed.
message_severity_level current_run_message_level(const utils::messages::message& m);
// The level used while no function is installed.
message_severity_level default_message_level(const utils::messages::message& m);
// Installs the function that computes levels (null restores the default);
// returns the one installed before.
message_level_function set_message_level_function(message_level_function f);
std::string readable_likelihood(error_likelihood_enum l);
void put_readable_likelihood(utils::output::streams::stream& s, error_likelihood_enum l);

spelling convert_precomputed_attributes_to_database_form(const precomputed_record& attributes);
precomputed_record retrieve_precomputed_attributes_from_database_form(spelling form);
precomputed_record retrieve_precomputed_attributes_from_string(std::string_view s);

// Module switches: stable verbose output, and the message-file switch that
// nothing in these programs sets.
void set_dbg_diff(bool value);
bool diffable_output();
bool dbg_msgs();
spelling empty_spelling();
inline constexpr std::string_view lit_prefix = "__Temp_Initially_";

// Registers the kind class's start-up state; idempotent.
void initialize();
// Back to the start-up switches (tests).
void reset();

// Keys and readable texts.
std::string strip_line_number_from_key(std::string_view key);
// A message key of the kind with line numbers stripped from the part of it
// that create_message_key strips: the whole key of a dead store, the
// assertion of a check (what comes before " could be in ", the check's
// values); every other key, a method annotation's text among them, is
// returned as it is.  A key that create_message_key built, or that this
// function gave, comes back unchanged; a key built from texts that still
// carried line numbers comes back as the key the same message is given
// now.  The history database stores and reads keys through it.
std::string strip_line_numbers_by_kind(be_message_subkind s, std::string_view key);
std::string readable_subkind(be_message_subkind s);
void put_readable_message_kind(utils::output::streams::stream& s, const be_message_kind& kind,
                               bool include_precond_index);
std::string readable_message_kind(const be_message_kind& kind, bool include_precond_index);
std::string readable_text(const utils::messages::message& m);
void put_readable_text(utils::output::streams::stream& s, const utils::messages::message& m);
// How a procedure's name is shown: after its module's name (the kind's
// module, or module_name for an identifier), with its parameter types, and
// in the form for HTML display.
struct procedure_name_options {
    bool include_module = false;
    bool include_profile = false;
    bool for_html_display = false;
};
std::string procedure_name(spelling ident, std::string_view module_name,
                           procedure_name_options options = {});
std::string procedure_name(const be_message_kind& kind, st::languages::source_language language,
                           procedure_name_options options = {});
std::string strip_internal_names(std::string_view s);
// What the verbose writer prints for a message of this kind.
std::string verbose_text(const be_message_kind& kind, const utils::messages::message& m,
                         bool ignore_key);

}  // namespace be::be_messages
