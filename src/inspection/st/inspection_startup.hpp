// Start-up of the layers up to the analyzer's message input: the first part
// of each program's explicit initialization sequence.
#pragma once

namespace st::inspection_startup {

// Idempotent.  In dependency order: the foundation's list
// (utils::startup::initialize), the source languages, the defaults of the
// inspection configuration, the log stream, the analyzer message kinds and
// the Ada names with their lexer.
void initialize();

// The analyzer's program model, which only trindle carries: the entities and
// the trees register their statistics and their pool.  Idempotent.
void initialize_program_model();

}  // namespace st::inspection_startup
