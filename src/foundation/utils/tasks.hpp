// Task assertions.  The programs are single-threaded: the abort-deferral
// assertions are empty and exist for the pool code that states them.
#pragma once

#include <thread>

namespace utils::tasks {

// Start-up (idempotent): records the calling thread as the main thread.
void initialize();
// The main thread recorded at start-up (a default id when none was).
std::thread::id the_environment_task();

inline void assert_abort_deferred() {}
inline void assert_abort_allowed() {}
// The function forms of the two assertions: always false.
inline bool abort_deferred() { return false; }
inline bool abort_allowed() { return false; }
inline void assert_this_is_the_environment_task() {}

// Ends the recorded main thread, which ends the program; PROGRAM_ERROR when
// none was recorded.
[[noreturn]] void abort_the_environment_task();

bool in_abortable_region();
// Sets in_abortable_region for its scope.
class abortable_region {
public:
    abortable_region();
    ~abortable_region();
    abortable_region(const abortable_region&) = delete;
    abortable_region& operator=(const abortable_region&) = delete;
};

void reset_for_tests();

}  // namespace utils::tasks
