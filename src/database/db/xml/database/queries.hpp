// The read-only questions the report writers ask of the loaded history
// database: which file versions and messages an inspection holds, where a
// stored message occurs in a file version, what a precondition check refers
// to, and facts about inspections.
//
// A record is present in an inspection when the inspection's id is in its
// range.  Collecting queries walk a whole table (bucket by bucket, each
// chain in order) and keep that order; nothing is sorted.  A lookup that
// must succeed (a record named by a stored record, a stored message in the
// position queries) is CONSTRAINT_ERROR when it does not.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "db/xml/database.hpp"

namespace db::xml::database::queries {

// "0000-00-00" under diffable output, else the inspection's start time.
std::string date_and_time_of_inspection(inspection_id_type id, bool diffable);
bool is_baseline_inspection(inspection_id_type id);
// The inspections from the first stored to the current one (inclusive)
// flagged as baselines.
utils::natural baseline_inspection_count();
// The inspection compared with under the baseline rule: no_inspection_id
// without an open database; the first stored inspection when fewer
// baselines were stored than asked for, or when it is the only one;
// otherwise the baseline reached by counting prev_baseline_count baselines
// back from the inspection before the current one (no_inspection_id when
// the count is not reached).
inspection_id_type get_baseline_inspection(utils::natural prev_baseline_count);

// Copies of the file versions present in the inspection.
source_history_seqs::seq source_files_in_inspection(inspection_id_type id);
// Copies of the file versions present in at least one of the inspections
// first to last, in one walk of the table.
source_history_seqs::seq source_files_in_inspections(inspection_id_type first,
                                                     inspection_id_type last);
// Copies of the generated files present in the inspection whose source file
// is stored under exactly that name.
gen_file_seqs::seq get_generated_files(inspection_id_type id, spelling source_file);
utils::natural get_total_number_of_checks_for_file(const source_history_record& version);

spelling message_source_file(const message_record& msg);
spelling message_module(const message_record& msg);
spelling message_procedure(const message_record& msg);

// For every source file, the messages of the table whose occurrence in a
// version of that file is present in the inspection (a message occurring
// twice is listed twice).  Files without messages get no entry.
void error_messages_for_files(inspection_id_type id, files_to_messages::mapping& file_mapping);
void annotation_messages_for_files(inspection_id_type id, files_to_messages::mapping& file_mapping);
void subp_annotations_for_files(inspection_id_type id, files_to_messages::mapping& file_mapping);
// The annotations present in the inspection, by locator.
void annotations_for_procedures(inspection_id_type id, locator_to_messages::mapping& proc_mapping);

// The stored message as the versions of `files` (a source file, with the
// one it took over from) saw it, when a version of another source file has
// an occurrence of it too (two bodies of one module report one message): a
// copy whose inspection range holds the inspections of the occurrences in
// versions of `files`, and whose text is the one it was reported with in
// `version` in this run (the stored text when it was not).  Nothing when
// every occurrence is in versions of `files`: the stored message is theirs.
std::optional<message_record> message_seen_in_files(const message_record& msg,
                                                    const source_history_record& version,
                                                    std::span<const source_file_id_type> files);

// The first inspection in which a version of one of `files` has an
// occurrence of the message, counting for each file only its inspections
// first .. last; nothing when there is none.
std::optional<inspection_id_type> first_occurrence_in(const message_record& msg,
                                                      std::span<const file_inspections> files);

// Where the stored message with msg's identity (which must be stored)
// occurs in the version; the null position when it does not occur there.
source_position get_source_position_for_error_message(const source_history_record& version,
                                                      const message_record& msg);
source_position get_source_position_for_subp_annotation(const source_history_record& version,
                                                        const message_record& msg);
// The index of msg's occurrence in the version; 1 when there is none.
utils::natural get_message_index(const source_history_record& version, const message_record& msg);
// The precondition index of a precondition annotation's (or a suspicious
// precondition warning's) occurrence; 1 when the occurrence or its
// precondition record is missing.  CONSTRAINT_ERROR for another subkind.
utils::natural precondition_index(const source_history_record& version, const message_record& msg);

// What a precondition check's occurrence in the version refers to; when the
// occurrence or its check record is missing: 1, "Source not found",
// "Unknown_Package" and line 1, column 1.
utils::natural precond_check_callee_precondition_index(const source_history_record& version,
                                                       const message_record& msg);
spelling precond_check_callee_file_name(const source_history_record& version,
                                        const message_record& msg);
spelling precond_check_callee_package_name(const source_history_record& version,
                                           const message_record& msg);
source_position precond_check_callee_precondition_srcpos(const source_history_record& version,
                                                         const message_record& msg);

// The error table with a database path; otherwise a new empty table.
const messages_tables::table& database_error_messages();

}  // namespace db::xml::database::queries
