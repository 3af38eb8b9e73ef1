/*
 * Runs the start-up steps of the lower layers in a fixed order, with the program model kept as a
 * separate call.
 */
#include "st/inspection_startup.hpp"

#include "be/be_messages.hpp"
#include "st/a.hpp"
#include "st/a/lexical_analysis.hpp"
#include "st/entities.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/trees.hpp"
#include "utils/startup.hpp"

namespace st::inspection_startup {

void initialize() {
    static bool done = false;
    if (done) return;
    // Set before the steps run, so a call made from within one of them returns at once.
    done = true;
    utils::startup::initialize();
    languages::initialize();
    inspection_configuration::initialize();
    logging::initialize();
    be::be_messages::initialize();
    a::initialize();
    a::lexical_analysis::initialize();
}

void initialize_program_model() {
    entities::initialize();
    trees::initialize();
}

}  // namespace st::inspection_startup
