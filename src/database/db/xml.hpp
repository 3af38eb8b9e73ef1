// The database handle of a history database kept as a directory of XML
// files: every operation goes to the tables of db::xml::database, their
// queries and their life cycle.
#pragma once

#include <memory>
#include <vector>

#include "db/db_handle.hpp"

namespace db::xml {

// Has no state beyond the path, so creating or destroying a handle neither opens, saves nor
// discards the database. The contents belong to the shared tables and change only through the
// calls below.
class xml_db_handle final : public db_handle {
public:
    // Only remembers the path, without opening or checking it. Left out, it becomes no_spelling.
    explicit xml_db_handle(spelling db_path = utils::spellings::no_spelling) : db_path_(db_path) {}

    // Uses the global inspection configuration, so it takes no arguments here and does not look at
    // db_path().
    void init_inspection() override;
    // After completing the record, with a database path and a run that is
    // not a partial inspection: unless screen output is minimized, a
    // carriage return, 79 blanks, a carriage return and "Updating
    // Historical Database" and a carriage return on standard output; the
    // write (nothing is written output-only); then two carriage returns.
    void finish_inspection(utils::natural num_class_included, utils::natural num_class_skipped,
                           utils::natural mem_use, utils::natural num_errors,
                           utils::natural estimated_source_lines,
                           utils::natural elapsed_time) override;
    // The id that the adding methods stamp on the records they touch, which makes those records
    // part of the current inspection.
    inspection_id_type current_id() const override;
    inspection_id_type first_stored_id() const override;
    std::string date_and_time_of_inspection(inspection_id_type id, bool diffable) const override;
    bool is_baseline_inspection(inspection_id_type id) const override;
    utils::natural frame_identifier(inspection_id_type id) const override;

    // Adding a file again updates its stored record and does not make a second one. A new time
    // stamp on the file adds a new version beside the old ones.
    void add_file(spelling file, spelling package_name, spelling source_language,
                  spelling original_source_file) override;
    // A generated file is known by its name alone, so if two source files report the same one, the
    // record ends up pointing to the later caller.
    void add_generated_files(spelling source_file, spelling gen_file) override;
    source_history_seqs::seq source_files_in_inspection(inspection_id_type id) const override;
    source_history_seqs::seq source_files_in_inspections(inspection_id_type first,
                                                         inspection_id_type last) const override;
    // The version must refer to a stored file; an unknown file id raises constraint_error.
    spelling source_file_name(const source_history_record& version) const override;
    int_set source_file_inspection_range(const source_history_record& version) const override;
    // May add records: an unknown path gets a file and a version with package and language
    // "Unknown", which a later add_file fills in.
    source_file_id_type get_source_file_id(spelling file_path) override;
    // The time stamp must be the stored text of one of the file's versions. There is no search for
    // the nearest one.
    source_history_id_type get_history_file_id(source_file_id_type source_id,
                                               std::string_view timestamp) const override;
    // Returns the same id for the same pair of module and procedure, and stores the pair on first
    // use. The procedure may be left without a proper spelling, which is a pair of its own.
    message_locator_id_type message_locator_id(spelling module, spelling proc) override;
    // Can be called several times for one version; counts of 10 and then 5 leave 15.
    void update_file_check_count(source_history_id_type file_history_id,
                                 const be::be_messages::check_count_array& check_counts) override;
    // Returns the attributes the message had before this inspection updates them, and only for
    // messages in the error table. Callers that need them must take them from here, since
    // update_error_message overwrites them.
    add_message_result add_one_message(spelling msg_text, spelling msg_attributes,
                                       source_file_id_type source_id, const message_key_record& key,
                                       utils::natural msg_seq) override;
    // Replaces the text of a message stored earlier; msg_id has to come from add_one_message, and
    // an unknown id raises constraint_error.
    void update_annotation(message_id_type msg_id, spelling msg_text) override;
    void update_subprogram_annotation(message_id_type msg_id, spelling msg_text) override;
    // Replaces attributes, text, likelihood and exception id together, so a caller has to pass on
    // the values it wants to keep.
    void update_error_message(message_id_type msg_id, spelling message_attributes,
                              spelling msg_text, spelling msg_likelihood,
                              spelling exception_id) override;
    // Records where a message was reported in one version of a file. The message and the version
    // have to be stored first, as their ids form the key together with the table. The id returned
    // is the one the precondition methods below expect.
    message_history_id_type add_one_message_history(message_table_enum table,
                                                    message_id_type msg_id, source_position srcpos,
                                                    utils::natural msg_index,
                                                    source_history_id_type source_hist_id) override;
    // Attaches the index to one message occurrence. A second call for the same occurrence and
    // table overwrites the index.
    void add_one_precondition(message_history_id_type msg_hist_id, utils::natural pred_index,
                              std::string_view table) override;
    void add_one_precondition_check(message_history_id_type msg_hist_id,
                                    utils::natural callee_pred_index, source_position callee_srcpos,
                                    spelling callee_module,
                                    source_history_id_type callee_src_id) override;

    spelling message_source_file(const message_record& msg) const override;
    spelling message_module(const message_record& msg) const override;
    spelling message_procedure(const message_record& msg) const override;
    utils::natural get_total_number_of_checks_for_file(
        const source_history_record& version) const override;
    gen_file_seqs::seq get_generated_files(inspection_id_type id,
                                           spelling source_file) const override;
    source_position get_source_position_for_error_message(const source_history_record& version,
                                                          const message_record& msg) const override;
    source_position get_source_position_for_subp_annotation(
        const source_history_record& version, const message_record& msg) const override;
    utils::natural get_message_index(const source_history_record& version,
                                     const message_record& msg) const override;
    utils::natural precondition_index(const source_history_record& version,
                                      const message_record& msg) const override;
    utils::natural precond_check_callee_precondition_index(
        const source_history_record& version, const message_record& msg) const override;
    spelling precond_check_callee_file_name(const source_history_record& version,
                                            const message_record& msg) const override;
    spelling precond_check_callee_package_name(const source_history_record& version,
                                               const message_record& msg) const override;
    source_position precond_check_callee_precondition_srcpos(
        const source_history_record& version, const message_record& msg) const override;
    utils::natural baseline_inspection_count() const override;
    inspection_id_type get_baseline_inspection(utils::natural prev_baseline_count) const override;
    void error_messages_for_files(inspection_id_type id,
                                  files_to_messages::mapping& file_mapping) const override;
    void annotation_messages_for_files(inspection_id_type id,
                                       files_to_messages::mapping& file_mapping) const override;
    void subp_annotations_for_files(inspection_id_type id,
                                    files_to_messages::mapping& file_mapping) const override;
    void annotations_for_procedures(inspection_id_type id,
                                    locator_to_messages::mapping& proc_mapping) const override;
    std::optional<message_record> message_seen_in_files(
        const message_record& msg, const source_history_record& version,
        std::span<const source_file_id_type> files) const override;
    std::optional<inspection_id_type> first_occurrence_in(
        const message_record& msg, std::span<const file_inspections> files) const override;
    std::pair<spelling, spelling> library_paths(inspection_id_type id) const override;
    // Accepts message_table_enum::ERROR only. The iterator refers to the stored records and does
    // not own them.
    std::unique_ptr<message_iterator> new_message_iterator(message_table_enum table) const override;

    // The path given at construction, which can differ from the configured path that the
    // inspection is read from and written to.
    spelling db_path() const { return db_path_; }

private:
    spelling db_path_;
};

// The stored error messages, last in the table's walk order first.
class xml_message_iterator final : public message_iterator {
public:
    // Takes over the vector but not the records it points to. The order is kept as given and is
    // used up from its end.
    explicit xml_message_iterator(std::vector<message_record*> messages)
        : messages_(std::move(messages)) {}
    // Must be asked before each get_next, which raises constraint_error once the vector is empty.
    bool more() const override { return !messages_.empty(); }
    void get_next(message_record& msg) override;

private:
    // The messages still to be handed out. It shrinks by one with each get_next, so an iterator
    // can be run through only once.
    std::vector<message_record*> messages_;
};

}  // namespace db::xml
