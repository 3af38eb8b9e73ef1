// The one object through which every part of the system reaches the history
// database, and the iterator over its stored error messages.
//
// `db_handle` is abstract; db::xml::xml_db_handle keeps the database as a
// directory of XML files.  Each program's main declares one handle and
// points `inspection_database_handle` at it before the database is opened;
// `the_handle()` is how everything else reaches it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "db/db.hpp"

namespace db {

// Walks stored messages: `more` while some are left, `get_next` copies the
// next one.  get_next when nothing is left is CONSTRAINT_ERROR.
class message_iterator {
public:
    virtual ~message_iterator() = default;
    virtual bool more() const = 0;
    virtual void get_next(message_record& msg) = 0;
};

class db_handle {
public:
    virtual ~db_handle() = default;

    // Opens the database for this run, from the inspection configuration's
    // database path, library file, output directory, baseline flag and
    // partition; forgets the comparison inspection of an earlier opening.
    virtual void init_inspection() = 0;
    // Completes the current inspection's record with the run's statistics;
    // then, with a database path and a run that is not a partial
    // inspection, writes the database back.
    virtual void finish_inspection(utils::natural num_class_included,
                                   utils::natural num_class_skipped, utils::natural mem_use,
                                   utils::natural num_errors, utils::natural estimated_source_lines,
                                   utils::natural elapsed_time) = 0;
    virtual inspection_id_type current_id() const = 0;
    virtual inspection_id_type first_stored_id() const = 0;
    // The start time of the inspection; "0000-00-00" under diffable output.
    virtual std::string date_and_time_of_inspection(inspection_id_type id, bool diffable) const = 0;
    virtual bool is_baseline_inspection(inspection_id_type id) const = 0;
    // The window id the inspection's pages were written with, as a number
    // (0 when none was known).
    virtual utils::natural frame_identifier(inspection_id_type id) const = 0;

    virtual void add_file(spelling file, spelling package_name, spelling source_language,
                          spelling original_source_file) = 0;
    virtual void add_generated_files(spelling source_file, spelling gen_file) = 0;
    // Every file version present in the inspection.
    virtual source_history_seqs::seq source_files_in_inspection(inspection_id_type id) const = 0;
    // Every file version present in at least one of the inspections first
    // to last.
    virtual source_history_seqs::seq source_files_in_inspections(inspection_id_type first,
                                                                 inspection_id_type last) const = 0;
    virtual spelling source_file_name(const source_history_record& version) const = 0;
    virtual int_set source_file_inspection_range(const source_history_record& version) const = 0;
    virtual source_file_id_type get_source_file_id(spelling file_path) = 0;
    virtual source_history_id_type get_history_file_id(source_file_id_type source_id,
                                                       std::string_view timestamp) const = 0;
    virtual message_locator_id_type message_locator_id(spelling module, spelling proc) = 0;
    virtual void update_file_check_count(
        source_history_id_type file_history_id,
        const be::be_messages::check_count_array& check_counts) = 0;

    struct add_message_result {
        message_id_type message_id = no_message_id;
        spelling old_attributes;
    };
    virtual add_message_result add_one_message(spelling msg_text, spelling msg_attributes,
                                               source_file_id_type source_id,
                                               const message_key_record& key,
                                               utils::natural msg_seq) = 0;
    virtual void update_annotation(message_id_type msg_id, spelling msg_text) = 0;
    virtual void update_subprogram_annotation(message_id_type msg_id, spelling msg_text) = 0;
    virtual void update_error_message(message_id_type msg_id, spelling message_attributes,
                                      spelling msg_text, spelling msg_likelihood,
                                      spelling exception_id) = 0;
    virtual message_history_id_type add_one_message_history(
        message_table_enum table, message_id_type msg_id, source_position srcpos,
        utils::natural msg_index, source_history_id_type source_hist_id) = 0;
    virtual void add_one_precondition(message_history_id_type msg_hist_id,
                                      utils::natural pred_index, std::string_view table) = 0;
    virtual void add_one_precondition_check(message_history_id_type msg_hist_id,
                                            utils::natural callee_pred_index,
                                            source_position callee_srcpos, spelling callee_module,
                                            source_history_id_type callee_src_id) = 0;

    virtual spelling message_source_file(const message_record& msg) const = 0;
    virtual spelling message_module(const message_record& msg) const = 0;
    virtual spelling message_procedure(const message_record& msg) const = 0;
    virtual utils::natural get_total_number_of_checks_for_file(
        const source_history_record& version) const = 0;
    virtual gen_file_seqs::seq get_generated_files(inspection_id_type id,
                                                   spelling source_file) const = 0;
    virtual source_position get_source_position_for_error_message(
        const source_history_record& version, const message_record& msg) const = 0;
    virtual source_position get_source_position_for_subp_annotation(
        const source_history_record& version, const message_record& msg) const = 0;
    virtual utils::natural get_message_index(const source_history_record& version,
                                             const message_record& msg) const = 0;
    virtual utils::natural precondition_index(const source_history_record& version,
                                              const message_record& msg) const = 0;
    virtual utils::natural precond_check_callee_precondition_index(
        const source_history_record& version, const message_record& msg) const = 0;
    virtual spelling precond_check_callee_file_name(const source_history_record& version,
                                                    const message_record& msg) const = 0;
    virtual spelling precond_check_callee_package_name(const source_history_record& version,
                                                       const message_record& msg) const = 0;
    virtual source_position precond_check_callee_precondition_srcpos(
        const source_history_record& version, const message_record& msg) const = 0;
    virtual utils::natural baseline_inspection_count() const = 0;
    virtual inspection_id_type get_baseline_inspection(
        utils::natural prev_baseline_count) const = 0;
    virtual void error_messages_for_files(inspection_id_type id,
                                          files_to_messages::mapping& file_mapping) const = 0;
    virtual void annotation_messages_for_files(inspection_id_type id,
                                               files_to_messages::mapping& file_mapping) const = 0;
    virtual void subp_annotations_for_files(inspection_id_type id,
                                            files_to_messages::mapping& file_mapping) const = 0;
    virtual void annotations_for_procedures(inspection_id_type id,
                                            locator_to_messages::mapping& proc_mapping) const = 0;
    // The stored message as the versions of `files` (a source file, with
    // the one it took over from) saw it, when another source file has an
    // occurrence of it too: a copy with the inspections of the occurrences
    // in versions of `files` and the text it was reported with in `version`
    // in this run.  Nothing when the stored message is theirs alone.
    virtual std::optional<message_record> message_seen_in_files(
        const message_record& msg, const source_history_record& version,
        std::span<const source_file_id_type> files) const = 0;
    // The first inspection in which a version of one of the files has an
    // occurrence of the message, counting only the inspections given with
    // each file; nothing when there is none.
    virtual std::optional<inspection_id_type> first_occurrence_in(
        const message_record& msg, std::span<const file_inspections> files) const = 0;
    virtual std::pair<spelling, spelling> library_paths(inspection_id_type id) const = 0;
    // An iterator over every stored message of the table; only ERROR is
    // accepted ("Assertion failed." and PROGRAM_ERROR otherwise).
    virtual std::unique_ptr<message_iterator> new_message_iterator(
        message_table_enum table) const = 0;

    // The run's comparison inspection once it is chosen (db::comparison).
    std::optional<inspection_id_type>& comparison_inspection() { return comparison_inspection_; }

protected:
    db_handle() = default;
    db_handle(const db_handle&) = default;
    db_handle& operator=(const db_handle&) = default;

private:
    std::optional<inspection_id_type> comparison_inspection_;
};

// The handle in use; null until the main procedure sets it.
extern db_handle* inspection_database_handle;
// The handle in use; CONSTRAINT_ERROR while none is set.
db_handle& the_handle();

}  // namespace db
