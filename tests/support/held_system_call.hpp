// Runs a built program under trace, seeing each system call it makes on a
// file by name: a first run records them, so that a test finds in the
// record the call at which a second run of the same inputs is to be held
// (rather than counting calls by hand), and the second run is held at the
// entry of that call while the test acts (another user moves a folder,
// say), then goes on.  The program alone is traced, or with every process
// it starts (the annotation report trindle runs) when asked.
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
    // Each name as the call was given it (empty for a handle alone), and
    // whether it was given beside a folder's handle (not the current
    // directory's): a name given that way is reached from that folder.
    std::vector<std::string> given;
    std::vector<bool> from_handle;
    // Which process made it: 0 the program, n the n-th process it started.
    int process = 0;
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
    system_call c{named->call, {}, {}, {}, {}, 0};
    for (std::size_t i = 0; i < c.arguments.size(); ++i) c.arguments[i] = info.entry.args[i];
    for (const auto& pair : named->pairs) {
        if (pair[0] == -2) break;
        const int handle = pair[0] < 0 ? AT_FDCWD : static_cast<int>(info.entry.args[pair[0]]);
        const std::string folder =
            handle == AT_FDCWD ? link_of(pid, "cwd") : link_of(pid, "fd/" + std::to_string(handle));
        c.from_handle.push_back(handle != AT_FDCWD);
        if (pair[1] < 0) {
            c.names.push_back(folder);
            c.given.emplace_back();
            continue;
        }
        const std::string name = text_at(memory, info.entry.args[pair[1]]);
        c.names.push_back(name.empty() ? folder : name.front() == '/' ? name : folder + "/" + name);
        c.given.push_back(name);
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
// runs.  With `children`, each process it starts is traced the same way
// from its own program on, its calls counted and recorded with the
// program's, to the end (the test starts no other process meanwhile, whose
// end the tracer would take).  Otherwise, once the last hold is done the
// program goes on untraced; a program that is not to be held is traced to
// its end.  Leak checking is off in the traced programs, whose checker
// cannot work under a tracer.
inline process_result run_traced(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<held_call>& holds,
                                 std::vector<system_call>* record = nullptr,
                                 const std::string& directory = {}, bool children = false) {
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

    // Each process traced: its memory once its own program runs, and which
    // process of the run it is.
    struct tracee {
        int memory = -1;
        bool started = false;
        int process = 0;
    };
    std::map<pid_t, tracee> tracees;
    tracees[pid] = {};
    int started_processes = 0;
    int status = 0;
    const auto wait_for = [&](pid_t which, pid_t& stopped) {
        while ((stopped = ::waitpid(which, &status, __WALL)) < 0)
            if (errno != EINTR) return false;
        return true;
    };
    pid_t stopped = pid;
    long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC;
    if (children) options |= PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE;
    // Stopped before its program starts: from here on each call stops it.
    bool traced = wait_for(pid, stopped) && WIFSTOPPED(status) &&
                  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) == 0;
    bool program_ended = false;
    std::map<std::pair<std::string, std::string>, int> seen;
    std::vector<bool> done(holds.size(), false);
    std::size_t left = holds.size();
    int signal = 0;
    pid_t resume = pid;
    while (traced) {
        if (resume > 0 && ::ptrace(PTRACE_SYSCALL, resume, nullptr, signal) != 0 && resume == pid)
            break;
        signal = 0;
        resume = -1;
        if (!wait_for(children ? -1 : pid, stopped)) break;
        auto at = tracees.find(stopped);
        // A process started by a traced one may stop before the event that
        // announces it: known from here on.
        if (at == tracees.end()) at = tracees.emplace(stopped, tracee{}).first;
        tracee& t = at->second;
        if (!WIFSTOPPED(status)) {
            if (t.memory >= 0) ::close(t.memory);
            tracees.erase(at);
            if (stopped == pid) {
                program_ended = true;
                break;
            }
            continue;
        }
        resume = stopped;
        const int stop = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXEC) {
            t.started = true;
            if (stopped != pid) t.process = ++started_processes;
            if (t.memory >= 0) ::close(t.memory);
            t.memory =
                ::open(("/proc/" + std::to_string(stopped) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
            continue;
        }
        if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK ||
            event == PTRACE_EVENT_CLONE) {
            unsigned long child = 0;
            ::ptrace(PTRACE_GETEVENTMSG, stopped, nullptr, &child);
            tracees.emplace(static_cast<pid_t>(child), tracee{});
            continue;
        }
        if (stop != (SIGTRAP | 0x80)) {
            // A stop before a process's own program runs is the tracer's;
            // any other signal is the process's own, delivered as it comes.
            if (stop != SIGSTOP || t.started) signal = stop;
            continue;
        }
        if (!t.started) continue;
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, stopped, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        system_call c = traced::call_made(stopped, t.memory, info);
        if (c.call.empty()) continue;
        c.process = t.process;
        if (record != nullptr) record->push_back(c);
        const call_key key{c.call, c.names.empty() ? std::string() : c.names.front(),
                           ++seen[{c.call, c.names.empty() ? std::string() : c.names.front()}]};
        for (std::size_t i = 0; i < holds.size(); ++i) {
            if (done[i] || !(holds[i].at == key)) continue;
            done[i] = true;
            --left;
            holds[i].act();
        }
        if (left == 0 && record == nullptr && !children) {
            // Nothing more to hold: the program goes on by itself.
            ::ptrace(PTRACE_DETACH, stopped, nullptr, 0);
            traced = false;
        }
    }
    for (auto& [each, state] : tracees)
        if (state.memory >= 0) ::close(state.memory);
    // Ended, or untraced and waited for.
    while (!program_ended && !WIFEXITED(status) && !WIFSIGNALED(status))
        if (!wait_for(pid, stopped)) break;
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
