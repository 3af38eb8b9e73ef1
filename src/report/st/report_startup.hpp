// Start-up of every layer below the programs: the part of the explicit
// initialization sequence that both programs share.  Each program's main
// runs it first, then its own steps (its command line, options and pools).
#pragma once

namespace st::report_startup {

// Idempotent.  In dependency order: st::inspection_startup::initialize, then
// the report packages, which fill the hooks of the lower layers: the message
// patterns' level becomes the level function of the analyzer messages, and
// the comparison of levels the one the database merge uses; the stored
// messages' ages are taken against the database's comparison inspection;
// the message tables make their pools.
void initialize();

// trindle's list: initialize, then the program model that only trindle
// carries (st::inspection_startup::initialize_program_model).
void initialize_trindle();

}  // namespace st::report_startup
