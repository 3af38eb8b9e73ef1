/*
 * Runs the shared start-up steps once, in a fixed order, and adds the program model for trindle on
 * top.
 */
#include "st/report_startup.hpp"

#include "db/comparison.hpp"
#include "st/be_message_leveling_and_suppression.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/db_message_patterns.hpp"
#include "st/inspection_startup.hpp"
#include "st/message_tables.hpp"

namespace st::report_startup {

void initialize() {
    static bool done = false;
    if (done) return;
    // Set before the steps run, so a step that throws is not retried by a later call.
    done = true;
    inspection_startup::initialize();
    be_message_leveling_and_suppression::initialize();
    db_message_leveling_and_suppression::initialize();
    db_message_patterns::set_comparison_inspection_function(&db::determine_inspection_id_for_old);
    message_tables::initialize();
}

void initialize_trindle() {
    initialize();
    inspection_startup::initialize_program_model();
}

}  // namespace st::report_startup
