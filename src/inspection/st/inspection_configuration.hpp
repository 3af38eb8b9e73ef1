// The one record of the run's settings and statistics: fixed values at
// start-up, refilled from the inspection record of every message file read,
// then adjusted by the programs from their command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "utils/spellings.hpp"

namespace st::inspection_configuration {

enum class message_quantity_enum : std::uint8_t { MIN, NORMAL, MAX };

inline constexpr std::size_t window_id_length = 3;
using window_id_type = std::array<char, window_id_length>;
inline constexpr window_id_type no_window_id = {' ', ' ', ' '};

inline constexpr std::int32_t no_cutoff_specified = -1;

// Whether each partition's listings were produced, indexed from `first`.
struct partition_succeeded_array {
    std::int32_t first = 0;
    std::vector<bool> succeeded;
};

using utils::spellings::spelling;

struct config_record {
    bool split_output_context = false;
    spelling project_name = utils::spellings::no_spelling;
    spelling database_path = utils::spellings::no_spelling;
    spelling output_directory = utils::spellings::no_spelling;
    spelling message_patterns_path = utils::spellings::no_spelling;
    spelling library_file_name = utils::spellings::no_spelling;
    bool gen_error_history = true;
    bool baseline = false;
    bool minimize_screen_output = false;
    std::int32_t partition_number = 0;
    std::int32_t partition_count = 0;
    bool logging_output = false;
    bool race_conditions = true;
    bool keep_status_codes = false;
    std::int32_t cutoff_id = no_cutoff_specified;
    message_quantity_enum message_quantity = message_quantity_enum::NORMAL;
    bool annotation_report = false;
    bool old_style_keys = false;
    bool output_only = false;
    spelling partition_library_location = utils::spellings::no_spelling;
    spelling command_line = utils::spellings::no_spelling;
    spelling auditra_env_var_spelling = utils::spellings::no_spelling;
    spelling auditra_version = utils::spellings::no_spelling;
    window_id_type unique_window_id_buffer = no_window_id;
    spelling original_library_file = utils::spellings::no_spelling;
    bool partial_inspection = false;
    bool degraded_mode = true;
    spelling start_time = utils::spellings::no_spelling;
    std::int32_t total_check_count = 0;
    bool diffable_output = false;
    bool generate_class_list = true;
    bool gen_message_status = false;
    bool gen_csv_overview = false;
    spelling expected_stats_file_name = utils::spellings::no_spelling;
    std::int32_t elapsed_time = 0;
    std::int32_t num_source_files = 0;
    std::int32_t num_missing_source_files = 0;
    std::int32_t num_source_lines_total = 0;
    std::int32_t approx_num_source_lines_total = 0;
    std::int32_t mem_use = 0;
    std::int32_t num_class_files_included = 0;
    std::int32_t num_class_files_skipped = 0;
    std::int32_t num_proc_skipped = 0;
    std::int32_t num_unlocked_reentrant_update_error = 0;
    std::int32_t num_unlocked_shared_daemon_update_error = 0;
    std::int32_t num_mismatched_locked_update_error = 0;
    std::int32_t num_reentrant_entry_points = 0;
    std::int32_t num_daemon_entry_points = 0;
};

// The global record, read and written directly by every step of a run.
config_record& inspection();

// Puts every field back to its start-up value (programs at start, tests);
// reset also forgets the run's output paths (st::output_paths).
void initialize();
void reset();

// What reading an inspection record does before it stores the attributes
// present: texts null, flags False (race conditions, degraded mode and the
// class list included), counts 0, no cutoff (no_cutoff_specified), message
// quantity NORMAL.  The window id, the fields no attribute fills and
// `old_style_keys` keep their values.
void reset_for_inspection_record();

bool is_partitioned_inspection();
// The installation directory the analyzer recorded; call after a message
// file was read.
std::string get_already_set_auditra_env_var();

}  // namespace st::inspection_configuration
