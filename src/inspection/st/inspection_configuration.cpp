/*
 * Keeps the run's settings and statistics in one process-wide record that callers change directly
 * through the reference inspection() returns. initialize and reset put back the start-up values,
 * while reset_for_inspection_record clears a chosen set of fields so that nothing from an earlier
 * inspection record shows through.
 */
#include "st/inspection_configuration.hpp"

#include "st/output_paths.hpp"

namespace st::inspection_configuration {

config_record& inspection() {
    // Allocated on the first call and never deleted, so the reference stays usable even while
    // static objects are destroyed at exit.
    static config_record& record = *new config_record();
    return record;
}

// Assigns into the existing record, so references obtained earlier stay valid and see the start-up
// values.
void initialize() { inspection() = config_record(); }
// The run's output paths are part of the run's settings.
void reset() {
    inspection() = config_record();
    output_paths::reset();
}

void reset_for_inspection_record() {
    config_record& c = inspection();
    using utils::spellings::no_spelling;
    c.output_directory = no_spelling;
    c.message_patterns_path = no_spelling;
    c.database_path = no_spelling;
    c.expected_stats_file_name = no_spelling;
    c.library_file_name = no_spelling;
    c.original_library_file = no_spelling;
    c.auditra_env_var_spelling = no_spelling;
    c.start_time = no_spelling;
    c.auditra_version = no_spelling;
    c.command_line = no_spelling;
    c.baseline = false;
    c.annotation_report = false;
    c.minimize_screen_output = false;
    c.logging_output = false;
    c.generate_class_list = false;
    c.gen_message_status = false;
    c.partial_inspection = false;
    c.degraded_mode = false;
    c.diffable_output = false;
    // The start-up value is true, as for degraded_mode and generate_class_list, so assigning a
    // fresh config_record here would give a different result.
    c.race_conditions = false;
    c.message_quantity = message_quantity_enum::NORMAL;
    c.partition_number = 0;
    c.partition_count = 0;
    // A record without Cutoff_Id asks for no cutoff.
    c.cutoff_id = no_cutoff_specified;
    c.total_check_count = 0;
    c.num_source_files = 0;
    c.num_missing_source_files = 0;
    c.num_source_lines_total = 0;
    c.approx_num_source_lines_total = 0;
    c.mem_use = 0;
    c.num_class_files_skipped = 0;
    c.num_proc_skipped = 0;
    c.num_class_files_included = 0;
    c.elapsed_time = 0;
    c.num_unlocked_reentrant_update_error = 0;
    c.num_unlocked_shared_daemon_update_error = 0;
    c.num_mismatched_locked_update_error = 0;
    c.num_reentrant_entry_points = 0;
    c.num_daemon_entry_points = 0;
}

// Only the count decides; with partition_count at 0, its start-up value, partition_number is
// ignored.
bool is_partitioned_inspection() { return inspection().partition_count > 0; }

std::string get_already_set_auditra_env_var() {
    return utils::spellings::to_string(inspection().auditra_env_var_spelling);
}

}  // namespace st::inspection_configuration
