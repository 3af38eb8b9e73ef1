// The history database in memory: one table per kind of stored record, the
// mappings from identifiers to stored records, the inspection records, and
// the operations that add or change records during a run.
//
// Each table stores a record once per key and hands out the stored record,
// which keeps its address until the tables are emptied.  Tables are chained
// hash tables whose bucket order is the order the database files are
// written in.  A record that enters a table with the no-id value gets the
// kind's counter + 1 (and the counter follows); a record that enters with an
// id (read from a file) raises the counter to that id, so new records always
// continue after the highest id loaded, or, once a loaded id is the last
// one, take the lowest id no record of their kind has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <memory_resource>
#include <vector>

#include "db/db.hpp"
#include "st/inspection_configuration.hpp"
#include "utils/file_locking.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/hash_sets.hpp"
#include "utils/keyless_hash_tables.hpp"

namespace db::xml::database {

using precondition_id_type = std::int32_t;  // 0 .. no_id
inline constexpr precondition_id_type no_precondition_id = no_id;

// ------------------------------------------------------------ records

// One (module, procedure) pair; proc is not given for module-level messages.
struct message_locator_record {
    message_locator_id_type locator_id = no_message_locator_id;
    spelling module;
    spelling proc;
    message_locator_record* same_hash_chain = nullptr;
};

struct inspection_record {
    inspection_id_type inspection_id = no_inspection_id;
    spelling start_time;
    spelling original_library_path;  // directory paths end in a separator
    spelling library_path;
    spelling library_file;
    spelling command_line;
    spelling auditra_version;
    spelling output_directory;
    bool is_baseline = false;
    utils::natural num_class_included = 0;
    utils::natural num_class_skipped = 0;
    utils::natural elapsed_time = 0;
    utils::natural memory_usage = 0;
    utils::natural num_errors = 0;
    utils::natural estimated_number_of_lines = 0;
    utils::natural frame_identifier = 0;
};

// The content of the current-inspection-id file.
struct id_record {
    inspection_id_type first_id = no_inspection_id;
    inspection_id_type last_id = no_inspection_id;
    bool partial_inspection = false;
};

// A precondition (or suspicious precondition) of one message occurrence.
struct precondition_record {
    precondition_id_type precondition_id = no_precondition_id;
    message_history_id_type message_history_id = no_message_history_id;
    utils::natural precondition_index = 0;
    int_set related_lines = utils::arithmetic::int_sets::empty_set;
    precondition_record* same_hash_chain = nullptr;
};

// The callee's precondition checked by one precondition-check occurrence.
struct precondition_check_record {
    message_history_id_type message_history_id = no_message_history_id;
    utils::natural callee_precondition_index = 0;
    source_history_id_type callee_precondition_history_id = no_source_history_id;
    source_position callee_precondition_srcpos;
    spelling callee_module;
    precondition_check_record* same_hash_chain = nullptr;
};

struct message_status_record {
    message_id_type message_id = no_message_id;
    message_status_enum status = message_status_enum::UNKNOWN;
    message_status_record* same_hash_chain = nullptr;
};

struct library_source_dir_record {
    spelling directory;
    spelling files;
    bool include_subdirectories = false;
    spelling language;
    bool should_transform = false;
    int_set inspection_range = utils::arithmetic::int_sets::empty_set;
    library_source_dir_record* same_hash_chain = nullptr;
};

// ------------------------------------------------------------ tables

namespace detail {

struct no_context {};

// Chain link, context and the shared parts of every table's traits.
template <class Record>
struct traits_base {
    using context_type = no_context;
    static Record*& same_hash_chain(Record& r) { return r.same_hash_chain; }
};

struct locator_traits : traits_base<message_locator_record> {
    static utils::hash_value hash(const message_locator_record& r);
    static bool equal(const message_locator_record& a, const message_locator_record& b);
    static void initialize(message_locator_record& r, const no_context&);
};
struct source_file_traits : traits_base<source_file_record> {
    static utils::hash_value hash(const source_file_record& r);
    static bool equal(const source_file_record& a, const source_file_record& b);
    static void initialize(source_file_record& r, const no_context&);
};
struct source_history_traits : traits_base<source_history_record> {
    static utils::hash_value hash(const source_history_record& r);
    static bool equal(const source_history_record& a, const source_history_record& b);
    static void initialize(source_history_record& r, const no_context&);
};
struct gen_file_traits : traits_base<gen_file_record> {
    static utils::hash_value hash(const gen_file_record& r);
    static bool equal(const gen_file_record& a, const gen_file_record& b);
    static void initialize(gen_file_record&, const no_context&) {}
};
struct message_traits : traits_base<message_record> {
    static utils::hash_value hash(const message_record& r) { return computed_hash(r); }
    static bool equal(const message_record& a, const message_record& b) { return a == b; }
    static void initialize(message_record& r, const no_context&);
};
struct message_history_traits : traits_base<message_history_record> {
    static utils::hash_value hash(const message_history_record& r);
    static bool equal(const message_history_record& a, const message_history_record& b);
    static void initialize(message_history_record& r, const no_context&);
};
struct message_status_traits : traits_base<message_status_record> {
    static utils::hash_value hash(const message_status_record& r);
    static bool equal(const message_status_record& a, const message_status_record& b);
    static void initialize(message_status_record&, const no_context&) {}
};
struct precondition_traits : traits_base<precondition_record> {
    static utils::hash_value hash(const precondition_record& r);
    static bool equal(const precondition_record& a, const precondition_record& b);
    static void initialize(precondition_record& r, const no_context&);
};
struct precondition_check_traits : traits_base<precondition_check_record> {
    static utils::hash_value hash(const precondition_check_record& r);
    static bool equal(const precondition_check_record& a, const precondition_check_record& b);
    static void initialize(precondition_check_record&, const no_context&) {}
};

}  // namespace detail

template <class Record, class Traits, utils::sequences::instance_name Name>
using table_instance = utils::keyless_hash_tables::instance<Record, Traits, Name>;

using message_locator_tables =
    table_instance<message_locator_record, detail::locator_traits, "Message_Locator_Tables">;
using source_files_tables =
    table_instance<source_file_record, detail::source_file_traits, "Source_Files_Table">;
using source_history_tables =
    table_instance<source_history_record, detail::source_history_traits, "Source_History_Table">;
using gen_file_tables = table_instance<gen_file_record, detail::gen_file_traits, "Gen_File_Table">;
using messages_tables = table_instance<message_record, detail::message_traits, "Messages_Table">;
using message_history_tables =
    table_instance<message_history_record, detail::message_history_traits,
                   "Message_History_Tables">;
using message_status_tables =
    table_instance<message_status_record, detail::message_status_traits, "Message_Status_Tables">;
using precondition_tables =
    table_instance<precondition_record, detail::precondition_traits, "Precondition_Tables">;
using precondition_check_tables =
    table_instance<precondition_check_record, detail::precondition_check_traits,
                   "Precondition_Check_Tables">;

template <class Record, utils::sequences::instance_name Name>
using id_mapping = utils::hash_mappings::instance<std::int32_t, Record*, hash, id_equal, Name>;

using id_to_message_locator_mappings =
    id_mapping<message_locator_record, "Id_To_Message_Locator_Mappings">;
using id_to_source_file_mappings = id_mapping<source_file_record, "Id_To_Source_File_Mappings">;
using id_to_source_history_mappings =
    id_mapping<source_history_record, "Id_To_Source_History_Mappings">;
using id_to_message_mappings = id_mapping<message_record, "Id_To_Message_Mappings">;
using id_to_message_history_mappings =
    id_mapping<message_history_record, "Id_To_Message_History_Mappings">;
using id_to_precondition_mappings = id_mapping<precondition_record, "Id_To_Precondition_Mappings">;

using message_history_sets =
    utils::hash_sets::instance<message_history_id_type, hash, id_equal, "Message_History_Sets">;
using msg_id_to_msg_history_mappings =
    utils::hash_mappings::instance<message_id_type, message_history_sets::set, hash, id_equal,
                                   "Msg_Id_To_Msg_History_Mappings">;

// The groups of tables that are read and written together.
enum class table_kind_enum : std::uint8_t { FILE_TABLES, MESSAGE_TABLES, OTHER_TABLES };
struct table_kinds {
    bool member[3] = {false, false, false};
    bool contains(table_kind_enum k) const { return member[static_cast<int>(k)]; }
    void include(table_kind_enum k) { member[static_cast<int>(k)] = true; }
};

// The storage: every table, id mapping and counter of the database and the
// state of its life cycle, made in the database pool.
struct tables {
    message_locator_tables::table message_locators;
    source_files_tables::table source_files;
    source_history_tables::table source_history;
    gen_file_tables::table generated_files;
    messages_tables::table error_messages;
    messages_tables::table annotation_messages;
    messages_tables::table subprogram_annotation_messages;
    message_history_tables::table message_history;
    message_status_tables::table message_status;
    precondition_tables::table preconditions;
    precondition_tables::table suspicious_preconditions;
    precondition_check_tables::table precondition_checks;

    id_to_message_locator_mappings::mapping id_to_message_locator_mapping;
    id_to_source_file_mappings::mapping id_to_source_file_mapping;
    id_to_source_history_mappings::mapping id_to_source_history_mapping;
    id_to_message_mappings::mapping id_to_message_mapping;
    id_to_message_history_mappings::mapping id_to_message_history_mapping;
    id_to_precondition_mappings::mapping id_to_precondition_mapping;
    msg_id_to_msg_history_mappings::mapping msg_id_to_msg_history_mapping;

    utils::natural locator_count = 0;
    utils::natural source_file_count = 0;
    utils::natural source_history_count = 0;
    utils::natural message_count = 0;
    utils::natural message_history_count = 0;
    utils::natural precondition_count = 0;

    id_record current_id_record;
    // While the files of a stored set are read at its opening: the newest
    // inspection id its id file names.  Then the readers check the set
    // (xml_readers.hpp): a record without a value its format requires, a
    // range that reaches outside first_id .. stored_last_id, and a record
    // naming one that is not loaded fail the read.  no_inspection_id
    // checks nothing (a file read on its own).
    inspection_id_type stored_last_id = no_inspection_id;
    // The database path last opened; not given while no database is open.
    spelling current_database;
    bool previous_inspection_was_partial = false;
    // The inspections flagged as baselines when Inspections.xml was read.
    utils::natural baseline_count = 0;
    table_kinds read_tables;
    table_kinds modified_tables;
    // Indexed from first_inspection; the records live in the database pool.
    inspection_id_type first_inspection = 1;
    std::pmr::vector<inspection_record> inspections{&database_pool()};
    // For each message that several source files report in this
    // inspection, the text each file's version reported it with (the
    // stored message has one file's).  Kept in memory only, for the pages.
    std::pmr::unordered_map<message_id_type,
                            std::pmr::vector<std::pair<source_history_id_type, spelling>>>
        texts_of_shared_messages{&database_pool()};
};

// The lock of the database: taken at the opening (exclusive, or shared by
// a run that only reads), checked before each read and the write, made
// shared after the write; released with the process, or by reset.  It
// lives outside the tables, which own only memory of the database pool.
utils::file_locking::file_lock& database_lock();

// The database of the running program.
tables& the_tables();
// Empty tables, counters at 0, no inspection records, the lock released
// (tests).
void reset();

// The current inspection's id; the inspection ids stored records get in
// this run.
inspection_id_type current_id();
// Makes room for the inspection records first .. last (each empty).
void allocate_inspections(inspection_id_type first, inspection_id_type last);
// The inspection record of the id; CONSTRAINT_ERROR outside the allocated
// ids.
inspection_record& inspection(inspection_id_type id);

// The stored record of an id; CONSTRAINT_ERROR when no record has it.
source_file_record& source_file(source_file_id_type id);
source_history_record& source_version(source_history_id_type id);
message_record& stored_message(message_id_type id);
message_history_record& message_occurrence(message_history_id_type id);
message_locator_record& locator(message_locator_id_type id);
precondition_record& precondition(precondition_id_type id);
// The ids of the occurrences of a message (null when it has none).
const message_history_sets::set* occurrences_of(message_id_type id);

// The table a message of the subkind is stored in; false for input, output
// and new-object annotations, which are not stored.
bool table_of(be::be_messages::be_message_subkind kind, message_table_enum& table);
messages_tables::table& messages_table(message_table_enum table);

// ------------------------------------------------------------ adding records

// Stores the source file (under its library-relative name) and its version
// of the file's current time stamp, both marked as seen in this inspection,
// and enters the version into the current partition.  The version's check
// count, revision and line count start again; a version that an inspection
// reported with a package name and that is now given none gets the notice
// "Change in package name for <file>; was <old>, now empty" on standard
// output (a placeholder's "Unknown" was never the file's).
void add_file(spelling file, spelling package_name, spelling source_language,
              spelling original_source_file);
// Stores the generated file, dated by its own time stamp, as generated from
// the stored source file; CONSTRAINT_ERROR when that source file is not
// stored.
void add_generated_files(spelling source_file, spelling gen_file);
// The id of the stored source file of that name; a file not stored yet is
// stored as a placeholder (named_file_version) and its id returned.
source_file_id_type get_source_file_id(spelling file_path);
// The version of the file that a message names (a precondition check's
// callee) as the inspection dates it.  A file or version not stored yet is
// stored as a placeholder: package name and language "Unknown", in no
// inspection and no partition, so that it is no file of any inspection.
// When a message file of the run reports the file, earlier or later,
// add_file takes these records (no notice of a change in package name) and
// gives them the file's own package and language.
source_history_id_type named_file_version(spelling file);
// The version of the source file with exactly that time stamp text;
// CONSTRAINT_ERROR when there is none.
// A number that changes whenever a generated file is given its source file
// or the tables are replaced, for what is kept about the generated files.
std::uint64_t generated_files_generation();

// The time-stamp image of the file (of the archive that holds it), as the
// inspection first saw it: each file is looked at once in an inspection, so
// all its records name one version.  Forgotten by reset.
const std::string& file_timestamp_image(spelling file);

source_history_id_type get_history_file_id(source_file_id_type source_id,
                                           std::string_view timestamp);
// The id of the (module, proc) pair, numbered on first sight.
message_locator_id_type message_locator_id(spelling module, spelling proc);

struct add_message_result {
    message_id_type message_id = no_message_id;
    spelling old_attributes;  // the stored attributes before the call (error table only)
    // Another source file reported the message earlier in this inspection
    // and sorts before this one: the message keeps that file's text and
    // source file, and its likelihood and exception are not replaced.
    bool keeps_earlier_file = false;
};
// Stores the message identity (key and repetition number) in the table of
// its subkind, marked as seen, with the text and source file given.  A
// message that several source files report in one inspection (two bodies of
// one module) takes the text and source file of the file whose stored name
// sorts first (bytewise), whatever the order the files are added in: the
// same inputs give the same stored message.  Input, output and new-object
// annotations are not stored: no_message_id.
add_message_result add_one_message(spelling msg_text, spelling msg_attributes,
                                   source_file_id_type source_id, const message_key_record& key,
                                   utils::natural msg_seq);
// The stored message's attributes, text, likelihood and exception.
void update_error_message(message_id_type msg_id, spelling message_attributes, spelling msg_text,
                          spelling msg_likelihood, spelling exception_id);
void update_annotation(message_id_type msg_id, spelling msg_text);
void update_subprogram_annotation(message_id_type msg_id, spelling msg_text);
// Stores the occurrence of the message in the file version (found again
// when the same message occurs again in the same version), marked as seen,
// with this run's position and index; returns its id.  The text the file
// reported is kept for the version when several files report the message
// in this inspection (text_reported_in).
message_history_id_type add_one_message_history(message_table_enum table, message_id_type msg_id,
                                                source_position srcpos, utils::natural msg_index,
                                                source_history_id_type source_hist_id,
                                                spelling msg_text = utils::spellings::no_spelling);
// The text the version reported the message with in this inspection, when
// several source files report it; none otherwise.
spelling text_reported_in(message_id_type msg_id, source_history_id_type version);
// `table` is preconditions_file_name or suspicious_preconditions_file_name;
// any other text fails an assertion.
void add_one_precondition(message_history_id_type msg_hist_id, utils::natural pred_index,
                          std::string_view table);
void add_one_precondition_check(message_history_id_type msg_hist_id,
                                utils::natural callee_pred_index, source_position callee_srcpos,
                                spelling callee_module, source_history_id_type callee_src_id);
// Adds the checks counted at the end of a module to the version's count.
void update_file_check_count(source_history_id_type file_history_id,
                             const be::be_messages::check_count_array& check_counts);
// The window id as a decimal number with blanks around it; 0 when it is
// blank or not a number.
utils::natural frame_identifier_of(const st::inspection_configuration::window_id_type& window);
// The record of the current inspection gets the run's statistics, and the
// window id once one is set.
void finish_entry_in_inspections_table(utils::natural num_class_included,
                                       utils::natural num_class_skipped, utils::natural mem_use,
                                       utils::natural num_errors,
                                       utils::natural estimated_source_lines,
                                       utils::natural elapsed_time);

// ------------------------------------------------------------ readers

spelling source_file_name(const source_history_record& version);
// The source file's range (not the version's).
int_set source_file_inspection_range(const source_history_record& version);
// (library_path, original_library_path) of the inspection.
std::pair<spelling, spelling> library_paths(inspection_id_type id);
bool error_message_exists(const message_record& message);

}  // namespace db::xml::database
