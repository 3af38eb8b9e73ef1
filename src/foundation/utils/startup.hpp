// Process start-up of the foundation: the first steps of each program's
// explicit initialization sequence.
#pragma once

namespace utils::startup {

// A write to a closed pipe fails with an error instead of ending the
// process, so console and file writers raise their write failures.
void ignore_broken_pipe_signal();

// A write beyond the file size limit the program was started with fails
// with an error (EFBIG, "File too large") instead of ending the process,
// so that the writer of that file raises its write failure and the run
// goes on without that file.
void ignore_file_size_limit_signal();

// The C library keeps the heap memory the program frees for its later
// allocations instead of handing it back to the system at once: a run
// reads its message files one after the other, each through buffers of
// the same sizes, and taking those pages from the system afresh for each
// file (and faulting them in again) made a run's cost grow with the number
// of files its messages were split into.
void keep_freed_heap_memory();

// Reopens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file opened later takes its number.
void reopen_standard_descriptors();

// The pool classes, in dependency order: the pool root with the families,
// the reserved address space, the heap pools, spellings, the never-freed
// pools, the regions, the collectable pools, the current pool and the
// sequence pools.  Idempotent.
void initialize_pools();

// The foundation's start-up list.  Idempotent.  In order: the four
// process steps above, the root module, the pools, the exit-status table and the
// shared statuses, the socket start-up, the statistics registry with its
// exit hook, the record of the main thread, the clock, the initial
// directory, the text sequences, the message kinds, the file-location sets,
// the short integer sets, big integers and number sets, the archive cache
// and the lock key.  The command line is recorded by the program itself
// (command_line::initialize with its arguments).
void initialize();

}  // namespace utils::startup
