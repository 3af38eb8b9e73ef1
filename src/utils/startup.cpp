/*
 * Prepares the process for file and console output: descriptors 0 to 2 are filled first, broken
 * pipes become write errors, then the modules are initialized in a fixed order. A second call of
 * the sequence returns at once.
 */
#include "utils/startup.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/sockets.hpp"
#include "utils/statistics.hpp"
#include "utils/tasks.hpp"
#include "utils/utils.hpp"

namespace utils::startup {

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

void reopen_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // `open` takes the lowest free number, normally `fd` itself; otherwise the descriptor is
        // moved to `fd`.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void initialize() {
    static bool done = false;
    if (done) return;
    done = true;
    reopen_standard_descriptors();
    ignore_broken_pipe_signal();
    utils::initialize();
    program_exit::initialize();
    program_exit::errors::initialize();
    sockets::initialize();
    statistics::initialize();
    tasks::initialize();
}

}  // namespace utils::startup
