#include "st/run_context.hpp"

#include <utility>

#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_tables.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace st {

namespace config = inspection_configuration;

run_context::run_context(db::db_handle& database, db::inspection_id_type current_id,
                         db::inspection_id_type comparison_id, const output_paths::run_paths* paths,
                         run_settings settings)
    : database_(&database),
      current_id_(current_id),
      comparison_id_(comparison_id),
      paths_(paths),
      settings_(std::move(settings)) {}

run_settings run_settings::of_configuration() {
    html_output::gen_unique_window_id();
    const config::config_record& c = config::inspection();
    return {.diffable_output = c.diffable_output,
            .has_history_database = utils::spellings::is_proper_spelling(c.database_path),
            .partitioned = config::is_partitioned_inspection(),
            .gen_message_status = c.gen_message_status,
            .logging_output = c.logging_output,
            .window_id = html_output::unique_window_id()};
}

const output_paths::run_paths& run_context::paths() const {
    if (paths_ == nullptr)
        utils::exceptions::raise_exception<utils::program_error>("run without output paths");
    return *paths_;
}

const db::files_to_messages::mapping& run_context::comparison_messages() {
    if (!comparison_cache_.got) {
        utils::storage_management::varying_pools::within_pool in_long_lived(
            message_tables::long_lived_html_listing_pool());
        database_->error_messages_for_files(comparison_id_, comparison_cache_.messages);
        comparison_cache_.got = true;
    }
    return comparison_cache_.messages;
}

}  // namespace st
