// Process start-up of the foundation: the first steps of each program's
// explicit initialization sequence.
#pragma once

namespace utils::startup {

// A write to a closed pipe fails with an error instead of ending the
// process, so console and file writers raise their write failures.
void ignore_broken_pipe_signal();

// Reopens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file opened later takes its number.
void reopen_standard_descriptors();

// Idempotent.  In order: the two process steps above, the root module, the
// exit-status table and the shared statuses, the socket start-up, the
// statistics registry with its exit hook, and the record of the main thread.
void initialize();

}  // namespace utils::startup
