/*
 * Gathers what a run reports from: settings are copied out of the configuration into a plain
 * record, which the context then owns beside its borrowed database handle and paths. The
 * comparison messages are fetched from the database on first request and answered from the
 * context's cache afterwards, with their storage in a pool that outlives single files.
 */
#include "st/run_context.hpp"

#include <chrono>
#include <random>
#include <utility>

#include "st/inspection_configuration.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace st {

namespace config = inspection_configuration;

utils::storage_management::subpools::subpool& long_lived_html_listing_pool() {
    // Created on first use and never deleted, so records in it stay valid through static
    // destruction.
    static auto* pool =
        new utils::storage_management::subpools::subpool("Long_Lived_Html_Listing_Pool");
    return *pool;
}

// The handle and the paths are kept as pointers, so both must outlive the context.
run_context::run_context(db::db_handle& database, db::inspection_id_type current_id,
                         db::inspection_id_type comparison_id, const output_paths::run_paths* paths,
                         run_settings settings)
    : database_(&database),
      current_id_(current_id),
      comparison_id_(comparison_id),
      paths_(paths),
      settings_(std::move(settings)) {}

namespace {

// The run's window id: "000" under diffable output, else the records' id,
// else a draw of 000 .. 999.
std::string window_id_of(const config::config_record& c) {
    if (c.diffable_output) return "000";
    if (c.unique_window_id_buffer != config::no_window_id)
        return std::string(c.unique_window_id_buffer.begin(), c.unique_window_id_buffer.end());
    std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    const int n = std::uniform_int_distribution<int>(0, 999)(generator);
    // Leading zeros are kept so that the id has three characters: 47 gives "047".
    return {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
            static_cast<char>('0' + n % 10)};
}

}  // namespace

// Without diffable output or a recorded id, each call draws anew, so one result must serve the
// whole run.
run_settings run_settings::of_configuration() {
    const config::config_record& c = config::inspection();
    return {
        .diffable_output = c.diffable_output,
        .has_history_database = utils::spellings::is_proper_spelling(c.database_path),
        .partitioned = config::is_partitioned_inspection(),
        .gen_message_status = c.gen_message_status,
        .logging_output = c.logging_output,
        .race_conditions = c.race_conditions,
        .gen_error_history = c.gen_error_history,
        .generate_class_list = c.generate_class_list,
        .annotation_report = c.annotation_report,
        .minimize_screen_output = c.minimize_screen_output,
        .window_id = window_id_of(c),
        .installation_directory = utils::spellings::is_proper_spelling(c.auditra_env_var_spelling)
                                      ? config::get_already_set_auditra_env_var()
                                      : std::string()};
}

const output_paths::run_paths& run_context::paths() const {
    if (paths_ == nullptr)
        utils::exceptions::raise_exception<utils::program_error>("run without output paths");
    return *paths_;
}

const db::files_to_messages::mapping& run_context::comparison_messages() {
    if (!comparison_cache_.got) {
        // In force before the fetch, so that the messages are not left in a shorter-lived current
        // pool.
        utils::storage_management::varying_pools::within_pool in_long_lived(
            long_lived_html_listing_pool());
        database_->error_messages_for_files(comparison_id_, comparison_cache_.messages);
        // Set only after the fetch returns: if it throws, the next call fetches again.
        comparison_cache_.got = true;
    }
    return comparison_cache_.messages;
}

}  // namespace st
