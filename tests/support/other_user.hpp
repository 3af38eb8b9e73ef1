// Parts of a test run as a user other than the one the tests run as: a
// forked child drops to that user and runs the part.  Only root can drop
// to another user, so a test that needs one skips when not run as root.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/descriptor_contents.hpp"
#include "support/program_process.hpp"
#include "support/scratch_directory.hpp"

namespace test_support {

// Two users who own nothing on the machine (the first is the system's
// unprivileged user); the group of each has the user's number.
inline constexpr uid_t unprivileged_user = 65534;
inline constexpr uid_t second_unprivileged_user = 65533;

// Whether parts of a test can run as another user, and why not when not.
inline bool can_run_as_another_user() { return ::geteuid() == 0; }
inline constexpr const char* cannot_run_as_another_user =
    "running a part as another user needs the tests to run as root";

// The leak checker's options as another user may use them: a suppressions
// file that LSAN_OPTIONS names may lie in a checkout that only its owner
// may enter, so it is copied, once per test process, into a folder under
// /tmp that every user may read, and LSAN_OPTIONS names the copy from then
// on (for the processes started after this call; the checker of this
// process read its options at start).
inline void reach_sanitizer_files() {
    static const bool done = [] {
        namespace fs = std::filesystem;
        const char* options = std::getenv("LSAN_OPTIONS");
        if (options == nullptr) return true;
        std::string text(options);
        const std::string key = "suppressions=";
        std::size_t at = text.find(key);
        if (at == std::string::npos || (at > 0 && text[at - 1] != ':')) return true;
        at += key.size();
        const std::size_t end = std::min(text.find(':', at), text.size());
        const fs::path file = text.substr(at, end - at);
        static const scratch_directory copy("reachable_suppressions");
        fs::permissions(copy.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        std::error_code error;
        fs::copy_file(file, copy.path() / "lsan.supp", error);
        if (error) return true;
        fs::permissions(copy.path() / "lsan.supp", fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
        text.replace(at, end - at, (copy.path() / "lsan.supp").string());
        ::setenv("LSAN_OPTIONS", text.c_str(), 1);
        return true;
    }();
    (void)done;
}

// Makes this process (a forked child) the user, in the user's group and no
// other: whether it became the user.
inline bool become_user(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// Runs `part` in a forked child as the user (in the user's group, no
// other group) with the file mode creation mask `mask`, and returns what
// it returned; a text in parentheses saying what failed when the child
// could not become the user.  `part` must not use the test's assertions:
// the child's findings reach the test only through what it returns.
inline std::string as_user(uid_t user, mode_t mask, const std::function<std::string()>& part) {
    reach_sanitizer_files();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "(no pipe)";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::string result = "(could not become user " + std::to_string(user) + ")";
        if (become_user(user)) {
            ::umask(mask);
            result = part();
        }
        for (std::size_t at = 0; at < result.size();) {
            const ssize_t n = ::write(ends[1], result.data() + at, result.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string result = child > 0 ? read_to_end(ends[0]) : "(no child)";
    ::close(ends[0]);
    if (child > 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    return result;
}

// Runs the program to its end as the user, with the mask, as run_program
// does.  A child that could not become the user gives status -1 and says
// why on `err`.
inline process_result run_program_as(uid_t user, mode_t mask, const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& directory = {}) {
    // The status and the length of the standard output on the first line,
    // then both outputs.
    const std::string sent = as_user(user, mask, [&] {
        const process_result r = run_program(program, arguments, directory);
        return std::to_string(r.status) + " " + std::to_string(r.out.size()) + "\n" + r.out + r.err;
    });
    process_result r;
    const std::size_t line_end = sent.find('\n');
    int status = 0;
    std::size_t out_size = 0;
    if (line_end == std::string::npos ||
        std::sscanf(sent.substr(0, line_end).c_str(), "%d %zu", &status, &out_size) != 2 ||
        sent.size() < line_end + 1 + out_size) {
        r.err = sent;
        return r;
    }
    const std::size_t used = line_end + 1;
    r.status = status;
    r.out = sent.substr(used, out_size);
    r.err = sent.substr(used + out_size);
    return r;
}

// Starts `act` in a forked child that becomes the unprivileged user first;
// the child ends with status 0 when `act` held (returned true).  -1 when
// no child could be started.
inline pid_t start_as_another_user(const std::function<bool()>& act) {
    reach_sanitizer_files();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(become_user(unprivileged_user) && act() ? 0 : 1);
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
    if (!can_run_as_another_user()) return act();
    return held_as_another_user(start_as_another_user(act));
}

// The programs of the build folder `bin` (trindle, annotations) and their
// installation files (data/) where every user may reach them: a copy,
// made once per test process in a folder under /tmp that every user may
// read and search, since the build folder may lie in a folder that only
// its owner may enter (a home folder, or one made by mktemp -d).  A
// program run as another user is run from there, and the inspections it
// reads name the copy's installation files.
inline const std::filesystem::path& reachable_programs(const std::filesystem::path& bin) {
    namespace fs = std::filesystem;
    static const scratch_directory copy("reachable_programs");
    static const fs::path copied = [&] {
        fs::permissions(copy.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        for (const char* program : {"trindle", "annotations"})
            fs::copy_file(bin / program, copy.path() / program);
        fs::copy(bin / "data", copy.path() / "data", fs::copy_options::recursive);
        return copy.path();
    }();
    return copied;
}

// Gives the user (and the user's group) the entry and everything below
// it, links as themselves.
inline void give_to(const std::filesystem::path& top, uid_t user) {
    namespace fs = std::filesystem;
    (void)::lchown(top.c_str(), user, user);
    if (!fs::is_directory(fs::symlink_status(top))) return;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top))
        (void)::lchown(e.path().c_str(), user, user);
}

}  // namespace test_support
