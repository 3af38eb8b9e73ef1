/*
 * Remembers the first thread to call initialize, aborts the process on request once one is
 * recorded, and keeps one process-wide flag that abortable_region objects set and clear.
 */
#include "utils/tasks.hpp"

#include <cstdlib>

#include "utils/exceptions.hpp"

namespace utils::tasks {

namespace {

struct state {
    bool recorded = false;
    std::thread::id environment_task;
    bool in_abortable_region = false;
};

state& the_state() {
    // Never deleted, so the state stays usable during static destruction.
    static auto& s = *new state();
    return s;
}

}  // namespace

void initialize() {
    auto& s = the_state();
    // A later call from another thread keeps the first id.
    if (s.recorded) return;
    s.recorded = true;
    s.environment_task = std::this_thread::get_id();
}

std::thread::id the_environment_task() { return the_state().environment_task; }

void abort_the_environment_task() {
    if (!the_state().recorded) {
        exceptions::raise_exception<program_error>("no environment task recorded");
    }
    std::abort();
}

bool in_abortable_region() { return the_state().in_abortable_region; }

abortable_region::abortable_region() { the_state().in_abortable_region = true; }
abortable_region::~abortable_region() { the_state().in_abortable_region = false; }

// Clears recorded too, so the next initialize records its own caller.
void reset_for_tests() { the_state() = state(); }

}  // namespace utils::tasks
