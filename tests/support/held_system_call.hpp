// Runs a built program under trace, seeing each system call it makes on a
// file by name: a first run records them, so that a test finds in the
// record the call at which a second run of the same inputs is to be held
// (rather than counting calls by hand), and the second run is held at the
// entry of that call while the test acts (another user moves a folder,
// say), then goes on.  Only the program itself is traced, not the
// processes it starts.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/descriptor_contents.hpp"
#include "support/program_process.hpp"

namespace test_support {

// One system call that names a file: the call ("openat", "mkdirat",
// "renameat2", "fsync", ...) and the names it acts on, each made whole
// from the folder that the handle it is given holds at the time (the
// current directory for a relative name without one).
struct system_call {
    std::string call;
    std::vector<std::string> names;
    // The call's arguments as it was given them (flags, modes, addresses).
    std::array<unsigned long long, 6> arguments{};
};

// A call of a run: the call, its first name, and the how-manieth call of
// that kind on that name it is (from 1).  The same inputs give the same
// calls in the same order, so a key found in one run's record names the
// same call in the next.
struct call_key {
    std::string call;
    std::string name;
    int occurrence = 1;
    bool operator==(const call_key&) const = default;
};

// The key of the record's call at `index`.
inline call_key key_of(const std::vector<system_call>& record, std::size_t index) {
    call_key key{record.at(index).call,
                 record.at(index).names.empty() ? std::string() : record.at(index).names.front(),
                 0};
    for (std::size_t i = 0; i <= index; ++i)
        if (record[i].call == key.call && !record[i].names.empty() &&
            record[i].names.front() == key.name)
            ++key.occurrence;
    return key;
}

// Where a traced run is held, and what the test does while it is.
struct held_call {
    call_key at;
    std::function<void()> act;
};

namespace traced {

// Which arguments of a call name a file: pairs of (folder handle argument,
// name argument); -1 for a call without a folder handle; a name argument of
// -1 for a call that takes a handle alone.
struct named_arguments {
    const char* call;
    int pairs[2][2];
};

inline const named_arguments* arguments_of(long number) {
    static const std::map<long, named_arguments> calls = {
#ifdef SYS_open
        {SYS_open, {"open", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_creat
        {SYS_creat, {"creat", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_stat
        {SYS_stat, {"stat", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_lstat
        {SYS_lstat, {"lstat", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_access
        {SYS_access, {"access", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_mkdir
        {SYS_mkdir, {"mkdir", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_rmdir
        {SYS_rmdir, {"rmdir", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_unlink
        {SYS_unlink, {"unlink", {{-1, 0}, {-2, -2}}}},
#endif
#ifdef SYS_rename
        {SYS_rename, {"rename", {{-1, 0}, {-1, 1}}}},
#endif
#ifdef SYS_readlink
        {SYS_readlink, {"readlink", {{-1, 0}, {-2, -2}}}},
#endif
        {SYS_openat, {"openat", {{0, 1}, {-2, -2}}}},
#ifdef SYS_openat2
        {SYS_openat2, {"openat2", {{0, 1}, {-2, -2}}}},
#endif
        {SYS_mkdirat, {"mkdirat", {{0, 1}, {-2, -2}}}},
        {SYS_newfstatat, {"newfstatat", {{0, 1}, {-2, -2}}}},
        {SYS_statx, {"statx", {{0, 1}, {-2, -2}}}},
        {SYS_faccessat, {"faccessat", {{0, 1}, {-2, -2}}}},
#ifdef SYS_faccessat2
        {SYS_faccessat2, {"faccessat2", {{0, 1}, {-2, -2}}}},
#endif
        {SYS_unlinkat, {"unlinkat", {{0, 1}, {-2, -2}}}},
        {SYS_renameat, {"renameat", {{0, 1}, {2, 3}}}},
        {SYS_renameat2, {"renameat2", {{0, 1}, {2, 3}}}},
        {SYS_symlinkat, {"symlinkat", {{1, 2}, {-2, -2}}}},
        {SYS_readlinkat, {"readlinkat", {{0, 1}, {-2, -2}}}},
        {SYS_chdir, {"chdir", {{-1, 0}, {-2, -2}}}},
        {SYS_fchdir, {"fchdir", {{0, -1}, {-2, -2}}}},
        {SYS_fsync, {"fsync", {{0, -1}, {-2, -2}}}},
        {SYS_fdatasync, {"fdatasync", {{0, -1}, {-2, -2}}}},
        {SYS_execve, {"execve", {{-1, 0}, {-2, -2}}}},
    };
    const auto found = calls.find(number);
    return found == calls.end() ? nullptr : &found->second;
}

// The text at `address` in the traced process, up to its NUL.
inline std::string text_at(int memory, unsigned long long address) {
    std::string text;
    char buffer[256];
    while (text.size() < PATH_MAX) {
        // Never across a page's end, which may be the end of what is mapped.
        const std::size_t room = 4096 - (address % 4096);
        const ssize_t n =
            ::pread(memory, buffer, std::min(sizeof buffer, room), static_cast<off_t>(address));
        if (n <= 0) break;
        const void* end = std::memchr(buffer, '\0', static_cast<std::size_t>(n));
        if (end != nullptr) {
            text.append(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        address += static_cast<unsigned long long>(n);
    }
    return text;
}

// What the traced process's link under /proc names (a handle's file, its
// current directory).
inline std::string link_of(pid_t pid, const std::string& what) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/" + what;
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// The call made, with its names whole; empty when it names no file.
inline system_call call_made(pid_t pid, int memory, const __ptrace_syscall_info& info) {
    const named_arguments* named = arguments_of(static_cast<long>(info.entry.nr));
    if (named == nullptr) return {};
    system_call c{named->call, {}, {}};
    for (std::size_t i = 0; i < c.arguments.size(); ++i) c.arguments[i] = info.entry.args[i];
    for (const auto& pair : named->pairs) {
        if (pair[0] == -2) break;
        const int handle = pair[0] < 0 ? AT_FDCWD : static_cast<int>(info.entry.args[pair[0]]);
        const std::string folder =
            handle == AT_FDCWD ? link_of(pid, "cwd") : link_of(pid, "fd/" + std::to_string(handle));
        if (pair[1] < 0) {
            c.names.push_back(folder);
            continue;
        }
        const std::string name = text_at(memory, info.entry.args[pair[1]]);
        c.names.push_back(name.empty() ? folder : name.front() == '/' ? name : folder + "/" + name);
    }
    return c;
}

}  // namespace traced

// Whether this process may trace the programs it starts.
inline bool can_trace_programs() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `program` with `arguments` to its end (standard input /dev/null,
// standard output and error kept apart, as run_program does), recording
// into `record` (when given) each call it makes on a file by name, and
// holding it at the entry of each call of `holds` while that hold's act
// runs.  Once the last hold is done the program goes on untraced; a
// program that is not to be held is traced to its end.  Leak checking is
// off in the traced program, whose checker cannot work under a tracer.
inline process_result run_traced(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<held_call>& holds,
                                 std::vector<system_call>* record = nullptr,
                                 const std::string& directory = {}) {
    process_result result;
    const auto anonymous_file = [] {
        char name[] = "/tmp/traced_outputXXXXXX";
        const int fd = ::mkstemp(name);
        ::unlink(name);
        return fd;
    };
    const int out = anonymous_file();
    const int err = anonymous_file();
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string sanitizer_options = "ASAN_OPTIONS=";
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        sanitizer_options += std::string(asan) + ":";
    sanitizer_options += "detect_leaks=0";
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envp.push_back(*e);
    envp.push_back(sanitizer_options.data());
    envp.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::raise(SIGSTOP);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) return result;

    int status = 0;
    const auto wait_for = [&] {
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return false;
        return true;
    };
    // Stopped before its program starts: from here on each call stops it.
    bool traced = wait_for() && WIFSTOPPED(status) &&
                  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) == 0;
    const std::string memory_name = "/proc/" + std::to_string(pid) + "/mem";
    int memory = -1;
    bool started = false;  // its own program is running
    std::map<std::pair<std::string, std::string>, int> seen;
    std::vector<bool> done(holds.size(), false);
    std::size_t left = holds.size();
    int signal = 0;
    while (traced) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 || !wait_for()) break;
        signal = 0;
        if (!WIFSTOPPED(status)) break;
        const int stop = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            started = true;
            if (memory >= 0) ::close(memory);
            memory = ::open(memory_name.c_str(), O_RDONLY | O_CLOEXEC);
            continue;
        }
        if (stop != (SIGTRAP | 0x80)) {
            // A signal of its own, delivered as it comes.
            if (stop != SIGSTOP || started) signal = stop;
            continue;
        }
        if (!started) continue;
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const system_call c = traced::call_made(pid, memory, info);
        if (c.call.empty()) continue;
        if (record != nullptr) record->push_back(c);
        const call_key key{c.call, c.names.empty() ? std::string() : c.names.front(),
                           ++seen[{c.call, c.names.empty() ? std::string() : c.names.front()}]};
        for (std::size_t i = 0; i < holds.size(); ++i) {
            if (done[i] || !(holds[i].at == key)) continue;
            done[i] = true;
            --left;
            holds[i].act();
        }
        if (left == 0 && record == nullptr) {
            // Nothing more to hold: the program goes on by itself.
            ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
            traced = false;
            if (!wait_for()) break;
        }
    }
    // Ended, or untraced and waited for.
    while (!WIFEXITED(status) && !WIFSIGNALED(status))
        if (!wait_for()) break;
    if (memory >= 0) ::close(memory);
    result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
    result.out = file_contents(out);
    result.err = file_contents(err);
    ::close(out);
    ::close(err);
    return result;
}

}  // namespace test_support
