/*
 * Brings the process into a known state, then starts the foundation's modules one after another.
 * The process steps adjust descriptors, signal dispositions and heap thresholds; the pools follow,
 * and then the remaining modules. The pool step has a guard of its own, so it may also run by
 * itself before the full start-up.
 */
#include "utils/startup.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "utils/arithmetic/big_ints.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/file_locations.hpp"
#include "utils/file_locking.hpp"
#include "utils/files.hpp"
#include "utils/messages.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/sequences_pools.hpp"
#include "utils/short_int_sets.hpp"
#include "utils/sockets.hpp"
#include "utils/spellings.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/gc_pools.hpp"
#include "utils/storage_management/never_freed_pools.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/storage_management/virtual_memory.hpp"
#include "utils/strings.hpp"
#include "utils/tasks.hpp"
#include "utils/timing.hpp"
#include "utils/utils.hpp"
#include "utils/zip_files.hpp"

namespace utils::startup {

// An ignored disposition, unlike a handler, survives exec, so programs started from this process
// inherit it.
void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

void ignore_file_size_limit_signal() { std::signal(SIGXFSZ, SIG_IGN); }

// Setting either threshold turns off glibc's own dynamic adjustment, which is why both are given.
void keep_freed_heap_memory() {
    // The largest values the C library moves its thresholds up to by
    // itself, from the start: blocks below 32 MiB come from the heap, and
    // its free top is handed back to the system only beyond 64 MiB.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Goes upwards because open returns the lowest free number: with 0 and 2 closed, the first open
// yields 0 and the next yields 2.
void reopen_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed; any other outcome leaves the descriptor as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Moves the file when it landed on another number; if open failed, the descriptor stays
        // closed.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void initialize_pools() {
    // A static local's initializer runs once even with concurrent callers, and runs again on the
    // next call if it threw.
    static const bool done = [] {
        storage_management::initialize();
        storage_management::virtual_memory::initialize();
        storage_management::basic_pools::initialize();
        spellings::initialize();
        storage_management::never_freed_pools::initialize();
        storage_management::subpools::initialize();
        storage_management::gc_pools::initialize();
        storage_management::varying_pools::initialize();
        sequences_pools::initialize();
        return true;
    }();
    (void)done;
}

void initialize() {
    static bool done = false;
    if (done) return;
    // Set before the steps, so a nested call returns at once.
    done = true;
    reopen_standard_descriptors();
    ignore_broken_pipe_signal();
    ignore_file_size_limit_signal();
    keep_freed_heap_memory();
    utils::initialize();
    initialize_pools();
    program_exit::initialize();
    program_exit::errors::initialize();
    sockets::initialize();
    statistics::initialize();
    tasks::initialize();
    timing::initialize();
    files::initialize();
    strings::initialize();
    messages::initialize();
    file_locations::initialize();
    short_int_sets::initialize();
    arithmetic::big_ints::initialize();
    arithmetic::number_sets::initialize();
    zip_files::initialize();
    file_locking::initialize();
}

}  // namespace utils::startup
