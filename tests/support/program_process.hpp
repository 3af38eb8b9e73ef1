// Runs a built program as a process for end-to-end tests: its standard
// output and error captured whole (apart, or together in one pipe), its
// exit status (or 128 + the signal that ended it) returned.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/descriptor_contents.hpp"

extern char** environ;

namespace test_support {

struct process_result {
    int status = -1;  // exit status, 128 + signal, or -1 when not started
    std::string out;
    std::string err;
};

// How often `part` is in a program's output `text`, without overlaps.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Where a started program's standard output and error are kept.
enum class output_capture {
    // Each in a file of its own, which can be read while the program runs.
    separate_files,
    // Both in one pipe, in the order written, which no limit on the size of
    // the files the program writes cuts short; `out` holds both.
    one_pipe,
};

// What a started program gives back while the caller acts on it meanwhile.
class running_program {
public:
    // Starts `program` with `arguments`; standard input is /dev/null, the
    // current directory `directory` (unchanged when empty).
    running_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory = {},
                    output_capture capture = output_capture::separate_files)
        : program_(program), pipe_(capture == output_capture::one_pipe) {
        int output_end = -1;
        if (pipe_) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) == 0) {
                out_ = ends[0];
                output_end = ends[1];
            }
        } else {
            out_ = anonymous_file();
            err_ = anonymous_file();
        }
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipe_) {
            posix_spawn_file_actions_adddup2(&actions, output_end, 1);
            posix_spawn_file_actions_adddup2(&actions, output_end, 2);
        } else {
            posix_spawn_file_actions_adddup2(&actions, out_, 1);
            posix_spawn_file_actions_adddup2(&actions, err_, 2);
        }
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        std::fflush(nullptr);
        spawn_error_ =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawn_error_ != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The program holds the pipe's writing end now; it ends with theirs.
        if (output_end >= 0) ::close(output_end);
    }
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;
    ~running_program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    pid_t pid() const { return pid_; }

    // What the program has written to standard error so far (nothing when
    // it goes into one pipe with standard output).
    std::string error_so_far() const { return pipe_ ? std::string() : file_contents(err_); }

    // Waits for the end and collects the result.  A program that could not
    // be started gives status -1 and, on standard error, why.
    process_result wait() {
        process_result r;
        if (spawn_error_ != 0) {
            r.err = "cannot start " + program_ + ": " + std::strerror(spawn_error_) + "\n";
            return r;
        }
        // The pipe is drained first, or a program that fills it never ends.
        if (pipe_ && out_ >= 0) r.out = read_to_end(out_);
        r.status = reap();
        if (!pipe_) {
            r.out = file_contents(out_);
            r.err = file_contents(err_);
        }
        return r;
    }

private:
    static int anonymous_file() {
        char name[] = "/tmp/program_outputXXXXXX";
        const int fd = ::mkstemp(name);
        ::unlink(name);
        return fd;
    }
    // Waits for the program's end: its exit status, 128 + the signal that
    // ended it, or -1 when it was not started or has been waited for.
    int reap() {
        if (pid_ <= 0) return -1;
        int wait_status = 0;
        while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }

    std::string program_;
    int out_ = -1;
    int err_ = -1;
    bool pipe_;
    pid_t pid_ = -1;
    int spawn_error_ = 0;
};

// Runs the program to its end.
inline process_result run_program(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& directory = {}) {
    running_program p(program, arguments, directory);
    return p.wait();
}

// Runs the program to its end, or kills it after `limit`, so that a run
// that would go on without end fails its test instead of holding it;
// `hung` (when given) tells whether it had to be killed.
inline process_result run_program_at_most(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::seconds limit, bool* hung = nullptr,
                                          const std::string& directory = {}) {
    running_program run(program, arguments, directory);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(run.pid()), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid != 0)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            killed = true;
            ::kill(run.pid(), SIGKILL);
            break;
        }
        ::usleep(10'000);
    }
    if (hung != nullptr) *hung = killed;
    return run.wait();
}

}  // namespace test_support
