/*
 * Maps the attribute names of a message file to functions that read a value's text and store it.
 * Three constant tables, for Inspection_Record, BE_Messages and One_Message, pair an upper-case
 * name with a value form and a setter, and two of them add a range. A find function returns the
 * entry for a name, or null, and the entry's setter is then given the text. Setters share helpers
 * such as integer_value, whose failures end in bad_value, which raises constraint_error.
 * One_Message entries have room for two setters, one filling message_fields and the other a
 * be_message_kind.
 */
#include "be/be_messages/message_file_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

namespace be::be_messages::message_file_format {

using enum be_message_subkind;

namespace {

using st::inspection_configuration::config_record;
using st::inspection_configuration::message_quantity_enum;
using utils::spellings::intern;
using utils::spellings::spelling;

// Raises constraint_error with a text such as CHECK_COUNT="x": not an integer. Callers lean on the
// [[noreturn]]: boolean_value ends in this call without a return, and several setters store
// straight after a check without an else branch.
[[noreturn]] void bad_value(std::string_view attribute, std::string_view value,
                            std::string_view why) {
    std::string message(attribute);
    message += "=\"";
    message += value;
    message += "\": ";
    message += why;
    utils::exceptions::raise_exception<utils::constraint_error>(message);
}

// Strips blanks and tabs only, so a line break stays in place and makes a number invalid, for
// instance. The result is a view into the caller's characters, and is empty if there was nothing
// but blanks.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Name lookup: letter case and surrounding blanks ignored.  The names of
// each table are upper case, so the probe is upper-cased into a buffer.
template <class Entry>
class name_index {
public:
    // Holds pointers to the entries rather than copies, so the entries must outlive the index and
    // must not move. If two entries had the same name, emplace would keep the first.
    explicit name_index(std::span<const Entry> entries) {
        for (const Entry& e : entries) map_.emplace(e.name, &e);
    }
    // Returns null for an unknown name. For example, " line " is trimmed to 4 characters and
    // probed as LINE.
    const Entry* find(std::string_view name) const {
        name = trim(name);
        char buffer[64];
        // Guards the fixed buffer. A longer name is reported as unknown, which is right as long as
        // no table has a name of more than 64 characters.
        if (name.size() > sizeof buffer) return nullptr;
        for (std::size_t i = 0; i < name.size(); ++i) buffer[i] = utils::strings::to_upper(name[i]);
        auto it = map_.find(std::string_view(buffer, name.size()));
        return it == map_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const Entry*> map_;
};

// The spelling of a message's text or name.  The same texts come back on
// message after message (a module's name on each of its messages), so the
// spelling of each text met is kept in a small table, by the text's length
// and outer bytes: a text met before is found by one comparison, without
// the case-folding hash and the chain walk of the spelling table.  A kept
// spelling stays valid (spellings live for the whole run), and a text is
// interned as before when first met, so the spellings and their order are
// those of interning every value.
class recent_spellings {
public:
    // Returns the spelling kept in the text's slot if it matches; otherwise interns the text and
    // puts it in that slot, replacing what was there. Two texts that share a slot push each other
    // out, which costs time but cannot give a wrong spelling, since length and characters are
    // compared in full.
    spelling intern(std::string_view text) {
        spelling& kept = slots_[slot_of(text)];
        // A slot whose spelling has no record counts as a miss. The lengths are compared before
        // the bytes, so memcmp does not read past the end of a shorter text.
        if (const utils::spellings::spelling_rec* r = kept.rec();
            r != nullptr && static_cast<std::size_t>(r->length) == text.size() &&
            std::memcmp(r->chars(), text.data(), text.size()) == 0)
            return kept;
        // The qualified name is needed: a plain intern would find this member function and recurse
        // without end.
        kept = utils::spellings::intern(text);
        return kept;
    }

private:
    // Gives 2^14 = 16384 slots. Both the array size and the shift in slot_of follow from it.
    static constexpr int slot_bits = 14;
    // Picks the slot from the length and the first and last 8 bytes. For a 20-byte text those are
    // bytes 0 to 7 and 12 to 19, so texts that differ only in bytes 8 to 11 share a slot. From 9
    // to 15 bytes the two parts overlap; up to 8 bytes the head holds the whole text and the tail
    // stays 0.
    static std::size_t slot_of(std::string_view text) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        const std::size_t n = text.size();
        if (n > 0) std::memcpy(&head, text.data(), std::min<std::size_t>(n, 8));
        if (n > 8) std::memcpy(&tail, text.data() + n - 8, 8);
        // Mixing in the length tells apart short texts with equal zero-padded heads, such as a
        // text that ends in a zero byte and the same text without it.
        const std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
        // Takes the top 14 bits, a value from 0 to 16383. A multiplication carries only upward, so
        // the high bits of the product depend on more of the input than the low ones.
        return static_cast<std::size_t>(h >> (64 - slot_bits));
    }
    std::array<spelling, std::size_t{1} << slot_bits> slots_{};
};

// One table per thread, so its slots are read and replaced without a lock. The price is 16384
// slots for each thread that uses it.
thread_local recent_spellings recent;

// Interns the texts of One_Message attributes; the setters of the other two tables call intern
// directly.
spelling message_text(std::string_view v) { return recent.intern(v); }

// The subkind a value names: the literal as the analyzer writes it is
// found at once, any other letter case by the case-ignoring search.
bool subkind_value(std::string_view v, be_message_subkind& result) {
    // Built once, on first use, and not freed, so it can still be read while other statics are
    // destroyed at exit. The keys are views of what image returns, so those characters have to
    // stay in place for the rest of the run.
    static const auto& exact = *[] {
        auto* index = new std::unordered_map<std::string_view, be_message_subkind>();
        for (int n = 0; n < subkind_count; ++n) {
            const be_message_subkind s = subkind_from_pos(n);
            index->emplace(image(s), s);
        }
        return index;
    }();
    if (const auto it = exact.find(v); it != exact.end()) {
        result = it->second;
        return true;
    }
    // Also reached by text that names no subkind at all. A false result is left to the caller, and
    // the SUBKIND setter turns it into an error.
    return value(v, result);
}

// ---------------------------------------------------------------- Inspection_Record

using ia = inspection_attribute;

// The setter ignores the entry it is given, so the range is just 0, 0 and the text is stored
// without a check.
#define TEXT_FIELD(NAME, field)                                                          \
    ia {                                                                                 \
        NAME, value_form::TEXT, 0, 0,                                                    \
            [](const ia&, config_record& c, std::string_view v) { c.field = intern(v); } \
    }
// The entry is passed to its own setter so that an error can name the attribute.
#define BOOL_FIELD(NAME, field)                                        \
    ia {                                                               \
        NAME, value_form::BOOLEAN, 0, 0,                               \
            [](const ia& self, config_record& c, std::string_view v) { \
                c.field = boolean_value(self.name, v);                 \
            }                                                          \
    }
// The setter takes its limits from the entry, so the range listed in the table and the range
// enforced cannot drift apart. Here "-1" is refused and 2147483647 is the largest count accepted.
#define COUNT_FIELD(NAME, field)                                           \
    ia {                                                                   \
        NAME, value_form::INTEGER, 0, 2147483647,                          \
            [](const ia& self, config_record& c, std::string_view v) {     \
                c.field = integer_value(self.name, v, self.min, self.max); \
            }                                                              \
    }
// A partition number or count: beyond max_partition_count no inspection
// has it.
#define PARTITION_FIELD(NAME, field)                                   \
    ia {                                                               \
        NAME, value_form::INTEGER, 0, max_partition_count,             \
            [](const ia& self, config_record& c, std::string_view v) { \
                c.field = partition_value(self, v);                    \
            }                                                          \
    }

// Parses against the full 32-bit range first, so that only a well-formed number above
// max_partition_count gets the message that states the limit. Other text, negative numbers and
// numbers above 2147483647 get the general messages of integer_value.
std::int32_t partition_value(const inspection_attribute& self, std::string_view v) {
    const std::int32_t n = integer_value(self.name, v, self.min, 2147483647);
    if (n > self.max)
        bad_value(
            self.name, v,
            "out of range: an inspection has at most " + std::to_string(self.max) + " partitions");
    return n;
}

// The array size must equal the number of entries. With too many entries the code does not
// compile; with too few, value-initialized ones fill the end of the array and are indexed too. New
// names must be upper case, or the upper-cased probe of name_index will not find them.
const std::array<inspection_attribute, 41> inspection_table = {{
    TEXT_FIELD("OUTPUT_DIRECTORY", output_directory),
    TEXT_FIELD("MESSAGE_PATTERNS_FILE", message_patterns_path),
    TEXT_FIELD("DATABASE_PATH", database_path),
    TEXT_FIELD("EXPECTED_STATS_FILE_NAME", expected_stats_file_name),
    TEXT_FIELD("LIBRARY_FILE_NAME", library_file_name),
    TEXT_FIELD("ORIGINAL_LIBRARY_FILE", original_library_file),
    BOOL_FIELD("BASELINE", baseline),
    BOOL_FIELD("ANNOTATIONS", annotation_report),
    BOOL_FIELD("MINIMIZE_SCREEN_OUTPUT", minimize_screen_output),
    BOOL_FIELD("LOGGING_OUTPUT", logging_output),
    BOOL_FIELD("CLASS_LIST", generate_class_list),
    BOOL_FIELD("MESSAGE_STATUS", gen_message_status),
    BOOL_FIELD("RACE_CONDITIONS", race_conditions),
    BOOL_FIELD("PARTIAL", partial_inspection),
    BOOL_FIELD("DEGRADED", degraded_mode),
    BOOL_FIELD("DIFFABLE", diffable_output),
    TEXT_FIELD("AUDITRA_ENV_VAR_SPELLING", auditra_env_var_spelling),
    PARTITION_FIELD("PARTITION_NUMBER", partition_number),
    PARTITION_FIELD("PARTITION_COUNT", partition_count),
    ia{"CUTOFF_ID", value_form::INTEGER, -2147483648LL, 2147483647,
       [](const ia& self, config_record& c, std::string_view v) {
           // The one attribute of this table whose range takes in negative numbers.
           c.cutoff_id = integer_value(self.name, v, self.min, self.max);
       }},
    ia{"PICKY", value_form::BOOLEAN, 0, 0,
       [](const ia& self, config_record& c, std::string_view v) {
           // Writes the same field as MESSAGES, so if both are given the one set last wins.
           // "FALSE" selects NORMAL, not MIN.
           c.message_quantity = boolean_value(self.name, v) ? message_quantity_enum::MAX
                                                            : message_quantity_enum::NORMAL;
       }},
    ia{"MESSAGES", value_form::ENUMERATION, 0, 0,
       [](const ia& self, config_record& c, std::string_view v) {
           // The order must match message_quantity_enum, because the position found is cast to the
           // enum: "normal" matches at i = 1 and becomes the enumerator with value 1.
           static constexpr std::array<std::string_view, 3> names = {"MIN", "NORMAL", "MAX"};
           for (std::size_t i = 0; i < names.size(); ++i) {
               if (utils::strings::equal_ignoring_case(names[i], v)) {
                   c.message_quantity = static_cast<message_quantity_enum>(i);
                   return;
               }
           }
           bad_value(self.name, v, "not a message quantity");
       }},
    ia{"UNIQUE_WINDOW_ID", value_form::WINDOW_ID, 0, 0,
       [](const ia& self, config_record& c, std::string_view v) {
           // Three ASCII characters: a byte count alone would let two
           // characters pass when one of them takes two bytes.
           bool ascii = std::all_of(v.begin(), v.end(),
                                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
           if (v.size() != st::inspection_configuration::window_id_length || !ascii)
               bad_value(self.name, v, "a window id has exactly 3 ASCII characters");
           // The size check above bounds this copy to window_id_length bytes. No terminating zero
           // is written.
           for (std::size_t i = 0; i < v.size(); ++i) c.unique_window_id_buffer[i] = v[i];
       }},
    COUNT_FIELD("CHECK_COUNT", total_check_count),
    COUNT_FIELD("NUM_SOURCE_FILES", num_source_files),
    COUNT_FIELD("NUM_MISSING_SOURCE_FILES", num_missing_source_files),
    COUNT_FIELD("NUM_SOURCE_LINES_TOTAL", num_source_lines_total),
    COUNT_FIELD("APPROX_NUM_SOURCE_LINES_TOTAL", approx_num_source_lines_total),
    COUNT_FIELD("MEM_USE", mem_use),
    COUNT_FIELD("NUM_CLASS_FILES_SKIPPED", num_class_files_skipped),
    COUNT_FIELD("NUM_PROC_SKIPPED", num_proc_skipped),
    COUNT_FIELD("NUM_CLASS_FILES_INCLUDED", num_class_files_included),
    TEXT_FIELD("START_TIME", start_time),
    COUNT_FIELD("ELAPSED_TIME", elapsed_time),
    TEXT_FIELD("VERSION", auditra_version),
    TEXT_FIELD("COMMAND_LINE", command_line),
    COUNT_FIELD("NUM_UNLOCKED_REENTRANT_UPDATE_ERROR", num_unlocked_reentrant_update_error),
    COUNT_FIELD("NUM_UNLOCKED_SHARED_DAEMON_UPDATE_ERROR", num_unlocked_shared_daemon_update_error),
    COUNT_FIELD("NUM_MISMATCHED_LOCKED_UPDATE_ERROR", num_mismatched_locked_update_error),
    COUNT_FIELD("NUM_REENTRANT_ENTRY_POINTS", num_reentrant_entry_points),
    COUNT_FIELD("NUM_DAEMON_ENTRY_POINTS", num_daemon_entry_points),
}};

#undef TEXT_FIELD
#undef BOOL_FIELD
#undef COUNT_FIELD
#undef PARTITION_FIELD

// ---------------------------------------------------------------- BE_Messages

const std::array<file_group_attribute, 5> be_messages_table = {{
    {"FILE_NAME", value_form::TEXT,
     [](file_group_fields& f, std::string_view v) { f.file_name = intern(v); }},
    {"NICK_NAME", value_form::TEXT,
     [](file_group_fields& f, std::string_view v) { f.nick_name = intern(v); }},
    {"OTHER_NICK_NAME", value_form::TEXT,
     [](file_group_fields& f, std::string_view v) { f.other_nick_name = intern(v); }},
    {"PACKAGE_NAME", value_form::TEXT,
     [](file_group_fields& f, std::string_view v) { f.package_name = intern(v); }},
    {"LANGUAGE_NAME", value_form::ENUMERATION,
     [](file_group_fields& f, std::string_view v) { f.language_name = intern(v); }},
}};

// ---------------------------------------------------------------- One_Message

using ma = message_attribute;
// Shared by LINE and CALLEE_LINE, so a change here moves the limit of both.
constexpr std::int64_t max_line = 2097151;
constexpr std::int64_t max_index = 2147483647;
// The mask for attributes that belong to check messages, such as LIKELIHOOD, EXPECTED and BAD.
// Changing it changes all the entries that use it.
constexpr subkind_mask checks = subkinds(PRECONDITION_CHECK, TAG_CHECK);

// The last two members of an entry are its setters: the first stores into message_fields, the
// second into a be_message_kind. An entry fills at most one of them and leaves the other null, so
// a caller must test a setter before calling it.
#define MSG_TEXT(NAME, field)                                                                    \
    ma {                                                                                         \
        NAME, value_form::TEXT, 0, 0, all_subkinds,                                              \
            [](const ma&, message_fields& m, std::string_view v) { m.field = message_text(v); }, \
            nullptr                                                                              \
    }
// Both limits are inclusive. With LINE's minimum of 1, "0" is refused as out of range.
#define MSG_INT(NAME, field, MIN, MAX)                                     \
    ma {                                                                   \
        NAME, value_form::INTEGER, MIN, MAX, all_subkinds,                 \
            [](const ma& self, message_fields& m, std::string_view v) {    \
                m.field = integer_value(self.name, v, self.min, self.max); \
            },                                                             \
            nullptr                                                        \
    }
// Counterpart of MSG_TEXT for fields that depend on the subkind. The setter writes through an
// accessor of be_message_kind, and ALLOWED is the mask of subkinds the attribute goes with; the
// lambda itself does not test that mask.
#define KIND_TEXT(NAME, field, ALLOWED)                                                            \
    ma {                                                                                           \
        NAME, value_form::TEXT, 0, 0, ALLOWED, nullptr,                                            \
            [](const ma&, be_message_kind& k, std::string_view v) { k.field() = message_text(v); } \
    }
// Indexes count from 1, so "0" is refused.
#define KIND_INDEX(NAME, field, ALLOWED)                                     \
    ma {                                                                     \
        NAME, value_form::INTEGER, 1, max_index, ALLOWED, nullptr,           \
            [](const ma& self, be_message_kind& k, std::string_view v) {     \
                k.field() = integer_value(self.name, v, self.min, self.max); \
            }                                                                \
    }
// NN serves twice: as text in the attribute name and as the number of the subkind counted.
// CHECK_COUNT(12) makes the attribute CC12, which sets the count of be_message_subkind(12).
// Renumbering the subkinds would therefore change what the CC attributes of existing files mean.
#define CHECK_COUNT(NN)                                                                    \
    ma {                                                                                   \
        "CC" #NN, value_form::INTEGER, 0, max_index, subkinds_of({END_MODULE_ANNOTATION}), \
            nullptr, [](const ma& self, be_message_kind& k, std::string_view v) {          \
                k.check_counts()[be_message_subkind(NN)] =                                 \
                    integer_value(self.name, v, self.min, self.max);                       \
            }                                                                              \
    }

// READABLE_TEXT and IL_LINE have two null setters: their names are recognized, but the table
// stores their values nowhere. SOFT and CALLEE_SOFT are true for exactly "T"; other text, "t" and
// "TRUE" included, gives false and no error. The size must follow the number of entries, as for
// inspection_table.
const std::array<message_attribute, 60> one_message_table = {{
    MSG_TEXT("MESSAGE_KEY", message_key),
    MSG_TEXT("TEXT", text),
    ma{"READABLE_TEXT", value_form::TEXT, 0, 0, all_subkinds, nullptr, nullptr},
    MSG_INT("LINE", line, 1, max_line),
    MSG_INT("COLUMN", column, 1, 2047),
    MSG_INT("PRIMARY_KEY", primary_key, 1, max_index),
    MSG_INT("SECONDARY_KEY", secondary_key, 1, max_index),
    ma{"SUBKIND", value_form::ENUMERATION, 0, 0, all_subkinds,
       [](const ma& self, message_fields& m, std::string_view v) {
           // Since bad_value does not return, has_subkind becomes true only once a valid subkind
           // is stored.
           if (!subkind_value(v, m.subkind)) bad_value(self.name, v, "not a message subkind");
           m.has_subkind = true;
       },
       nullptr},
    ma{"MKIND", value_form::ENUMERATION, 0, 0, all_subkinds,
       [](const ma&, message_fields& m, std::string_view v) {
           // The value is kept as written, with no check against a list of names; the flag records
           // that the attribute was present.
           m.has_mkind = true;
           m.mkind = v;
       },
       nullptr},
    ma{"MODULE_NAME", value_form::TEXT, 0, 0, all_subkinds, nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) { k.module_name = message_text(v); }},
    CHECK_COUNT(12),
    CHECK_COUNT(13),
    CHECK_COUNT(14),
    CHECK_COUNT(15),
    CHECK_COUNT(16),
    CHECK_COUNT(17),
    CHECK_COUNT(18),
    CHECK_COUNT(19),
    CHECK_COUNT(20),
    CHECK_COUNT(21),
    CHECK_COUNT(22),
    CHECK_COUNT(23),
    CHECK_COUNT(24),
    CHECK_COUNT(25),
    CHECK_COUNT(26),
    CHECK_COUNT(27),
    CHECK_COUNT(28),
    CHECK_COUNT(29),
    KIND_TEXT("PROCEDURE_NAME", procedure_name,
              all_subkinds & ~subkinds_of({MODULE_ANNOTATION, END_MODULE_ANNOTATION})),
    KIND_INDEX("PRECONDITION_INDEX", index,
               subkinds_of({PRECONDITION_ANNOTATION, PRESUMPTION_ANNOTATION})),
    ma{"SOFT", value_form::T_FLAG, 0, 0, subkinds_of({PRECONDITION_ANNOTATION}), nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) { k.soft() = v == "T"; }},
    KIND_TEXT("BASIC_BLOCK_ID", basic_block_id, checks),
    ma{"LIKELIHOOD", value_form::ENUMERATION, 0, 0, checks, nullptr,
       [](const ma& self, be_message_kind& k, std::string_view v) {
           // The likelihood is parsed straight into the kind's field; only a failed parse needs
           // handling here.
           if (!value(v, k.likelihood())) bad_value(self.name, v, "not a likelihood");
       }},
    KIND_TEXT("ASSERTION_IMAGE", assertion_image, checks),
    KIND_TEXT("VN_IMAGE", vn_image, checks),
    ma{"IL_LINE", value_form::ANY, 0, 0, all_subkinds, nullptr, nullptr},
    KIND_TEXT("EXCEPTION_ID", exception_id, checks),
    KIND_TEXT("EXPECTED", expected, checks),
    KIND_TEXT("BAD", bad, checks),
    ma{"PRECOMPUTED_ATTRIBUTES", value_form::FLAGS, 0, 0, checks, nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) {
           k.precomputed_attributes() = retrieve_precomputed_attributes_from_string(v);
       }},
    KIND_TEXT("CALLEE_MODULE", callee_module, subkinds_of({PRECONDITION_CHECK})),
    KIND_TEXT("CALLEE", callee, subkinds_of({PRECONDITION_CHECK})),
    KIND_TEXT("CALLEE_ASSERTION", callee_assertion, subkinds_of({PRECONDITION_CHECK})),
    // The name the history database keeps the callee's file under until a
    // message file reports it: read back with the same rule.
    ma{"CALLEE_FILE_NAME", value_form::TEXT, 0, 0, subkinds_of({PRECONDITION_CHECK}), nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) {
           // The result of this call is not used, so it can refuse a name only by raising. Coming
           // before the store, it then leaves callee_file_name as it was.
           st::output_paths::check_callee_file_name(v);
           k.callee_file_name() = message_text(v);
       }},
    KIND_INDEX("CALLEE_PRECONDITION_INDEX", callee_precondition_index,
               subkinds_of({PRECONDITION_CHECK})),
    ma{"CALLEE_LINE", value_form::INTEGER, 1, max_line, subkinds_of({PRECONDITION_CHECK}), nullptr,
       [](const ma& self, be_message_kind& k, std::string_view v) {
           auto line = integer_value(self.name, v, self.min, self.max);
           k.callee_srcpos() = utils::messages::source_position(line, k.callee_srcpos().column());
       }},
    ma{"CALLEE_SOFT", value_form::T_FLAG, 0, 0, subkinds_of({PRECONDITION_CHECK}), nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) { k.soft_check() = v == "T"; }},
    KIND_INDEX("SUSPICIOUS_PRECONDITION_INDEX", suspicious_precondition_index,
               subkinds_of({SUSPICIOUS_PRECONDITION_WARNING})),
    KIND_TEXT("SUSPICIOUS_VN_IMAGE", suspicious_vn_image,
              subkinds_of({SUSPICIOUS_PRECONDITION_WARNING})),
    ma{"PRECOND_PRECOMPUTED_ATTRIBUTES", value_form::FLAGS, 0, 0,
       subkinds_of({SUSPICIOUS_PRECONDITION_WARNING}), nullptr,
       [](const ma&, be_message_kind& k, std::string_view v) {
           k.precond_precomputed_attributes() = retrieve_precomputed_attributes_from_string(v);
       }},
    KIND_TEXT("UNKNOWN_CALLEE_MODULE", unknown_callee_module,
              subkinds_of({NON_ANALYZED_CALL_WARNING, UNKNOWN_CALL_WARNING})),
    KIND_TEXT("UNKNOWN_CALLEE", unknown_callee,
              subkinds_of({NON_ANALYZED_CALL_WARNING, UNKNOWN_CALL_WARNING})),
    KIND_TEXT("OBJ_IN_TROUBLE_NAME", obj_in_trouble_name,
              subkinds(UNLOCKED_REENTRANT_UPDATE_ERROR, MISMATCHED_LOCKED_UPDATE_ERROR)),
    KIND_TEXT("UPDATER_NAME", updater_name,
              subkinds(UNLOCKED_REENTRANT_UPDATE_ERROR, MISMATCHED_LOCKED_UPDATE_ERROR)),
    KIND_TEXT("DEAD_BB", dead_bb,
              subkinds_of({DEAD_BLOCK_WARNING, DEAD_BLOCK_CONTINUATION_WARNING})),
    KIND_TEXT("FROM_BB", from_bb, subkinds_of({DEAD_EDGE_WARNING})),
    KIND_TEXT("ONLY_LIVE_EDGE", only_live_edge, subkinds_of({DEAD_EDGE_WARNING})),
    KIND_TEXT("TESTED_VN", tested_vn, subkinds_of({DEAD_EDGE_WARNING})),
    KIND_TEXT("TESTED_VN_VALUES", tested_vn_values, subkinds_of({DEAD_EDGE_WARNING})),
    KIND_TEXT("UPDATED_OBJ", updated_obj, subkinds_of({LOCAL_LOCK_OF_GLOBAL_OBJECT})),
}};

#undef MSG_TEXT
#undef MSG_INT
#undef KIND_TEXT
#undef KIND_INDEX
#undef CHECK_COUNT

}  // namespace

// Pads the number to at least three digits: 7 gives part-007-msgs.xml and 1234 gives
// part-1234-msgs.xml. The padding counts characters, a sign included, so the number is expected to
// be 0 or more.
std::string partition_file_name(std::int32_t partition_number) {
    std::string digits = std::to_string(partition_number);
    // The test also protects the subtraction, which is unsigned and would wrap around for more
    // than three digits.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "part-" + digits + "-msgs.xml";
}

// Accepts "true" and "False" in any letter case but no other forms, so "1" and "yes" raise an
// error. Unlike integer_value, it does not trim the value first.
bool boolean_value(std::string_view attribute, std::string_view value) {
    if (utils::strings::equal_ignoring_case(value, "TRUE")) return true;
    if (utils::strings::equal_ignoring_case(value, "FALSE")) return false;
    bad_value(attribute, value, "not a Boolean");
}

// Reads an optional sign and decimal digits, ignoring blanks around them, and raises an error for
// anything else or for a number outside min to max, both inclusive. " +007 " gives 7, while "- 5"
// is refused because a blank after the sign is not a digit.
std::int32_t integer_value(std::string_view attribute, std::string_view value, std::int64_t min,
                           std::int64_t max) {
    std::string_view digits = trim(value);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Catches an empty value, one of blanks only and a lone sign, which the loop below would
    // otherwise turn into 0.
    if (digits.empty()) bad_value(attribute, value, "not an integer");
    std::int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') bad_value(attribute, value, "not an integer");
        n = n * 10 + (c - '0');
        // Stops long before the 64-bit sum could overflow, however many digits follow. The bound
        // lies above the 32-bit range because the sign is applied later: "-2147483648" has to
        // reach 2147483648 here before it is negated.
        if (n > 4'294'967'296LL) bad_value(attribute, value, "out of range");
    }
    if (negative) n = -n;
    if (n < min || n > max) bad_value(attribute, value, "out of range");
    // The cast keeps the value only if min and max lie within the 32-bit range, as the limits in
    // the tables do. A caller with wider limits would get a changed number.
    return static_cast<std::int32_t>(n);
}

std::span<const inspection_attribute> inspection_record_attributes() { return inspection_table; }
const inspection_attribute* find_inspection_attribute(std::string_view name) {
    // The index is built at the first lookup and not freed, so lookups do not depend on the order
    // in which statics are destroyed. The other two find functions do the same.
    static const name_index<inspection_attribute>& index =
        *new name_index<inspection_attribute>(inspection_table);
    return index.find(name);
}

// The setters behind these entries intern the value without checks of their own. That includes
// LANGUAGE_NAME, although its form is ENUMERATION.
std::span<const file_group_attribute> be_messages_attributes() { return be_messages_table; }
const file_group_attribute* find_be_messages_attribute(std::string_view name) {
    static const name_index<file_group_attribute>& index =
        *new name_index<file_group_attribute>(be_messages_table);
    return index.find(name);
}

std::span<const message_attribute> one_message_attributes() { return one_message_table; }
// Finds an entry by name alone. Whether the attribute suits the message's subkind is a separate
// question, answered by the entry's mask.
const message_attribute* find_one_message_attribute(std::string_view name) {
    static const name_index<message_attribute>& index =
        *new name_index<message_attribute>(one_message_table);
    return index.find(name);
}

// Gives check kinds an empty il_image, a field that no setter in one_message_table fills, and
// leaves other kinds untouched. It decides by k.subkind(), so the subkind must be settled before
// the call.
void give_start_values(be_message_kind& k) {
    if (is_check_kind(k.subkind())) k.il_image() = empty_spelling();
}

}  // namespace be::be_messages::message_file_format
