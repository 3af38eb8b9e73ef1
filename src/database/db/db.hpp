// The history database's records and identifiers as the rest of the system
// sees them; the per-partition record of file versions; and the names under
// which source files are stored (relative to the library's directory) and
// dated (a member of an archive by the archive).
//
// Stored records live in the tables of db::xml::database, which keep them at
// fixed addresses; the id mappings and query results point at them.  Every
// identifier is a 32-bit signed integer; the value 2147483647 means "no
// record" and marks a record that is built but not yet numbered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "utils/arithmetic/int_sets.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/hash_sets.hpp"
#include "utils/messages/format.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"
#include "utils/spellings/mappings.hpp"
#include "utils/storage_management/subpools.hpp"

namespace db {

using utils::spellings::spelling;
using int_set = utils::arithmetic::int_sets::int_set;
using source_position = utils::messages::source_position;

// ------------------------------------------------------------ identifiers

inline constexpr std::int32_t no_id = 2147483647;

using inspection_id_type = std::int32_t;       // 1 .. no_id
using source_file_id_type = std::int32_t;      // 0 .. no_id (SRC_ID)
using source_history_id_type = std::int32_t;   // 0 .. no_id (HIST_ID)
using message_locator_id_type = std::int32_t;  // 0 .. no_id (LOC_ID)
using message_id_type = std::int32_t;          // 0 .. no_id (MSG_ID)
using message_history_id_type = std::int32_t;  // 0 .. no_id

inline constexpr inspection_id_type no_inspection_id = no_id;
inline constexpr source_file_id_type no_source_file_id = no_id;
inline constexpr source_history_id_type no_source_history_id = no_id;
inline constexpr message_locator_id_type no_message_locator_id = no_id;
inline constexpr message_id_type no_message_id = no_id;
inline constexpr message_history_id_type no_message_history_id = no_id;

// The largest inspection id that the number sets of inspection ids take.
inline constexpr inspection_id_type max_range_inspection_id = 268435455;  // 2**28 - 1

bool is_valid_inspection_id(inspection_id_type id);
// The decimal image of the id, or "???" under diffable output.
std::string image(inspection_id_type id, bool diffable);
// The id as a big integer for the sets of inspection ids; CONSTRAINT_ERROR
// for an id outside 1 .. max_range_inspection_id.
utils::arithmetic::saturating_big_ints::big_int id_to_big_int(inspection_id_type id);
// Whether the id is in the set.
bool is_in_range(inspection_id_type id, int_set range);

// ------------------------------------------------------------ enumerations

// The message table of a message and of its occurrences: checks, errors and
// warnings; module and procedure annotations (subkinds 0 to 3);
// preconditions, presumptions, postconditions and locally unused stores.
enum class message_table_enum : std::uint8_t { ERROR, SUBPROGRAM_ANNOTATION, ANNOTATION };
// The status of a message id as read from the message status file.
enum class message_status_enum : std::uint8_t { UNKNOWN, CHECKED, SUPPRESSED };

// year-month-day, 10 characters.
using date_type = std::string;
inline constexpr std::string_view default_date = "0000-00-00";

// ------------------------------------------------------------ records
//
// Texts are spellings; no_spelling is a text that is not given (and reads as
// the empty text).

// The identity of a message without its repetition number.
struct message_key_record {
    message_locator_id_type locator_id = no_message_locator_id;
    be::be_messages::be_message_subkind message_kind =
        be::be_messages::be_message_subkind::MODULE_ANNOTATION;
    spelling key;
};

// One stored message identity.
struct message_record {
    message_id_type message_id = no_message_id;
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    message_key_record message_key;
    spelling message_likelihood;  // likelihood image for checks
    spelling message_attributes;  // 18 'T'/'F' characters, when the message has them
    utils::natural message_key_seq = 0;
    spelling message;
    spelling message_exception_id;
    message_record* same_hash_chain = nullptr;
    source_file_id_type source_id = no_source_file_id;
};

// Identity of messages: same subkind, same key text (case-sensitive), same
// locator and same repetition number; nothing else counts.
bool operator==(const message_record& a, const message_record& b);
// Hash of the identity: the case-insensitive hash of the key, plus the
// locator, the subkind's position and the repetition number, with 32-bit
// wrap-around.  CONSTRAINT_ERROR for a message without key.
utils::hash_value computed_hash(const message_record& m);
// The same without the repetition number.
bool key_equals(const message_key_record& a, const message_key_record& b);
utils::hash_value computed_hash(const message_key_record& k);

// One occurrence of a stored message in one file version.
struct message_history_record {
    message_history_id_type message_history_id = no_message_history_id;
    message_id_type message_id = no_message_id;
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    message_table_enum annotation_or_error = message_table_enum::ERROR;
    utils::natural index = 0;
    source_position srcpos;
    source_history_id_type history_id = no_source_history_id;
    message_history_record* same_hash_chain = nullptr;
};

// One source file.
struct source_file_record {
    source_file_id_type file_id = no_source_file_id;
    spelling file_name;  // relative to the library's directory where it lies inside it
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    spelling language;
    spelling original_source_name;
    spelling latest_package_name;  // in memory only
    source_file_record* same_hash_chain = nullptr;
};

// One version of a source file, told apart by its time stamp text.
struct source_history_record {
    source_history_id_type history_id = no_source_history_id;
    source_file_id_type source_id = no_source_file_id;
    spelling file_timestamp;
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    spelling revision_number;
    utils::natural number_of_lines = 0;
    utils::natural number_of_checks = 0;
    spelling package_name;
    source_history_record* same_hash_chain = nullptr;
};
using source_history_entry = source_history_record*;

// A source file and the inspections first .. last of its history that
// count for a question asked of it (those in which it held a page path).
struct file_inspections {
    source_file_id_type source_id = no_source_file_id;
    inspection_id_type first = 1;
    inspection_id_type last = max_range_inspection_id;
};

// A file generated from a source file.
struct gen_file_record {
    spelling file_name;
    spelling file_timestamp;
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    source_file_id_type source_id = no_source_file_id;
    gen_file_record* same_hash_chain = nullptr;
};

// The text of a spelling field; the empty text when it is not given.
std::string_view text(spelling s);

// ------------------------------------------------------------ file names

inline constexpr std::string_view current_inspection_id_file_name = "Current_Inspection_Id.xml";
inline constexpr std::string_view inspections_file_name = "Inspections.xml";
inline constexpr std::string_view source_files_file_name = "Source_Files.xml";
inline constexpr std::string_view source_history_file_name = "Source_History.xml";
inline constexpr std::string_view generated_files_file_name = "Generated_Files.xml";
inline constexpr std::string_view message_locators_file_name = "Message_Locators.xml";
inline constexpr std::string_view error_messages_file_name = "Error_Messages.xml";
inline constexpr std::string_view annotation_messages_file_name = "Annotation_Messages.xml";
inline constexpr std::string_view subprogram_annotation_messages_file_name =
    "Subprogram_Annotation_Messages.xml";
inline constexpr std::string_view message_history_file_name = "Message_History.xml";
inline constexpr std::string_view message_status_file_name = "Message_Status.xml";
inline constexpr std::string_view preconditions_file_name = "Preconditions.xml";
inline constexpr std::string_view suspicious_preconditions_file_name =
    "Suspicious_Preconditions.xml";
inline constexpr std::string_view precondition_checks_file_name = "Precondition_Checks.xml";

// ------------------------------------------------------------ containers

// Integer keys hash to themselves.
struct hash {
    utils::hash_value operator()(std::int32_t k) const { return static_cast<utils::hash_value>(k); }
};
struct id_equal {
    bool operator()(std::int32_t a, std::int32_t b) const { return a == b; }
};
struct key_hash {
    utils::hash_value operator()(const message_key_record& k) const { return computed_hash(k); }
};
struct key_equal {
    bool operator()(const message_key_record& a, const message_key_record& b) const {
        return key_equals(a, b);
    }
};

// Element size the statistics heading of message_seqs reports (one
// reference; a fixed text of the report, not this platform's sizeof).
inline constexpr std::size_t message_element_size = 4;
using message_seqs =
    utils::sequences::instance<message_record*, message_element_size, 16, "Message_Seqs">;
using source_history_seqs =
    utils::sequences::instance<source_history_record, sizeof(source_history_record), 8,
                               "Source_History_Seqs">;
using gen_file_seqs =
    utils::sequences::instance<gen_file_record, sizeof(gen_file_record), 8, "Gen_File_Seqs">;

using files_to_messages = utils::hash_mappings::instance<source_file_id_type, message_seqs::seq,
                                                         hash, id_equal, "Files_To_Messages">;
using modules_to_messages =
    utils::spellings::mappings::instance<message_seqs::seq, "Modules_To_Messages">;
using locator_to_messages =
    utils::hash_mappings::instance<message_locator_id_type, message_seqs::seq, hash, id_equal,
                                   "Locator_To_Messages">;
using file_sets = utils::hash_sets::instance<source_history_id_type, hash, id_equal, "File_Sets">;
using partition_to_files = utils::hash_mappings::instance<std::int32_t, file_sets::set*, hash,
                                                          id_equal, "Partition_To_Files">;
using message_key_to_seq_mappings =
    utils::hash_mappings::instance<message_key_record, utils::natural, key_hash, key_equal,
                                   "Message_Key_To_Seq_Mappings">;

// "Database_Pool": where the database's records and partition sets live,
// until the program ends.
utils::storage_management::subpools::subpool& database_pool();

// ------------------------------------------------------------ partition files

// Partition number -> the file versions that partition contributed.
partition_to_files::mapping& files_in_partitions_mapping();
// Empties the current partition's set, when it has one.
void reinit_partition_files();
// Adds the version to the current partition's set (made on first use).
void add_file_to_partition(source_history_id_type file);
bool file_in_current_partition(const source_history_record& source);
// Whether the version is in that partition's set.
bool file_in_partition(const source_history_record& source, std::int32_t partition);

// ------------------------------------------------------------ names

// "0000-00-00" under diffable output, else the time stamp unchanged.
std::string timestamp_string(std::string_view timestamp, bool diffable);
// The name whose time stamp dates the file: for a member of a .jar, .zip,
// .war or .sar archive the archive's own path, else the name itself.
std::string name_for_timestamp(std::string_view file_string);
// The file relative to the directory of the configuration's library file
// when it lies inside it (a case-sensitive prefix test); in a partitioned
// inspection also without the directory of the original library file when
// the rest begins with it.  Otherwise the file unchanged.
spelling path_relative_to_library(spelling file);

// Forgets the partition sets (tests).
void reset_partition_files();

}  // namespace db
