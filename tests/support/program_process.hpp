// Runs a built program as a process for end-to-end tests: its standard
// output and error captured whole, its exit status (or 128 + the signal that
// ended it) returned.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

struct process_result {
    int status = -1;  // exit status, 128 + signal, or -1 when not started
    std::string out;
    std::string err;
};

// What a started program gives back while the caller acts on it meanwhile.
class running_program {
public:
    // Starts `program` with `arguments`; standard input is /dev/null, the
    // current directory `directory` (unchanged when empty).
    running_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory = {})
        : out_(anonymous_file()), err_(anonymous_file()) {
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_, 1);
        posix_spawn_file_actions_adddup2(&actions, err_, 2);
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        std::fflush(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;
    ~running_program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        ::close(out_);
        ::close(err_);
    }

    pid_t pid() const { return pid_; }

    // What the program has written to standard error so far.
    std::string error_so_far() const { return contents(err_); }

    // Waits for the end and collects the result.
    process_result wait() {
        process_result r;
        if (pid_ > 0) {
            int wait_status = 0;
            while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            r.status =
                WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        }
        r.out = contents(out_);
        r.err = contents(err_);
        return r;
    }

private:
    static int anonymous_file() {
        char name[] = "/tmp/program_outputXXXXXX";
        const int fd = ::mkstemp(name);
        ::unlink(name);
        return fd;
    }
    static std::string contents(int fd) {
        std::string result;
        char buffer[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
            result.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return result;
    }

    int out_;
    int err_;
    pid_t pid_ = -1;
};

// Runs the program to its end.
inline process_result run_program(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& directory = {}) {
    running_program p(program, arguments, directory);
    return p.wait();
}

}  // namespace test_support
