// For tests where another user of a shared folder is the point: when the
// tests run as root, a forked child drops to the unprivileged user 65534
// (who owns nothing here) to act.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace test_support {

inline constexpr uid_t unprivileged_user = 65534;

// Whether a test can act as another user: it runs as root.
inline bool can_act_as_another_user() { return ::geteuid() == 0; }

// Starts `act` in a forked child that drops to the unprivileged user first;
// the child ends with status 0 when `act` held (returned true).  -1 when
// no child could be started.
inline pid_t start_as_another_user(const std::function<bool()>& act) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool held = ::setgroups(0, nullptr) == 0 && ::setgid(unprivileged_user) == 0 &&
                          ::setuid(unprivileged_user) == 0 && act();
        ::_exit(held ? 0 : 1);
    }
    return child;
}

// Waits for a child that start_as_another_user started: whether it held.
inline bool held_as_another_user(pid_t child) {
    if (child < 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `act` as the unprivileged user in a forked child when the tests run
// as root, else in this process.  Whether it held.
inline bool as_another_user(const std::function<bool()>& act) {
    if (!can_act_as_another_user()) return act();
    return held_as_another_user(start_as_another_user(act));
}

}  // namespace test_support
