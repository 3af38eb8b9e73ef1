/*
 * Keeps the one database handle the program works through, and implements its XML form as a thin
 * layer over the tables, queries and life-cycle functions of db::xml::database. The records live
 * in those shared tables and not in the handle, so two handle objects see the same data. An
 * inspection starts with init_inspection, then files, messages and message occurrences are added,
 * each step using ids returned by the one before, and finish_inspection completes the inspection
 * record and may write the database. Besides those two, only add_one_message and the message
 * iterator do work of their own here; the other methods pass their arguments on unchanged.
 */
#include "db/xml.hpp"

#include <string>

#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "db/xml/database/queries.hpp"
#include "st/inspection_configuration.hpp"
#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db {

// Null until a handle is put here. The pointer does not own its target: nothing in these functions
// deletes it, so whoever sets it must keep the object alive for as long as the_handle() is used.
db_handle* inspection_database_handle = nullptr;

// Gives callers a reference they need not test: a handle that was never set ends in a
// constraint_error here instead of a null dereference at the first virtual call.
db_handle& the_handle() {
    if (inspection_database_handle == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("no database handle is set");
    return *inspection_database_handle;
}

}  // namespace db

namespace db::xml {

namespace dbx = db::xml::database;
namespace queries = db::xml::database::queries;

// Prepares the tables from the inspection configuration, which must therefore be filled in before
// the call. The path comes from config.database_path and not from the db_path given to this
// object's constructor.
void xml_db_handle::init_inspection() {
    // Cleared before the database is set up, so that a comparison chosen for an earlier inspection
    // does not carry over into this one.
    comparison_inspection().reset();
    const auto& config = st::inspection_configuration::inspection();
    dbx::life_cycle::init_historical_database(config.database_path, false, config.library_file_name,
                                              config.output_directory, config.baseline);
}

// Works in two stages: the totals always go into the current inspection's record, and the write to
// disk follows only if the configuration allows it.
void xml_db_handle::finish_inspection(utils::natural num_class_included,
                                      utils::natural num_class_skipped, utils::natural mem_use,
                                      utils::natural num_errors,
                                      utils::natural estimated_source_lines,
                                      utils::natural elapsed_time) {
    // This comes before the early return, so that the record is complete in memory even when
    // nothing is written, and before the write, so that the totals are part of what is written
    // out.
    dbx::finish_entry_in_inspections_table(num_class_included, num_class_skipped, mem_use,
                                           num_errors, estimated_source_lines, elapsed_time);
    const auto& config = st::inspection_configuration::inspection();
    // Either condition alone is enough to stop: without a proper path there is no place to write
    // to, and a partial inspection leaves the database on disk as it was.
    if (!utils::spellings::is_proper_spelling(config.database_path) || config.partial_inspection)
        return;
    // The 79 blanks wipe a progress line left on the terminal. The text ends in a carriage return
    // and not a newline, so the next output starts in column one of the same line and replaces it.
    if (!config.minimize_screen_output)
        std_output::impure::put_string("\r" + std::string(79, ' ') +
                                       "\rUpdating Historical Database\r");
    dbx::life_cycle::write_out_database(config.database_path);
    // Tests the same switch as above, so that the notice and the carriage returns after it are
    // either both printed or both left out.
    if (!config.minimize_screen_output) std_output::impure::put_string("\r\r");
}

inspection_id_type xml_db_handle::current_id() const { return dbx::current_id(); }
inspection_id_type xml_db_handle::first_stored_id() const {
    return dbx::life_cycle::first_stored_id();
}
std::string xml_db_handle::date_and_time_of_inspection(inspection_id_type id, bool diffable) const {
    return queries::date_and_time_of_inspection(id, diffable);
}
bool xml_db_handle::is_baseline_inspection(inspection_id_type id) const {
    return queries::is_baseline_inspection(id);
}
// Reads the field straight from the inspection record. An id outside the allocated run of
// inspections raises constraint_error, and the field keeps its initial value unless a window id
// was set when the inspection was finished.
utils::natural xml_db_handle::frame_identifier(inspection_id_type id) const {
    return dbx::inspection(id).frame_identifier;
}

void xml_db_handle::add_file(spelling file, spelling package_name, spelling source_language,
                             spelling original_source_file) {
    dbx::add_file(file, package_name, source_language, original_source_file);
}
// The source file must have been stored by add_file or as a placeholder before this call;
// otherwise the function called here raises constraint_error.
void xml_db_handle::add_generated_files(spelling source_file, spelling gen_file) {
    dbx::add_generated_files(source_file, gen_file);
}
source_history_seqs::seq xml_db_handle::source_files_in_inspection(inspection_id_type id) const {
    return queries::source_files_in_inspection(id);
}
source_history_seqs::seq xml_db_handle::source_files_in_inspections(inspection_id_type first,
                                                                    inspection_id_type last) const {
    return queries::source_files_in_inspections(first, last);
}
// A version holds only the id of its file, so the name is found through the file record and is the
// name relative to the library.
spelling xml_db_handle::source_file_name(const source_history_record& version) const {
    return dbx::source_file_name(version);
}
// Answers for the whole file and not for the given version: two versions of one file yield the
// same range.
int_set xml_db_handle::source_file_inspection_range(const source_history_record& version) const {
    return dbx::source_file_inspection_range(version);
}
// Not const, because a file that is not stored yet is entered as a placeholder to have an id to
// return.
source_file_id_type xml_db_handle::get_source_file_id(spelling file_path) {
    return dbx::get_source_file_id(file_path);
}
// Unlike get_source_file_id this stores nothing: a time stamp with no matching version raises
// constraint_error.
source_history_id_type xml_db_handle::get_history_file_id(source_file_id_type source_id,
                                                          std::string_view timestamp) const {
    return dbx::get_history_file_id(source_id, timestamp);
}
message_locator_id_type xml_db_handle::message_locator_id(spelling module, spelling proc) {
    return dbx::message_locator_id(module, proc);
}
// Adds to the version's count instead of replacing it. Since add_file sets the count back to zero,
// the file has to be added before its counts are reported.
void xml_db_handle::update_file_check_count(
    source_history_id_type file_history_id,
    const be::be_messages::check_count_array& check_counts) {
    dbx::update_file_check_count(file_history_id, check_counts);
}
db_handle::add_message_result xml_db_handle::add_one_message(spelling msg_text,
                                                             spelling msg_attributes,
                                                             source_file_id_type source_id,
                                                             const message_key_record& key,
                                                             utils::natural msg_seq) {
    // The inner result has a further field, keeps_earlier_file, which tells whether another file's
    // text was left in place. The handle's own result type is built from the id and the old
    // attributes alone, so that fact stops here.
    const dbx::add_message_result r =
        dbx::add_one_message(msg_text, msg_attributes, source_id, key, msg_seq);
    return {r.message_id, r.old_attributes};
}
void xml_db_handle::update_annotation(message_id_type msg_id, spelling msg_text) {
    dbx::update_annotation(msg_id, msg_text);
}
void xml_db_handle::update_subprogram_annotation(message_id_type msg_id, spelling msg_text) {
    dbx::update_subprogram_annotation(msg_id, msg_text);
}
void xml_db_handle::update_error_message(message_id_type msg_id, spelling message_attributes,
                                         spelling msg_text, spelling msg_likelihood,
                                         spelling exception_id) {
    dbx::update_error_message(msg_id, message_attributes, msg_text, msg_likelihood, exception_id);
}
// The function called here also accepts the message text for messages that several files share.
// This interface has no such parameter, so the text is left at its default.
message_history_id_type xml_db_handle::add_one_message_history(
    message_table_enum table, message_id_type msg_id, source_position srcpos,
    utils::natural msg_index, source_history_id_type source_hist_id) {
    return dbx::add_one_message_history(table, msg_id, srcpos, msg_index, source_hist_id);
}
// The table name must be one of the two precondition table names that the database defines; any
// other name fails an assertion.
void xml_db_handle::add_one_precondition(message_history_id_type msg_hist_id,
                                         utils::natural pred_index, std::string_view table) {
    dbx::add_one_precondition(msg_hist_id, pred_index, table);
}
void xml_db_handle::add_one_precondition_check(message_history_id_type msg_hist_id,
                                               utils::natural callee_pred_index,
                                               source_position callee_srcpos,
                                               spelling callee_module,
                                               source_history_id_type callee_src_id) {
    dbx::add_one_precondition_check(msg_hist_id, callee_pred_index, callee_srcpos, callee_module,
                                    callee_src_id);
}

spelling xml_db_handle::message_source_file(const message_record& msg) const {
    return queries::message_source_file(msg);
}
spelling xml_db_handle::message_module(const message_record& msg) const {
    return queries::message_module(msg);
}
spelling xml_db_handle::message_procedure(const message_record& msg) const {
    return queries::message_procedure(msg);
}
utils::natural xml_db_handle::get_total_number_of_checks_for_file(
    const source_history_record& version) const {
    return queries::get_total_number_of_checks_for_file(version);
}
gen_file_seqs::seq xml_db_handle::get_generated_files(inspection_id_type id,
                                                      spelling source_file) const {
    return queries::get_generated_files(id, source_file);
}
source_position xml_db_handle::get_source_position_for_error_message(
    const source_history_record& version, const message_record& msg) const {
    return queries::get_source_position_for_error_message(version, msg);
}
source_position xml_db_handle::get_source_position_for_subp_annotation(
    const source_history_record& version, const message_record& msg) const {
    return queries::get_source_position_for_subp_annotation(version, msg);
}
utils::natural xml_db_handle::get_message_index(const source_history_record& version,
                                                const message_record& msg) const {
    return queries::get_message_index(version, msg);
}
utils::natural xml_db_handle::precondition_index(const source_history_record& version,
                                                 const message_record& msg) const {
    return queries::precondition_index(version, msg);
}
utils::natural xml_db_handle::precond_check_callee_precondition_index(
    const source_history_record& version, const message_record& msg) const {
    return queries::precond_check_callee_precondition_index(version, msg);
}
spelling xml_db_handle::precond_check_callee_file_name(const source_history_record& version,
                                                       const message_record& msg) const {
    return queries::precond_check_callee_file_name(version, msg);
}
spelling xml_db_handle::precond_check_callee_package_name(const source_history_record& version,
                                                          const message_record& msg) const {
    return queries::precond_check_callee_package_name(version, msg);
}
source_position xml_db_handle::precond_check_callee_precondition_srcpos(
    const source_history_record& version, const message_record& msg) const {
    return queries::precond_check_callee_precondition_srcpos(version, msg);
}
utils::natural xml_db_handle::baseline_inspection_count() const {
    return queries::baseline_inspection_count();
}
inspection_id_type xml_db_handle::get_baseline_inspection(
    utils::natural prev_baseline_count) const {
    return queries::get_baseline_inspection(prev_baseline_count);
}
void xml_db_handle::error_messages_for_files(inspection_id_type id,
                                             files_to_messages::mapping& file_mapping) const {
    queries::error_messages_for_files(id, file_mapping);
}
void xml_db_handle::annotation_messages_for_files(inspection_id_type id,
                                                  files_to_messages::mapping& file_mapping) const {
    queries::annotation_messages_for_files(id, file_mapping);
}
void xml_db_handle::subp_annotations_for_files(inspection_id_type id,
                                               files_to_messages::mapping& file_mapping) const {
    queries::subp_annotations_for_files(id, file_mapping);
}
void xml_db_handle::annotations_for_procedures(inspection_id_type id,
                                               locator_to_messages::mapping& proc_mapping) const {
    queries::annotations_for_procedures(id, proc_mapping);
}
std::optional<message_record> xml_db_handle::message_seen_in_files(
    const message_record& msg, const source_history_record& version,
    std::span<const source_file_id_type> files) const {
    return queries::message_seen_in_files(msg, version, files);
}
std::optional<inspection_id_type> xml_db_handle::first_occurrence_in(
    const message_record& msg, std::span<const file_inspections> files) const {
    return queries::first_occurrence_in(msg, files);
}
std::pair<spelling, spelling> xml_db_handle::library_paths(inspection_id_type id) const {
    return dbx::library_paths(id);
}

// Takes a snapshot of pointers to the stored error messages. A message added after this call is
// not seen by the iterator, while a change to a message already listed is, since the records
// themselves are copied only in get_next.
std::unique_ptr<message_iterator> xml_db_handle::new_message_iterator(
    message_table_enum table) const {
    // The walk below goes over the error messages whatever the argument says, so a request for
    // another table is stopped here instead of being answered with the wrong messages.
    utils::assert_that(table == message_table_enum::ERROR);
    // Selects the database pool until the end of the function, so that what the walk may allocate
    // in the current pool lives as long as the records do.
    utils::storage_management::varying_pools::within_pool in_database(database_pool());
    std::vector<message_record*> messages;
    // Taking the address of each record is sound because the records stay in the database pool; a
    // reset starts new tables but does not release the old records.
    dbx::messages_tables::iterate(queries::database_error_messages(),
                                  [&](message_record& m) { messages.push_back(&m); });
    return std::make_unique<xml_message_iterator>(std::move(messages));
}

// Hands out the messages from the back of the vector. If the walk collected A, B, C, the calls
// give C, B, A, and a fourth call raises constraint_error and leaves msg untouched.
void xml_message_iterator::get_next(message_record& msg) {
    if (messages_.empty())
        utils::exceptions::raise_exception<utils::constraint_error>(
            "no message left in the iterator");
    // Copies the whole record, so the caller may change msg without changing the database.
    msg = *messages_.back();
    // Drops only the pointer; the record stays in its table.
    messages_.pop_back();
}

}  // namespace db::xml
