// The attributes of the message files' elements, one constant table per
// element: the attribute's name, its value form and range, where its value
// goes, and (for messages) the subkinds that may carry it.  The reader
// stores values through these tables; the test-data writer produces
// attributes from the same tables, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "be/be_messages.hpp"
#include "st/inspection_configuration.hpp"
#include "utils/spellings.hpp"

namespace be::be_messages::message_file_format {

// Element names, compared exactly.
inline constexpr std::string_view inspection_record_element = "Inspection_Record";
inline constexpr std::string_view be_messages_element = "BE_Messages";
inline constexpr std::string_view generated_file_element = "Generated_File";
inline constexpr std::string_view one_message_element = "One_Message";
inline constexpr std::string_view il_line_element = "Il_Line";

// File names: "msgs.xml" for an inspection that is not partitioned, else
// "part-NNN-msgs.xml"; the programs find them with "*msgs.xml".
inline constexpr std::string_view unpartitioned_file_name = "msgs.xml";
inline constexpr std::string_view message_file_pattern = "*msgs.xml";
std::string partition_file_name(std::int32_t partition_number);

enum class value_form : std::uint8_t {
    TEXT,         // interned unchanged
    BOOLEAN,      // TRUE or FALSE, letter case ignored
    INTEGER,      // decimal, surrounding blanks allowed, within [min, max]
    ENUMERATION,  // a literal name, letter case ignored (exact text for MKIND)
    FLAGS,        // 18 characters T/F
    T_FLAG,       // "T" is True, anything else False
    WINDOW_ID,    // exactly three ASCII characters
    ANY,          // accepted and passed over
};

// The most partitions an inspection can have: Partition_Count and
// Partition_Number above it are refused when the record is read, before a
// run sizes anything by them or counts up to them.
inline constexpr std::int32_t max_partition_count = 9999;

// Value conversions shared by the tables; each raises CONSTRAINT_ERROR with
// a message naming the attribute when the value does not convert or fit.
bool boolean_value(std::string_view attribute, std::string_view value);
std::int32_t integer_value(std::string_view attribute, std::string_view value, std::int64_t min,
                           std::int64_t max);

// ---------------------------------------------------------------- Inspection_Record

struct inspection_attribute {
    std::string_view name;  // upper case
    value_form form;
    std::int64_t min;
    std::int64_t max;
    void (*store)(const inspection_attribute& self, st::inspection_configuration::config_record& c,
                  std::string_view value);
};
std::span<const inspection_attribute> inspection_record_attributes();
// The entry of a name (letter case and surrounding blanks ignored), or null.
const inspection_attribute* find_inspection_attribute(std::string_view name);

// ---------------------------------------------------------------- BE_Messages

struct file_group_fields {
    utils::spellings::spelling file_name = utils::spellings::no_spelling;
    utils::spellings::spelling nick_name = utils::spellings::no_spelling;
    utils::spellings::spelling other_nick_name = utils::spellings::no_spelling;
    utils::spellings::spelling package_name = utils::spellings::no_spelling;
    utils::spellings::spelling language_name = utils::spellings::no_spelling;
};

struct file_group_attribute {
    std::string_view name;
    value_form form;
    void (*store)(file_group_fields& f, std::string_view value);
};
std::span<const file_group_attribute> be_messages_attributes();
const file_group_attribute* find_be_messages_attribute(std::string_view name);

// ---------------------------------------------------------------- One_Message

// The message fields the first pass over a One_Message fills.
struct message_fields {
    utils::spellings::spelling message_key = utils::spellings::no_spelling;
    utils::spellings::spelling text = utils::spellings::no_spelling;
    std::int32_t line = 2097151;  // unknown until LINE
    std::int32_t column = 2047;   // unknown until COLUMN
    std::int32_t primary_key = 2147483647;
    std::int32_t secondary_key = 2147483647;
    bool has_subkind = false;
    be_message_subkind subkind = be_message_subkind::MODULE_ANNOTATION;
    bool has_mkind = false;
    std::string_view mkind;  // valid only during the element's callback
};

// Subkinds as a bit mask (bit n = subkind n).
using subkind_mask = std::uint64_t;
inline constexpr subkind_mask all_subkinds = (subkind_mask{1} << subkind_count) - 1;
// first .. last in the order of the enumeration.
constexpr subkind_mask subkinds(be_message_subkind first, be_message_subkind last) {
    subkind_mask m = 0;
    for (int i = pos(first); i <= pos(last); ++i) m |= subkind_mask{1} << i;
    return m;
}
constexpr subkind_mask subkinds_of(std::initializer_list<be_message_subkind> list) {
    subkind_mask m = 0;
    for (be_message_subkind s : list) m |= subkind_mask{1} << pos(s);
    return m;
}
constexpr bool allows(subkind_mask m, be_message_subkind s) { return (m >> pos(s)) & 1u; }

struct message_attribute {
    std::string_view name;
    value_form form;
    std::int64_t min;
    std::int64_t max;
    // Subkinds that may carry it; checked when the attribute sets a kind field.
    subkind_mask allowed;
    // Exactly one of the two is set for attributes that store something.
    void (*store_message)(const message_attribute& self, message_fields& m, std::string_view value);
    void (*store_kind)(const message_attribute& self, be_message_kind& k, std::string_view value);
    // The message pass may only pass this one over (READABLE_TEXT, MKIND, ...).
};
std::span<const message_attribute> one_message_attributes();
const message_attribute* find_one_message_attribute(std::string_view name);

// Start values of a kind just made for a subkind read from a file.
void give_start_values(be_message_kind& k);

}  // namespace be::be_messages::message_file_format
