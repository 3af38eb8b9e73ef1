// Holds a program at the lock of a history database: the test takes the
// lock, starts the program, which says it waits for it, and lets it go on
// when it releases the lock.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_process.hpp"
#include "utils/file_locking.hpp"

namespace test_support {

// The wait of the database lock for the programs started in the scope.
class lock_wait {
public:
    explicit lock_wait(const char* seconds) { ::setenv("TRINDLE_LOCK_WAIT_SECONDS", seconds, 1); }
    lock_wait(const lock_wait&) = delete;
    lock_wait& operator=(const lock_wait&) = delete;
    ~lock_wait() { ::unsetenv("TRINDLE_LOCK_WAIT_SECONDS"); }
};

class program_held_at_lock {
public:
    // Takes the lock of `lock_file` and starts the program, then waits (a
    // minute at most) until it says it waits for the lock.
    program_held_at_lock(const std::string& lock_file, const std::string& program,
                         const std::vector<std::string>& arguments)
        : wait_("60") {
        utils::file_locking::reset();
        utils::file_locking::initialize();
        lock_ = std::make_unique<utils::file_locking::file_lock>();
        lock_->lock_file(lock_file, "", false);
        program_ = std::make_unique<running_program>(program, arguments);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!waiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    program_held_at_lock(const program_held_at_lock&) = delete;
    program_held_at_lock& operator=(const program_held_at_lock&) = delete;
    ~program_held_at_lock() {
        release();
        utils::file_locking::reset();
    }

    // Whether the program has said that it waits for the lock.
    bool waiting() const {
        return program_->error_so_far().find("; waiting for it\n") != std::string::npos;
    }
    // Lets the program take the lock and go on.
    void release() { lock_.reset(); }
    running_program& program() { return *program_; }

private:
    lock_wait wait_;
    std::unique_ptr<utils::file_locking::file_lock> lock_;
    std::unique_ptr<running_program> program_;
};

}  // namespace test_support
