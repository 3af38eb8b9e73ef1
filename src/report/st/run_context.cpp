#include "st/run_context.hpp"

#include "st/html_listings.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_tables.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace st {

namespace config = inspection_configuration;

run_context::run_context(db::db_handle& database, db::inspection_id_type current_id,
                         db::inspection_id_type comparison_id, const output_paths::run_paths* paths)
    : database_(&database), current_id_(current_id), comparison_id_(comparison_id), paths_(paths) {}

const output_paths::run_paths& run_context::paths() const {
    if (paths_ == nullptr)
        utils::exceptions::raise_exception<utils::program_error>("run without output paths");
    return *paths_;
}

bool run_context::has_history_database() const { return html_listings::is_display_with_database(); }

bool run_context::diffable_output() const { return config::inspection().diffable_output; }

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
