/*
 * Turns analyzer results into text: the names of the enumerations, the short and the long wording
 * of a message, and the key by which a message is identified. A message kind is built from its
 * subkind, which fixes the payload it carries; the text functions then switch on that subkind and
 * read the matching fields. Names of procedures pass through a cleaning step that removes internal
 * prefixes and temporaries, and are kept in a cache. Fields are spellings that have to be filled
 * in before a text or key needing them is made, since a null one raises CONSTRAINT_ERROR.
 */
#include "be/be_messages.hpp"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "st/inspection_configuration.hpp"
#include "java2il/jutils.hpp"
#include "utils/files.hpp"
#include "utils/output/streams.hpp"
#include "utils/strings.hpp"

namespace be::be_messages {

using enum be_message_subkind;

namespace {

using utils::spellings::no_spelling;

// The index in this table is the enumeration value: image reads by it and value casts it back. An
// entry moved or inserted here without the same change in the enumeration gives wrong names in
// both directions, and a missing one still compiles, leaving an empty name at the end.
constexpr std::array<std::string_view, subkind_count> subkind_names = {
    "MODULE_ANNOTATION",
    "PROCEDURE_ANNOTATION",
    "END_MODULE_ANNOTATION",
    "END_PROCEDURE_ANNOTATION",
    "INPUT_ANNOTATION",
    "OUTPUT_ANNOTATION",
    "NEW_OBJ_ANNOTATION",
    "PRECONDITION_ANNOTATION",
    "PRESUMPTION_ANNOTATION",
    "POSTCONDITION_ANNOTATION",
    "NON_ANALYZED_CALL_WARNING",
    "SUSPICIOUS_PRECONDITION_WARNING",
    "PRECONDITION_CHECK",
    "INVALID_CHECK",
    "INVALID_OR_NULL_CHECK",
    "DIVIDE_BY_ZERO_CHECK",
    "BOOLEAN_CHECK",
    "NON_NEG_CHECK",
    "NEGATIVE_EXPONENT_CHECK",
    "USER_ASSIGN_STM_CHECK",
    "PRE_ASSIGN_STM_CHECK",
    "POST_ASSIGN_STM_CHECK",
    "RAISE_CHECK",
    "CONDITIONAL_RAISE_CHECK",
    "ARRAY_INDEXING_CHECK",
    "ASSERTION_CHECK",
    "NUMERIC_OVERFLOW_CHECK",
    "NUMERIC_RANGE_CHECK",
    "TYPE_VARIANT_CHECK",
    "TAG_CHECK",
    "PROCEDURE_DOES_NOT_RETURN_ERROR",
    "CHECK_FAILS_ON_EVERY_CALL_ERROR",
    "UNLOCKED_REENTRANT_UPDATE_ERROR",
    "UNLOCKED_SHARED_DAEMON_UPDATE_ERROR",
    "MISMATCHED_LOCKED_UPDATE_ERROR",
    "UNKNOWN_CALL_WARNING",
    "DEAD_STORE_WARNING",
    "DEAD_OUTPARAM_STORE_WARNING",
    "POTENTIALLY_DEAD_STORE_WARNING",
    "DEAD_BLOCK_WARNING",
    "DEAD_EDGE_WARNING",
    "LOCALLY_UNUSED_STORE_ANNOTATION",
    "DEAD_BLOCK_CONTINUATION_WARNING",
    "LOCAL_LOCK_OF_GLOBAL_OBJECT",
};

// Indexed by the enumeration value like subkind_names, so the order has to follow
// message_severity_level and, in the next table, error_likelihood_enum.
constexpr std::array<std::string_view, 6> severity_names = {
    "NOT_AN_ERROR", "INFORMATIONAL", "LOW", "MEDIUM", "HIGH", "SUPPRESSED"};
constexpr std::array<std::string_view, 3> likelihood_names = {"CHECK_WILL_FAIL", "CHECK_MIGHT_FAIL",
                                                              "CHECK_CANNOT_FAIL"};

// Readable phrases: Java phrase, and the Ada phrase where the two differ.
struct phrase {
    // The wording used for Java, and for the other languages too when ada is empty.
    std::string_view java;
    // Empty means that the phrase does not depend on the language; readable_subkind then does not
    // look at the current language.
    std::string_view ada;
};
// Indexed by subkind position, in step with subkind_names. The one row with both phrases empty is
// not reached through readable_subkind, which handles that subkind before it looks here.
constexpr std::array<phrase, subkind_count> phrases = {{
    {"class", "module"},
    {"method", "subp"},
    {"end of class", "end of module"},
    {"end of method", "end of subp"},
    {"input", {}},
    {"output", {}},
    {"new obj", {}},
    {"pre", {}},
    {"presumption", {}},
    {"post", {}},
    {"call too complex - analysis skipped", {}},
    {"suspicious precondition", {}},
    {"precondition failure", {}},
    {"use of default init", {}},
    {"null dereference", {}},
    {"divide by zero", {}},
    {"boolean not 0 or 1", {}},
    {"negative operand of bit-wise operator", {}},
    {"negative operand of shift or exponentiation", {}},
    {"overflow", {}},
    {"overflow", {}},
    {"overflow", {}},
    {"throw exception", "raise exception"},
    {"conditional throw", "conditional raise"},
    {"array index out of bounds", {}},
    {"assert failure", {}},
    {"overflow", {}},
    {"out of range", {}},
    {"incorrect variant", {}},
    {"incorrect type tag", {}},
    {"never returns", {}},
    {"check always fails", {}},
    {"unlocked reentrant update", {}},
    {"unlocked shared daemon update", {}},
    {"mismatched locked update", {}},
    {{}, {}},  // built from the phrase of PROCEDURE_ANNOTATION
    {"unused assignment", {}},
    {"unused assignment to out param", {}},
    {"unused assignment in callee", {}},
    {"dead code", {}},
    {"test always goes same way", {}},
    {"potentially unused assignments", {}},
    {"dead code continues", {}},
    {"local lock of global object", {}},
}};

// Indexed by attribute number. The leading blanks of each label are its separator, because
// verbose_text appends the labels one after another behind "Attribs:".
constexpr std::array<std::string_view, st::message_attributes::precomputed_attribute_count>
    flag_labels = {
        "  Int",
        "  Rat",
        "  Side-effect",
        "  Ptr",
        "  null in Bad",
        "  Exp in +/-1000",
        "  Exp singleton",
        "  Bad singleton",
        "  Bad overlaps +/-1000",
        "  Pre has holes",
        "  Pre has hole at 0",
        "  Pre expr is holey",
        "  Soft",
        "  Loop bnd",
        "  Bad < Exp",
        "  Bad > Exp",
        "  Bad only invalid",
        "  Uncertain",
};

// Linear search without regard to case. On a match the index becomes the enumeration value;
// otherwise result keeps what the caller had in it.
template <class E, std::size_t N>
bool find_literal(const std::array<std::string_view, N>& names, std::string_view name, E& result) {
    for (std::size_t i = 0; i < N; ++i) {
        if (utils::strings::equal_ignoring_case(names[i], name)) {
            result = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

// Looks up the name of an enumeration value and raises CONSTRAINT_ERROR for a value without an
// entry.
template <std::size_t N>
std::string_view literal_image(const std::array<std::string_view, N>& names, std::size_t i) {
    // A negative value converted to size_t is very large, so this one comparison guards both ends
    // of the table.
    if (i >= N)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "enumeration value out of range");
    return names[i];
}

// The settings shared by the functions of this module, held in one object behind state().
struct module_state {
    bool diffable_output = false;
    bool generate_msg_file = false;
    // The interned empty string, filled in by the first call of empty_spelling.
    spelling empty = no_spelling;
    // Null selects default_message_level; see current_run_message_level.
    message_level_function level_function = nullptr;
};

module_state& state() {
    // Allocated once and not destroyed, so the settings can still be read while other static
    // objects are being torn down at exit.
    static module_state& s = *new module_state();
    return s;
}

// The text names the field, for example "bad: null spelling", which tells the maintainer which
// part of a message was left unset.
[[noreturn]] void null_spelling(const char* what) {
    utils::exceptions::raise_exception<utils::constraint_error>(std::string(what) +
                                                                ": null spelling");
}

// The text of a field, which must be given.
std::string_view field(spelling s, const char* what = "field") {
    // Rejects a null spelling and nothing else. Callers for which an empty text matters test it
    // with null_or_empty.
    if (!utils::spellings::is_proper_spelling(s)) null_spelling(what);
    return utils::spellings::string_ref(s);
}

std::string text(spelling s, const char* what = "field") { return std::string(field(s, what)); }

// The null test has to come first: text raises on a null spelling, and the short circuit keeps it
// from being called.
bool null_or_empty(spelling s) {
    return !utils::spellings::is_proper_spelling(s) || text(s).empty();
}

// Turns the separators of an internal name into dots, so "java/lang/String" becomes
// "java.lang.String".
std::string dotted(std::string_view s) {
    std::string result(s);
    for (char& c : result)
        if (c == '/') c = '.';
    return result;
}

std::string module_text(spelling module) { return dotted(text(module, "module_name")); }

// Any language other than Java gets the Ada phrase where there is one. The index is not checked
// here, so the subkind must already be known to be in range, as readable_subkind ensures.
std::string_view phrase_for(be_message_subkind s, st::languages::source_language lang) {
    const phrase& p = phrases[static_cast<std::size_t>(s)];
    if (p.ada.empty()) return p.java;
    return lang == st::languages::all_source_language::JAVA_LANGUAGE ? p.java : p.ada;
}

// The payload a subkind carries.
template <class V>
V payload_for(be_message_subkind s) {
    // A new subkind with data of its own needs a case here. Without one it gets the check payload
    // if it lies among the checks, or else none, and has nowhere to keep its fields.
    switch (s) {
        case END_MODULE_ANNOTATION:
            return payloads::end_module{};
        case PRECONDITION_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
            return payloads::pre_annotation{};
        case NON_ANALYZED_CALL_WARNING:
        case UNKNOWN_CALL_WARNING:
            return payloads::unknown_call{};
        case SUSPICIOUS_PRECONDITION_WARNING:
            return payloads::suspicious_precondition{};
        case UNLOCKED_REENTRANT_UPDATE_ERROR:
        case UNLOCKED_SHARED_DAEMON_UPDATE_ERROR:
        case MISMATCHED_LOCKED_UPDATE_ERROR:
            return payloads::race{};
        case POTENTIALLY_DEAD_STORE_WARNING:
            return payloads::potential_dead_store{};
        case DEAD_BLOCK_WARNING:
        case DEAD_BLOCK_CONTINUATION_WARNING:
            return payloads::dead_block{};
        case DEAD_EDGE_WARNING:
            return payloads::dead_edge{};
        case LOCAL_LOCK_OF_GLOBAL_OBJECT:
            return payloads::local_lock{};
        default:
            if (is_check_kind(s)) return payloads::check{};
            return payloads::none{};
    }
}

}  // namespace

// ---------------------------------------------------------------- literals

std::string_view image(be_message_subkind s) {
    // A value outside the enumeration raises instead of reading past the table; the two overloads
    // that follow behave the same.
    return literal_image(subkind_names, static_cast<std::size_t>(s));
}
std::string_view image(message_severity_level l) {
    return literal_image(severity_names, static_cast<std::size_t>(l));
}
std::string_view image(error_likelihood_enum l) {
    return literal_image(likelihood_names, static_cast<std::size_t>(l));
}
// Accepts the name in either case and returns false, with result untouched, for an unknown one.
// The same holds for the other two overloads.
bool value(std::string_view name, be_message_subkind& result) {
    return find_literal(subkind_names, name, result);
}
bool value(std::string_view name, message_severity_level& result) {
    return find_literal(severity_names, name, result);
}
bool value(std::string_view name, error_likelihood_enum& result) {
    return find_literal(likelihood_names, name, result);
}

// The checked way from a number to a subkind. The constructor of be_message_kind passes its
// argument through here, so a kind object does not hold a subkind beyond the tables.
be_message_subkind subkind_from_pos(int n) {
    if (n < 0 || n >= subkind_count)
        utils::exceptions::raise_exception<utils::constraint_error>("message subkind out of range");
    return static_cast<be_message_subkind>(n);
}

std::int32_t& check_count_array::operator[](be_message_subkind s) {
    if (!is_check_kind(s))
        utils::exceptions::raise_exception<utils::constraint_error>("not a check subkind");
    // The array has slots for the checks alone, so the position is taken relative to the first
    // check. DIVIDE_BY_ZERO_CHECK, three places after PRECONDITION_CHECK, uses slot 3; without the
    // test above, an annotation would give a negative offset.
    return counts[static_cast<std::size_t>(pos(s) - pos(PRECONDITION_CHECK))];
}
std::int32_t check_count_array::operator[](be_message_subkind s) const {
    if (!is_check_kind(s))
        utils::exceptions::raise_exception<utils::constraint_error>("not a check subkind");
    return counts[static_cast<std::size_t>(pos(s) - pos(PRECONDITION_CHECK))];
}

void severity_array::not_an_error_severity() {
    utils::exceptions::raise_exception<utils::constraint_error>("not an error severity");
}

// ---------------------------------------------------------------- the kind

be_message_kind::be_message_kind(be_message_subkind subkind)
    : subkind_(subkind_from_pos(pos(subkind))), payload_(payload_for<payload_type>(subkind)) {}

// The annotations that open and close a module belong to no procedure, so asking for one raises,
// both here and in the const overload. Code that handles arbitrary kinds has to test the subkind
// first.
spelling& be_message_kind::procedure_name() {
    if (subkind_ == MODULE_ANNOTATION || subkind_ == END_MODULE_ANNOTATION)
        no_such_field("procedure_name");
    return procedure_name_;
}
const spelling& be_message_kind::procedure_name() const {
    if (subkind_ == MODULE_ANNOTATION || subkind_ == END_MODULE_ANNOTATION)
        no_such_field("procedure_name");
    return procedure_name_;
}

// Common failure of field access, with a text such as "MODULE_ANNOTATION has no field
// procedure_name".
void be_message_kind::no_such_field(const char* field) const {
    utils::exceptions::raise_exception<utils::constraint_error>(std::string(image(subkind_)) +
                                                                " has no field " + field);
}

// Two kinds are equal when subkind, module, procedure and payload agree. The text and key belong
// to the message and take no part. The private procedure_name_ is compared directly, because the
// accessor would raise for module annotations.
bool operator==(const be_message_kind& a, const be_message_kind& b) {
    return a.subkind_ == b.subkind_ && a.module_name == b.module_name &&
           a.procedure_name_ == b.procedure_name_ && a.payload_ == b.payload_;
}

bool be_message_kind::same_kind_as(const utils::messages::message_kind& other) const {
    // The pointer form of dynamic_cast gives null for a kind of another class, which makes the
    // answer false instead of an exception.
    const auto* o = dynamic_cast<const be_message_kind*>(&other);
    return o != nullptr && *this == *o;
}

bool be_message_kind::is_error() const { return is_error_subkind(subkind_); }

// Null means that the message comes from some other source, and callers such as readable_text use
// that to choose a general wording. A message with no kind at all is an error and raises.
const be_message_kind* as_be_kind(const utils::messages::message& m) {
    if (m.kind == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("message without kind");
    return dynamic_cast<const be_message_kind*>(m.kind);
}

// The strict form of as_be_kind, for callers that cannot go on with a foreign message.
const be_message_kind& be_kind(const utils::messages::message& m) {
    const be_message_kind* k = as_be_kind(m);
    if (k == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("not an analyzer message");
    return *k;
}

// ---------------------------------------------------------------- predicates

bool is_error(be_message_subkind s) { return is_error_subkind(s); }
// LOCALLY_UNUSED_STORE_ANNOTATION stands among the warnings in the order of subkinds, apart from
// the other annotations, so it is added by name here and in is_method_annotation.
bool is_annotation(be_message_subkind s) {
    return is_annotation_subkind(s) || s == LOCALLY_UNUSED_STORE_ANNOTATION;
}
bool is_method_annotation(be_message_subkind s) {
    return is_method_annotation_subkind(s) || s == LOCALLY_UNUSED_STORE_ANNOTATION;
}
// Input, output and new-object annotations answer false although they describe a method, and so do
// the two module annotations.
bool is_stored_in_db_method_annotation(be_message_subkind s) {
    switch (s) {
        case PROCEDURE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
        case PRECONDITION_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
        case POSTCONDITION_ANNOTATION:
        case LOCALLY_UNUSED_STORE_ANNOTATION:
            return true;
        default:
            return false;
    }
}
// The range takes in the update errors, the unknown call, the dead stores, the dead block and the
// dead edge. LOCALLY_UNUSED_STORE_ANNOTATION follows directly after it and stays out, which is why
// the two subkinds behind it are named singly. A subkind inserted into the range becomes a warning
// without further change.
bool is_warning(be_message_subkind s) {
    return s == NON_ANALYZED_CALL_WARNING || s == SUSPICIOUS_PRECONDITION_WARNING ||
           in(s, UNLOCKED_REENTRANT_UPDATE_ERROR, DEAD_EDGE_WARNING) ||
           s == DEAD_BLOCK_CONTINUATION_WARNING || s == LOCAL_LOCK_OF_GLOBAL_OBJECT;
}
bool is_warning_or_check(be_message_subkind s) { return is_check_kind(s) || is_warning(s); }
// These are the subkinds that default_message_level puts at INFORMATIONAL instead of LOW.
bool is_informational(be_message_subkind s) {
    return s == NON_ANALYZED_CALL_WARNING || s == UNKNOWN_CALL_WARNING ||
           s == DEAD_BLOCK_CONTINUATION_WARNING;
}
// Folds the checks on assignment statements into NUMERIC_OVERFLOW_CHECK, with which they already
// share the phrase "overflow"; other subkinds pass through.
be_message_subkind canonicalize(be_message_subkind s) {
    return is_assign_stm_check(s) ? NUMERIC_OVERFLOW_CHECK : s;
}
std::int64_t total_count_of_checks(const check_count_array& checks) {
    // The sum is 64 bits wide, so adding up the 32-bit counters cannot overflow it.
    std::int64_t sum = 0;
    for (std::int32_t c : checks.counts) sum += c;
    return sum;
}

// Only the three levels of real errors have a readable form. NOT_AN_ERROR, INFORMATIONAL and
// SUPPRESSED raise, so a caller has to sort those out beforehand.
std::string readable_severity(message_severity_level level) {
    switch (level) {
        case message_severity_level::LOW:
            return "Low";
        case message_severity_level::MEDIUM:
            return "Medium";
        case message_severity_level::HIGH:
            return "High";
        default:
            utils::exceptions::raise_exception<utils::constraint_error>("not an error severity");
    }
}
std::string readable_likelihood(error_likelihood_enum l) { return std::string(image(l)); }
void put_readable_likelihood(utils::output::streams::stream& s, error_likelihood_enum l) {
    utils::output::streams::put(s, readable_likelihood(l));
}

spelling convert_precomputed_attributes_to_database_form(const precomputed_record& attributes) {
    // One character for each attribute, 'T' when set and 'F' when not, at the attribute's own
    // number. With just attributes 0 and 2 set the form begins "TFTFF". Renumbering the attributes
    // would change the meaning of forms already stored.
    std::string form(st::message_attributes::precomputed_attribute_count, 'F');
    for (int k = 0; k < st::message_attributes::precomputed_attribute_count; ++k)
        if (attributes.get(
                static_cast<st::message_attributes::precomputed_message_attribute_kind>(k)))
            form[k] = 'T';
    return utils::spellings::intern(form);
}
precomputed_record retrieve_precomputed_attributes_from_database_form(spelling form) {
    // A null form stands for no stored attributes and gives a default record.
    if (!utils::spellings::is_proper_spelling(form)) return {};
    return retrieve_precomputed_attributes_from_string(utils::spellings::to_string(form));
}
precomputed_record retrieve_precomputed_attributes_from_string(std::string_view s) {
    precomputed_record r;
    // Copes with forms of a different length: a shorter one leaves the remaining attributes at
    // their defaults, and surplus characters are ignored. "TF" sets attribute 0 to true and
    // attribute 1 to false and touches no others.
    std::size_t n =
        std::min<std::size_t>(s.size(), st::message_attributes::precomputed_attribute_count);
    for (std::size_t k = 0; k < n; ++k) {
        auto flag = static_cast<st::message_attributes::precomputed_message_attribute_kind>(k);
        // A character other than 'T' or 'F' leaves its attribute at the default.
        if (s[k] == 'T')
            r.set(flag, true);
        else if (s[k] == 'F')
            r.set(flag, false);
    }
    return r;
}

message_severity_level default_message_level(const utils::messages::message& m) {
    return is_informational(be_kind(m).subkind()) ? message_severity_level::INFORMATIONAL
                                                  : message_severity_level::LOW;
}

message_severity_level current_run_message_level(const utils::messages::message& m) {
    be_kind(m);  // the class check comes first, whatever the function
    const message_level_function f = state().level_function;
    return f != nullptr ? f(m) : default_message_level(m);
}

// Returns the function it replaces, so a caller can install its own for a while and then put the
// old one back. Passing null brings back default_message_level.
message_level_function set_message_level_function(message_level_function f) {
    const message_level_function previous = state().level_function;
    state().level_function = f;
    return previous;
}

// While this is on, verbose_text prints 9 for each precondition's index, so a mere renumbering
// does not show up when two listings are compared.
void set_dbg_diff(bool value) { state().diffable_output = value; }
bool diffable_output() { return state().diffable_output; }
bool dbg_msgs() { return state().generate_msg_file; }
spelling empty_spelling() {
    // Made on first use, so code that runs before initialize gets a valid spelling as well.
    if (!utils::spellings::is_proper_spelling(state().empty))
        state().empty = utils::spellings::intern("");
    return state().empty;
}

void initialize() { empty_spelling(); }
// Clears the two output flags. The installed level function and the interned empty spelling stay
// as they are.
void reset() {
    state().diffable_output = false;
    state().generate_msg_file = false;
}

// ---------------------------------------------------------------- keys

std::string strip_line_number_from_key(std::string_view key) {
    // Works in passes over the text, each building a copy without line marks. "x@12 + y@3" becomes
    // "x + y".
    std::string current(key);
    while (current.find('@') != std::string::npos) {
        std::string result;
        result.reserve(current.size());
        std::size_t i = 0;
        while (i < current.size()) {
            if (current.compare(i, 8, "@line ??") == 0) {
                i += 9;
            } else if (current[i] == '@' && i + 1 < current.size()) {
                // Drops the '@' and the digits after it. With no digit there, the '@' alone goes
                // and the following text stays.
                ++i;
                while (i < current.size() && current[i] >= '0' && current[i] <= '9') ++i;
            } else {
                result += current[i++];
            }
        }
        // An '@' as the last character is kept by the branch above, so the text can still hold one
        // when nothing is left to remove. Without this exit the outer loop would not end for "x@".
        if (result == current) break;
        current = std::move(result);
    }
    return current;
}

namespace {

// What follows a check's assertion in its key: the values it could have.
constexpr std::string_view check_key_values = " could be in ";

}  // namespace

// Brings a key that may still contain line numbers to the form create_message_key gives today.
// Which part may be stripped depends on the subkind, so the two functions have to be changed
// together.
std::string strip_line_numbers_by_kind(be_message_subkind s, std::string_view key) {
    if (s == DEAD_STORE_WARNING || s == DEAD_OUTPARAM_STORE_WARNING)
        return strip_line_number_from_key(key);
    // Keys of the remaining subkinds are not stripped when they are made, so they come back
    // unchanged here too.
    if (!is_check_kind(s)) return std::string(key);
    // The assertion ends at the first " could be in ": stripping a text
    // leaves no '@' but at its end, so no part of a stripped assertion
    // holds a line number, and a key built today is left as it is.
    const std::size_t values = std::min(key.find(check_key_values), key.size());
    // "x@12 could be in {1..5}" becomes "x could be in {1..5}"; the values are copied as they
    // stand. Without the marker, find gives npos, min cuts it to the size, and the whole key
    // counts as the assertion.
    return strip_line_number_from_key(key.substr(0, values)) + std::string(key.substr(values));
}

spelling be_message_kind::create_message_key(const utils::messages::message& m) const {
    std::string key;
    // The annotation's text is its key, line marks included. This has to precede the switch: a
    // method annotation without a case of its own would land in the default branch and be read as
    // a check.
    if (is_method_annotation(subkind_)) return utils::spellings::intern(text(m.text, "text"));
    switch (subkind_) {
        case MODULE_ANNOTATION:
        case PROCEDURE_ANNOTATION:
        case END_MODULE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
        case SUSPICIOUS_PRECONDITION_WARNING:
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
        case POTENTIALLY_DEAD_STORE_WARNING:
            // These subkinds share the empty key, so the key does not tell two such messages
            // apart.
            return empty_spelling();
        case NON_ANALYZED_CALL_WARNING:
            // A callee "f" gives the key "f--call too_complex", while the unknown call below gives
            // "f--call unknown", so both warnings about one callee keep separate keys.
            key = text(unknown_callee(), "unknown_callee") + "--call too_complex";
            break;
        case UNKNOWN_CALL_WARNING:
            key = text(unknown_callee(), "unknown_callee") + "--call unknown";
            break;
        case UNLOCKED_REENTRANT_UPDATE_ERROR:
        case UNLOCKED_SHARED_DAEMON_UPDATE_ERROR:
        case MISMATCHED_LOCKED_UPDATE_ERROR:
            key = text(obj_in_trouble_name(), "obj_in_trouble_name") +
                  text(updater_name(), "updater_name");
            break;
        case DEAD_STORE_WARNING:
        case DEAD_OUTPARAM_STORE_WARNING:
            // Without line marks the key stays the same when the code merely moves to other lines.
            // strip_line_numbers_by_kind strips the whole key of these two subkinds for the same
            // reason.
            key = strip_line_number_from_key(text(m.text, "text"));
            break;
        case DEAD_BLOCK_WARNING:
        case DEAD_BLOCK_CONTINUATION_WARNING:
            key = " bb:" + text(dead_bb(), "dead_bb");
            break;
        case DEAD_EDGE_WARNING:
            // From block "3" with live edge "5" this gives " bb:3 => 5"; the leading blank is part
            // of the key.
            key = " bb:" + text(from_bb(), "from_bb") + " => " +
                  text(only_live_edge(), "only_live_edge");
            break;
        case LOCAL_LOCK_OF_GLOBAL_OBJECT:
            key = text(updated_obj(), "updated_obj");
            break;
        default: {  // the checks
            // The configuration decides which image identifies a check, so changing old_style_keys
            // can change the keys of checks that are otherwise the same.
            spelling source = st::inspection_configuration::inspection().old_style_keys
                                  ? vn_image()
                                  : assertion_image();
            // Line marks are removed from the assertion and not from the bad values. Assertion
            // "x@12" with bad values "{0}" gives "x could be in {0}".
            key = strip_line_number_from_key(text(source, "assertion_image")) +
                  std::string(check_key_values) + text(bad(), "bad");
            // The callee is added with its module, so equal assertions of two different callees
            // get different keys. A soft check ends in "S", which separates it from the hard check
            // on the same precondition.
            if (subkind_ == PRECONDITION_CHECK) {
                key += "-" + be_messages::procedure_name(callee(),
                                                         text(callee_module(), "callee_module"),
                                                         {.include_module = true});
                if (soft_check()) key += "S";
            }
        }
    }
    return utils::spellings::intern(key);
}

// ---------------------------------------------------------------- names

std::string readable_subkind(be_message_subkind s) {
    // Borrows the word for a procedure from the phrase table, giving "method not available - call
    // not analyzed" for Java and "subp not available - call not analyzed" otherwise.
    if (s == be_message_subkind::UNKNOWN_CALL_WARNING)
        return readable_subkind(be_message_subkind::PROCEDURE_ANNOTATION) +
               " not available - call not analyzed";
    // Going through subkind_from_pos checks the range before the table is read, which phrase_for
    // relies on.
    const phrase& p = phrases[static_cast<std::size_t>(subkind_from_pos(pos(s)))];
    if (p.ada.empty()) return std::string(p.java);
    return std::string(phrase_for(s, st::languages::current_language()));
}

std::string readable_message_kind(const be_message_kind& kind, bool include_precond_index) {
    be_message_subkind s = kind.subkind();
    // A check that names an exception is described by that exception instead of its phrase.
    // RAISE_CHECK and ARRAY_INDEXING_CHECK keep their phrases even when an exception is given.
    if (is_check_kind(s) && s != be_message_subkind::RAISE_CHECK &&
        s != be_message_subkind::ARRAY_INDEXING_CHECK &&
        utils::spellings::is_proper_spelling(kind.exception_id())) {
        // With exception E a conditional raise reads "E check", and other checks read "throw E"
        // for Java or "raise E" otherwise.
        if (s == be_message_subkind::CONDITIONAL_RAISE_CHECK)
            return text(kind.exception_id()) + " check";
        bool java =
            st::languages::current_language() == st::languages::all_source_language::JAVA_LANGUAGE;
        return (java ? "throw " : "raise ") + text(kind.exception_id());
    }
    std::string result = readable_subkind(s);
    // The index is shown for preconditions alone, as in "pre #2". Verbose texts pass false and
    // print the index in brackets themselves.
    if (include_precond_index && s == be_message_subkind::PRECONDITION_ANNOTATION)
        result += " #" + std::to_string(kind.index());
    return result;
}

void put_readable_message_kind(utils::output::streams::stream& s, const be_message_kind& kind,
                               bool include_precond_index) {
    utils::output::streams::put(s, readable_message_kind(kind, include_precond_index));
}

namespace {

// The displayed names already made, by procedure spelling, options, current
// language (which decides how a profile is shown) and module text:
// listings, pages and leveling show the same few procedures for message
// after message.  Spellings live for the whole run, so a key never outlives
// the name it stands for; the entries are on the heap, in no pool.  The
// table is emptied when it grows past a bound, which only costs recomputing.
class procedure_name_cache {
public:
    // Looks up with a borrowed view of the module text, so a hit builds no key string. The pointer
    // is good until add empties the table.
    const std::string* find(spelling ident, unsigned options, std::string_view module) const {
        auto found = names_.find(key_view{ident.rec(), options, module});
        return found == names_.end() ? nullptr : &found->second;
    }
    const std::string& add(spelling ident, unsigned options, std::string_view module,
                           std::string name) {
        // The table is emptied before the insertion, so the new entry survives and the returned
        // reference is valid. References handed out earlier are not, so a caller should copy the
        // name, as procedure_name does by returning a string.
        if (names_.size() >= max_entries) names_.clear();
        return names_.try_emplace(key{ident.rec(), options, std::string(module)}, std::move(name))
            .first->second;
    }

private:
    static constexpr std::size_t max_entries = std::size_t{1} << 12;
    // The borrowed form of a key, used for lookups. It must not outlive the module text it points
    // to.
    struct key_view {
        const void* ident;
        unsigned options;
        std::string_view module;
    };
    // The stored form, which owns its module text because the caller's text may be gone by the
    // next lookup.
    struct key {
        const void* ident;
        unsigned options;
        std::string module;
        // Lets one hash and one equality work on stored and borrowed keys alike.
        operator key_view() const { return {ident, options, module}; }
    };
    // The is_transparent marks, here and in equal, are what allow find to take a key_view; both
    // are needed for that.
    struct hash {
        using is_transparent = void;
        std::size_t operator()(const key_view& k) const {
            // The options are a handful of low bits; the multiplication spreads them over the word
            // before they are mixed with the pointer's hash.
            std::size_t h = std::hash<const void*>{}(k.ident) ^ (k.options * 0x9E3779B97F4A7C15ull);
            // Names asked for without a module skip the text hash. The condition depends on the
            // module's content alone, so equal keys still hash alike.
            return k.module.empty() ? h : h ^ (std::hash<std::string_view>{}(k.module) * 31);
        }
        // Hashing through the view guarantees that a stored key and a lookup key with the same
        // content meet in the same bucket.
        std::size_t operator()(const key& k) const { return (*this)(key_view(k)); }
    };
    struct equal {
        using is_transparent = void;
        bool operator()(const key_view& a, const key_view& b) const {
            // The spelling is compared by the address of its record, not by its characters, which
            // keeps the comparison cheap.
            return a.ident == b.ident && a.options == b.options && a.module == b.module;
        }
    };
    std::unordered_map<key, std::string, hash, equal> names_;
};

procedure_name_cache& procedure_names() {
    // Like state(), created on first use and not destroyed at exit.
    static procedure_name_cache& cache = *new procedure_name_cache();
    return cache;
}

std::string make_procedure_name(spelling ident, std::string_view module_name,
                                procedure_name_options options) {
    // Computes a displayed name without the cache; procedure_name calls it on a miss.
    std::string s = dotted(text(ident, "procedure name"));
    // A temporary that wraps a name is shown as what it wraps, so "_tmp1(f)" gives "f". The
    // closing parenthesis is the last character, so the length is the size less one, less the
    // start: 8 - 1 - 6 = 1.
    if (s.starts_with("_tmp") && s.ends_with(')')) {
        std::size_t open = s.find('(');
        if (open != std::string::npos) return s.substr(open + 1, s.size() - 1 - (open + 1));
    }
    // A literal loses its prefix and is returned as it is, without the conversion to a Java name
    // below.
    if (s.starts_with(lit_prefix)) return s.substr(lit_prefix.size());
    return java2il::jutils::method_identifier_to_java(
        strip_internal_names(s), options.include_profile, options.for_html_display, module_name);
}

}  // namespace

std::string procedure_name(spelling ident, std::string_view module_name,
                           procedure_name_options options) {
    // Checked before the lookup, because the cache key is made from the spelling's record.
    if (!utils::spellings::is_proper_spelling(ident)) null_spelling("procedure name");
    // Without the module, the name does not depend on the module's text.
    if (!options.include_module) module_name = {};
    // Bits 0 to 2 hold the options and the language starts at bit 3; the shift binds tighter than
    // the '|', so it moves the language alone. Module and profile with language 1 give 1 + 2 + 8 =
    // 11. A new option that changes the name needs a bit here, and the language must then move up.
    const unsigned option_bits = (options.include_module ? 1u : 0u) |
                                 (options.include_profile ? 2u : 0u) |
                                 (options.for_html_display ? 4u : 0u) |
                                 static_cast<unsigned>(st::languages::get_cur_lang()) << 3;
    procedure_name_cache& cache = procedure_names();
    if (const std::string* known = cache.find(ident, option_bits, module_name)) return *known;
    // The name is complete before add runs, so a failure while making it leaves the table as it
    // was.
    return cache.add(ident, option_bits, module_name,
                     make_procedure_name(ident, module_name, options));
}

std::string procedure_name(const be_message_kind& kind, st::languages::source_language /*language*/,
                           procedure_name_options options) {
    // The language argument has no effect; the current language decides, as in the overload above.
    be_message_subkind s = kind.subkind();
    // Has to come before kind.procedure_name(), which raises for these two subkinds.
    if (s == be_message_subkind::MODULE_ANNOTATION ||
        s == be_message_subkind::END_MODULE_ANNOTATION)
        return options.include_module ? module_text(kind.module_name) : std::string();
    const std::string module =
        options.include_module ? module_text(kind.module_name) : std::string();
    return procedure_name(kind.procedure_name(), module, options);
}

namespace {

// Removes the occurrences of what in one pass from left to right. Pieces that meet after a removal
// are not examined again: taking "ab" out of "aabb" leaves "ab". An empty what would keep the loop
// from moving on.
std::string delete_all(std::string_view s, std::string_view what) {
    std::string result;
    result.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, what.size(), what) == 0) {
            i += what.size();
        } else {
            result += s[i++];
        }
    }
    return result;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string strip_temporaries(std::string_view t);

// Index of the ')' that closes the '(' at `open`; the last index of the
// text when none does.
std::size_t matching_paren(std::string_view t, std::size_t open) {
    // In "f(a(b)c)" with open at 1 the depth goes 1, 2, 1, 0 and the result is 7.
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i] == '(')
            ++depth;
        else if (t[i] == ')' && --depth == 0)
            return i;
    }
    return t.size() - 1;
}

// Tells whether text taken out of its parentheses would fall apart: "a + b" has a blank at depth 0
// and gives true, while "f(a, b)" has its blank inside and gives false.
bool blank_outside_nested(std::string_view group) {
    int depth = 0;
    for (char c : group) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ' ' && depth == 0)
            return true;
    }
    return false;
}

std::string strip_temporaries(std::string_view t) {
    // Without a temporary's mark or without both parentheses there is nothing to unwrap, and the
    // text is just copied. The literal prefix is removed in this branch alone, including when a
    // recursive call gets a plain literal.
    if (t.find("_tmp_") == std::string_view::npos || t.find('(') == std::string_view::npos ||
        t.find(')') == std::string_view::npos) {
        if (t.starts_with(lit_prefix)) return std::string(t.substr(lit_prefix.size()));
        return std::string(t);
    }
    std::string out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        // Eight characters are the least that a temporary with a one-digit number takes, as in
        // "_tmp_1()". A shorter rest is copied unchanged.
        if (t.compare(i, 5, "_tmp_") == 0 && t.size() - i >= 8) {
            std::size_t j = i + 5;
            while (j < t.size() && is_digit(t[j])) ++j;
            // Number and parenthesis together mark a wrapped expression: "_tmp_12(x)" becomes "x".
            if (j < t.size() && t[j] == '(') {
                std::size_t close = matching_paren(t, j);
                // When the '(' is the last character, matching_paren returns its own index. Using
                // j + 1 then gives an empty group, where close itself would make the length below
                // wrap around.
                std::size_t inner_end = close > j ? close : j + 1;
                std::string_view group = t.substr(j + 1, inner_end - (j + 1));
                // The recursion unwraps temporaries nested inside this one.
                std::string kept = strip_temporaries(group);
                // Parentheses are put back where the contents hold an operator, so "_tmp_1(a +
                // b).c" becomes "(a + b).c" and does not read as a + b.c.
                if (blank_outside_nested(group)) kept = "(" + kept + ")";
                // When more text follows, a leading '&' is dropped: "_tmp_1(&x).f" becomes "x.f".
                // At the very end it stays, so "_tmp_1(&x)" gives "&x". The second test finds the
                // '&' behind a parenthesis, including one added just above.
                if (close != t.size() - 1) {
                    if (!kept.empty() && kept[0] == '&')
                        kept.erase(0, 1);
                    else if (kept.size() > 1 && kept[0] == '(' && kept[1] == '&')
                        kept.erase(1, 1);
                }
                out += kept;
                i = close + 1;
                continue;
            }
            // With no parenthesis after the number, "_tmp_5" comes out as "tmp_5"; moving one
            // character on also keeps the loop from matching the same place again.
            ++i;  // only the first '_' of "_tmp_" goes
            continue;
        }
        out += t[i++];
    }
    return out;
}

std::string strip_uplevel(std::string s) {
    for (;;) {
        // Eight characters or fewer are left alone, so "this$0.x" stays whole, also when it is
        // what remains of "this$1.this$0.x".
        if (s.size() <= 8) return s;
        std::size_t at = s.find("this$");
        if (at == std::string::npos) return s;
        // Erases "this$", one digit and the dot, seven characters, and looks again:
        // "this$1.this$0.count" ends as "count". The first "this$" of another form stops the
        // search, even if a matching one follows.
        if (at + 6 < s.size() && is_digit(s[at + 5]) && s[at + 6] == '.') {
            s.erase(at, 7);
            continue;
        }
        return s;
    }
}

}  // namespace

std::string strip_internal_names(std::string_view s) {
    // The order matters: unwrapping a temporary can bring an outer reference to light.
    // "_tmp_1(this$0).count" first becomes "this$0.count" and then "count"; with the last two
    // steps swapped, the ')' after the digit would hide it.
    std::string r = delete_all(s, "__frame");
    r = delete_all(r, ".__Data");
    r = strip_temporaries(r);
    return strip_uplevel(std::move(r));
}

// ---------------------------------------------------------------- texts

std::string readable_text(const utils::messages::message& m) {
    const be_message_kind* k = as_be_kind(m);
    // A message of another kind class has none of the fields read below, so the general message
    // wording is used.
    if (k == nullptr) return utils::messages::message_text(m, false);
    const be_message_kind& kind = *k;
    // Method annotations are answered before the switch, whose default would ask them for an
    // assertion image.
    if (is_method_annotation(kind.subkind())) return text(m.text, "text");
    switch (kind.subkind()) {
        case MODULE_ANNOTATION:
        case END_MODULE_ANNOTATION:
            return ": " + module_text(kind.module_name);
        case PROCEDURE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
            return " " + procedure_name(kind, st::languages::current_language(),
                                        {.include_profile = true});
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
            return text(m.text, "text");
        case NON_ANALYZED_CALL_WARNING:
        case UNKNOWN_CALL_WARNING:
            return "call on " +
                   procedure_name(kind.unknown_callee(),
                                  text(kind.unknown_callee_module(), "unknown_callee_module"),
                                  {.include_module = true, .include_profile = true});
        case SUSPICIOUS_PRECONDITION_WARNING:
            return "The precondition for " +
                   text(kind.suspicious_vn_image(), "suspicious_vn_image") +
                   " is not a contiguous range of values";
        case PRECONDITION_CHECK:
            // The callee comes first, with its module, and then the condition it demands: a callee
            // f and the assertion "x > 0" end in "f: x > 0".
            return procedure_name(kind.callee(), text(kind.callee_module(), "callee_module"),
                                  {.include_module = true}) +
                   ": " + text(kind.callee_assertion(), "callee_assertion");
        case UNLOCKED_REENTRANT_UPDATE_ERROR:
            return "Usage of " + text(kind.obj_in_trouble_name()) + " via reentrant " +
                   readable_subkind(be_message_subkind::PROCEDURE_ANNOTATION) + " " +
                   text(kind.updater_name()) + "; unlocked usages found";
        case UNLOCKED_SHARED_DAEMON_UPDATE_ERROR:
            return "Usage of shared object " + text(kind.obj_in_trouble_name()) + " via " +
                   text(kind.updater_name()) + "; unlocked usages found";
        case MISMATCHED_LOCKED_UPDATE_ERROR:
            return "Usage of shared object " + text(kind.obj_in_trouble_name()) + " via " +
                   text(kind.updater_name()) + "; mismatched locking found";
        case DEAD_STORE_WARNING:
            return "Unused assignment into " + text(m.text, "text");
        case DEAD_OUTPARAM_STORE_WARNING:
            return "Unused assignment to out-parameter " + text(m.text, "text");
        case POTENTIALLY_DEAD_STORE_WARNING:
            return "Unused assignment to " + text(m.text, "text");
        case DEAD_BLOCK_WARNING:
            // The reason is optional for dead blocks, so a null text is accepted here, while most
            // other cases raise on it.
            return null_or_empty(m.text) ? std::string("Dead code begins here")
                                         : "Dead code here because " + text(m.text);
        case DEAD_EDGE_WARNING:
            return "Test predetermined because " + text(m.text, "text");
        case DEAD_BLOCK_CONTINUATION_WARNING:
            return null_or_empty(m.text) ? std::string("Dead code continues")
                                         : "Dead code continues because " + text(m.text);
        case LOCAL_LOCK_OF_GLOBAL_OBJECT:
            return "global " + text(kind.updated_obj(), "updated_obj") + " has a local lock";
        default:
            return text(kind.assertion_image(), "assertion_image");  // the other checks
    }
}

void put_readable_text(utils::output::streams::stream& s, const utils::messages::message& m) {
    // A foreign message is written straight to the stream and needs no text built here.
    if (as_be_kind(m) == nullptr) {
        utils::messages::put_message(s, m, false);
        return;
    }
    utils::output::streams::put(s, readable_text(m));
}

std::string verbose_text(const be_message_kind& kind, const utils::messages::message& m,
                         bool ignore_key) {
    using st::languages::current_language;
    const be_message_subkind s = kind.subkind();
    // Made once up front, without the precondition index, which the annotation case adds in its
    // own form.
    const std::string kind_phrase = readable_message_kind(kind, false);
    // The text is built by appending to one string: a message's text is made
    // for every message of a listing.
    std::string out;
    // The parts are views, often of temporary strings. Those live until the end of the full
    // expression, and add has copied them by then; storing such a view for later would leave it
    // dangling.
    auto add = [&out](std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) out += part;
    };
    // The severity is worked out now through the installed level function, so it can differ from
    // one listing to the next for the same message.
    auto sev = [&] { add({"\n    severity: ", image(current_run_message_level(m))}); };
    auto mod = [&] {
        add({"\n    ", readable_subkind(be_message_subkind::MODULE_ANNOTATION), ": ",
             module_text(kind.module_name)});
    };
    auto proc = [&] {
        add({"\n    ", readable_subkind(be_message_subkind::PROCEDURE_ANNOTATION), ": ",
             procedure_name(kind, current_language(), {.include_profile = true})});
    };
    auto line = [&](std::string_view label, std::string_view value) {
        add({"\n    ", label, ": ", value});
    };

    switch (s) {
        case MODULE_ANNOTATION:
        case END_MODULE_ANNOTATION:
            add({kind_phrase, ": ", module_text(kind.module_name)});
            break;
        case PROCEDURE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
            add({kind_phrase, ": ",
                 procedure_name(kind, current_language(),
                                {.include_module = true, .include_profile = true})});
            break;
        case INPUT_ANNOTATION:
        case OUTPUT_ANNOTATION:
        case NEW_OBJ_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
        case POSTCONDITION_ANNOTATION:
        case LOCALLY_UNUSED_STORE_ANNOTATION:
        case PRECONDITION_ANNOTATION: {
            const std::string proc_name =
                procedure_name(kind, current_language(), {.include_profile = true});
            out = kind_phrase;
            // A precondition reads "pre[2] (f): x > 0", while the other annotations have no index,
            // as in "input(f): x".
            if (s == PRECONDITION_ANNOTATION)
                add({"[", std::to_string(diffable_output() ? 9 : kind.index()), "] "});
            add({"(", proc_name, "): ", field(m.text, "text")});
            break;
        }
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
            // The leading "?" marks an error. No severity, module or procedure lines follow for
            // these two subkinds, unlike the update errors below.
            add({"?", kind_phrase, ": ", field(m.text, "text")});
            break;
        case UNLOCKED_REENTRANT_UPDATE_ERROR:
        case UNLOCKED_SHARED_DAEMON_UPDATE_ERROR:
        case MISMATCHED_LOCKED_UPDATE_ERROR:
            add({"?", kind_phrase, ": ", field(m.text, "text")});
            sev();
            mod();
            proc();
            break;
        case LOCAL_LOCK_OF_GLOBAL_OBJECT:
            add({"?", kind_phrase,
                 "\n    Object_Being_Updated: ", field(kind.updated_obj(), "updated_obj")});
            sev();
            break;
        default:
            if (is_check_kind(s)) {
                // The prefix shows the verdict before the phrase: "?!" for a certain failure, "?"
                // for a possible one and "OK: " for a check that holds.
                switch (kind.likelihood()) {
                    case error_likelihood_enum::CHECK_WILL_FAIL:
                        out = "?!";
                        break;
                    case error_likelihood_enum::CHECK_MIGHT_FAIL:
                        out = "?";
                        break;
                    case error_likelihood_enum::CHECK_CANNOT_FAIL:
                        out = "OK: ";
                        break;
                }
                add({kind_phrase, "\n    ", readable_text(m)});
                sev();
                mod();
                proc();
                // The fields from here to "Bad" have to be given; a null one raises and no text is
                // returned at all.
                line("basic block", field(kind.basic_block_id(), "basic_block_id"));
                line("assertion", field(kind.assertion_image(), "assertion_image"));
                line("VN", field(kind.vn_image(), "vn_image"));
                line("Expected", field(kind.expected(), "expected"));
                line("Bad", field(kind.bad(), "bad"));
                out += "\n    Attribs:";
                for (int k = 0; k < st::message_attributes::precomputed_attribute_count; ++k)
                    if (kind.precomputed_attributes().get(
                            static_cast<st::message_attributes::precomputed_message_attribute_kind>(
                                k)))
                        out += flag_labels[static_cast<std::size_t>(k)];
                // A precondition check also reports where the demand comes from, so its callee
                // fields must be filled in as well.
                if (s == PRECONDITION_CHECK) {
                    line("callee",
                         procedure_name(kind.callee(), text(kind.callee_module(), "callee_module"),
                                        {.include_module = true, .include_profile = true}));
                    line("callee assertion", field(kind.callee_assertion(), "callee_assertion"));
                    line("callee file", utils::files::last_part(
                                            field(kind.callee_file_name(), "callee_file_name")));
                    add({"\n    callee precondition index: [",
                         std::to_string(kind.callee_precondition_index()), "]"});
                    line("callee srcpos", utils::messages::srcpos_image(kind.callee_srcpos()));
                }
            } else {  // the warnings
                // Reached by warnings without a case of their own above. They share this frame,
                // and the inner switch adds the data that belongs to the particular subkind.
                add({"Warning: ", kind_phrase, "\n    ", readable_text(m)});
                sev();
                mod();
                proc();
                switch (s) {
                    case NON_ANALYZED_CALL_WARNING:
                    case UNKNOWN_CALL_WARNING:
                        line("unanalyzed callee",
                             procedure_name(
                                 kind.unknown_callee(),
                                 text(kind.unknown_callee_module(), "unknown_callee_module"),
                                 {.include_module = true, .include_profile = true}));
                        break;
                    case SUSPICIOUS_PRECONDITION_WARNING:
                        add({"\n    suspicious precondition index: [",
                             std::to_string(kind.suspicious_precondition_index()), "]"});
                        break;
                    case DEAD_BLOCK_WARNING:
                    case DEAD_BLOCK_CONTINUATION_WARNING:
                        line("dead bb", field(kind.dead_bb(), "dead_bb"));
                        break;
                    case DEAD_EDGE_WARNING:
                        line("from bb", field(kind.from_bb(), "from_bb"));
                        line("live edge", field(kind.only_live_edge(), "only_live_edge"));
                        line("tested vn", field(kind.tested_vn(), "tested_vn"));
                        line("tested vn values",
                             field(kind.tested_vn_values(), "tested_vn_values"));
                        break;
                    // The dead stores carry nothing more to show; what they assign to is already
                    // in the readable text.
                    default:
                        break;
                }
            }
    }
    // The key goes last on a line of its own, without indentation. It is left out for annotations,
    // when the caller asks for that, and when no key has been set, since a missing key is no error
    // here.
    if (is_warning_or_error_subkind(s) && !ignore_key &&
        utils::spellings::is_proper_spelling(m.message_key))
        add({"\nkey: ", utils::spellings::string_ref(m.message_key)});
    return out;
}

void be_message_kind::put_message_method(utils::output::streams::stream& s,
                                         const utils::messages::message& m, bool ignore_key) const {
    // The whole text is built before the first character is written, so a field that raises leaves
    // no half message on the stream.
    utils::output::streams::put(s, verbose_text(*this, m, ignore_key));
}

}  // namespace be::be_messages
