// The lock object with which the history database announces that it locks,
// checks and releases its directory.  The lock is inert: no operation
// touches the file system or starts any background work; callers rely only
// on the operations returning normally.
#pragma once

#include <string>
#include <string_view>

#include "utils/timing.hpp"
#include "utils/utils.hpp"

namespace utils::file_locking {

class file_lock {
public:
    file_lock() = default;
    virtual ~file_lock() = default;  // releases nothing
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // Each returns at once; nothing is stored, not even the name.
    virtual void lock_file(std::string_view lock_file_name, std::string_view failure_message,
                           bool force);
    virtual void check_lock_file(std::string_view message);
    virtual void unlock_file();

    // Stops the background worker when there is one and deletes the lock
    // file when one is named; with the inert lock neither exists.
    void shutdown_lock();

    const std::string& lock_file_name() const { return lock_file_name_; }
    bool has_heartbeat() const { return false; }

private:
    std::string lock_file_name_;  // stays empty
};

// The decimal image of the process id, recorded at start-up.
std::string pid_string();
// "process id <pid> running on host <host>; start time = <time>", recorded
// at start-up (the time in the numeric style).
std::string this_process_key();
// The key text for the given parts.
std::string process_key(std::string_view pid, std::string_view host, timing::time start_time);

// Records pid_string and this_process_key (asks for the host name); only the
// first call does anything.
void initialize();
// Forgets what initialize recorded (tests).
void reset();

}  // namespace utils::file_locking
