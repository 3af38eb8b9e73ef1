// The tables the annotation report is written from: the source files of the
// current inspection and those of the comparison (base) inspection that are
// gone, the files whose page path moved to another source file, per file
// the lineage of its procedures and annotations (unchanged, added, dropped
// against the base inspection, judged by the file that reports them), the
// counts of preconditions, presumptions and postconditions by lineage, and
// its procedures with their annotations.  prepare_annotations_report builds
// them and has each file's annotation page written (st::annotations::html).
//
// Every database access goes through the run context's handle.  No hash
// mapping's iteration order reaches the output: lists are sorted by message
// id, made unique, then sorted stably by procedure name or text.
#pragma once

#include <array>
#include <cstddef>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "st/message_tables.hpp"
#include "st/run_context.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/spellings/mappings.hpp"

namespace st::annotations {

using lineage_enum = message_tables::lineage_enum;
using subkind = be::be_messages::be_message_subkind;

// The kinds the counts and the overview's columns hold, in column order.
inline constexpr subkind counted_kinds[] = {subkind::PRECONDITION_ANNOTATION,
                                            subkind::PRESUMPTION_ANNOTATION,
                                            subkind::POSTCONDITION_ANNOTATION};

// Counts by lineage and counted kind.
struct annotation_count_array {
    std::array<std::array<utils::natural, 3>, message_tables::lineage_count> counts{};
    // CONSTRAINT_ERROR for a kind that is not counted.
    utils::natural& at(lineage_enum lineage, subkind kind);
    utils::natural at(lineage_enum lineage, subkind kind) const;
    // UNCHANGED + DROPPED, and UNCHANGED + ADDED.
    utils::natural base(subkind kind) const;
    utils::natural now(subkind kind) const;
};

// Source file id -> the file's counts.
using file_to_counts =
    utils::hash_mappings::instance<db::source_file_id_type, annotation_count_array, db::hash,
                                   db::id_equal, "File_To_Counts">;
// Message id -> the message's lineage in one file.
using message_to_age_mappings =
    utils::hash_mappings::instance<db::message_id_type, lineage_enum, db::hash, db::id_equal,
                                   "Message_To_Age_Mappings">;
// Message id of a procedure's PROCEDURE_ANNOTATION -> the procedure's
// annotations shown on its file's page.
using proc_to_annotations =
    utils::hash_mappings::instance<db::message_id_type, db::message_seqs::seq, db::hash,
                                   db::id_equal, "Proc_To_Annotations">;
// Source file id of a current file -> that of the base-inspection file
// whose page path it took over.
using rename_to_original_file_mappings =
    utils::hash_mappings::instance<db::source_file_id_type, db::source_file_id_type, db::hash,
                                   db::id_equal, "Rename_To_Original_File_Mappings">;
// Page path of a dropped file (from the html folder, without suffix) -> its
// record.
using html_root_to_files =
    utils::spellings::mappings::instance<message_tables::file_info*, "Html_Root_To_Files">;

// Builds the tables for the files of the run's current inspection (in the
// handle's order) against its comparison inspection (equal to the current
// id when there is none), fills rename_file_mapping and all_file_counts
// (empty on entry), writes each file's annotation page, and returns the file
// and directory lists, sorted.  An annotation is unchanged in a file that
// reports it now and reported it in the comparison inspection (itself, or
// the gone file whose page path it took over); one that moved to another
// file is dropped where it was and added where it is, so that each
// inspection counts it once.  A file's page lists, of its procedures'
// annotations, those it reports in either inspection.  A failure while one
// file is handled is logged ("Tool limitation ... encountered generating
// annotations for <file>") and passed on, unless
// utils::debugging::fault_tolerant is on, which skips the file.
message_tables::overview_lists prepare_annotations_report(
    run_context& run, rename_to_original_file_mappings::mapping& rename_file_mapping,
    file_to_counts::mapping& all_file_counts);

// The lineage recorded for the message (PROGRAM_ERROR when none is), after
// counting it for the file when it is a counted kind whose level is not
// suppressed in the HTML display.
lineage_enum handle_annotation(const db::message_record& msg, db::source_file_id_type src_id,
                               file_to_counts::mapping& all_file_counts,
                               const message_to_age_mappings::mapping& message_age_mapping);

// When a dropped file has the page path of this file in the run (letter
// case counts), that file becomes HAS_BEEN_RENAMED and this file's source
// id is mapped to its source id.
void check_for_renamed_file(const run_context& run, message_tables::file_info* file,
                            rename_to_original_file_mappings::mapping& rename_file_mapping,
                            const html_root_to_files::mapping& the_dropped_file_mapping);

// AVAILABLE when the file's text can be opened: a member of an archive is
// extracted, a plain file opened and closed; NOT_AVAILABLE on any failure.
message_tables::availability_enum file_exists(db::inspection_id_type current_id,
                                              const message_tables::file_info* file);

// Reads the debug flag "annotations_" (trace lines while the pages are
// prepared) and makes the instances' pools.  After the command line is
// parsed; idempotent.
void initialize();
bool debug();

}  // namespace st::annotations
