// The lock with which the history database keeps runs on one database
// apart: an advisory lock on a lock file (an open-file-description lock,
// fcntl F_OFD_SETLK), taken exclusive by a run that may write and shared by
// one that only reads.  The operating system drops the lock when the
// process ends in any way, so a lock left by a killed run never blocks the
// next one.  The lock file holds, while a run holds the lock exclusive, the
// key of that process (this_process_key), which a waiting run names.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"
#include "utils/timing.hpp"
#include "utils/utils.hpp"

namespace utils::file_locking {

// Another process held the lock for longer than wait_limit(); the message
// is the failure message given to lock_file.
UTILS_DECLARE_EXCEPTION(lock_failure, exceptions::exception, "UTILS.FILE_LOCKING.LOCK_FAILURE");
// The lock cannot be taken on what is at the lock file's place: a symbolic
// link, a folder or another kind of file, or a lock file that a writer may
// not write; the message names the place and what is wrong with it.
UTILS_DECLARE_EXCEPTION(unusable_lock_file, lock_failure, "UTILS.FILE_LOCKING.UNUSABLE_LOCK_FILE");

enum class lock_kind { EXCLUSIVE, SHARED };

class file_lock {
public:
    file_lock() = default;
    virtual ~file_lock();  // releases the lock
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // Takes the lock on the file, which is created when missing.  While
    // another process holds a lock that excludes this one, `on_wait` is
    // called once with the holder's key ("" when the file holds no line
    // of the key's form and length; any other user of the database may
    // write there, so a byte of the key outside the printable characters
    // is shown as '\' and its decimal code) and
    // the lock is tried again every 50 ms; after wait_limit() LOCK_FAILURE
    // is raised with `failure_message`.  A file made here is made writable
    // for every user.  The file is never opened through a symbolic link: a
    // link (dangling or not), a folder or another kind of file at its
    // place raises UNUSABLE_LOCK_FILE, and so does a lock file that an
    // exclusive lock cannot open for writing in a folder this process may
    // write.  Where nothing can be written (a database on read-only media
    // or in a read-only folder) a shared lock is taken on the file opened
    // for reading; where that cannot be either, or for an exclusive lock,
    // the run goes on without the lock.  A missing directory fails an
    // exclusive lock (CANNOT_CREATE_FILE) and leaves a shared one untaken.  Taking
    // the lock of the file already held changes only its kind; another
    // file releases the one held first.  On a file system without record
    // locks the run goes on unlocked.  `force` is accepted and has no
    // effect: an advisory lock dies with its process.
    virtual void lock_file(std::string_view lock_file_name, std::string_view failure_message,
                           bool force, lock_kind kind = lock_kind::EXCLUSIVE);
    // PROGRAM_ERROR "<message>: the lock <name> is not held" unless lock_file
    // took the lock (or found it could not be taken on read-only media).
    virtual void check_lock_file(std::string_view message);
    // Releases the lock and forgets the file; nothing when none is held.
    virtual void unlock_file();
    // An exclusive lock becomes shared in one step: the process keeps out
    // writers while others may read.  Nothing for any other lock.
    void share();

    // Releases the lock; no background worker exists.
    void shutdown_lock();

    const std::string& lock_file_name() const { return lock_file_name_; }
    bool has_heartbeat() const { return false; }
    bool held() const { return state_ != state::NONE; }
    // Exclusive, or asked exclusive of a file system that has no locks.
    bool held_exclusive() const {
        return state_ == state::EXCLUSIVE || (state_ == state::UNLOCKABLE && unlockable_exclusive_);
    }

    // Called once per lock_file that has to wait; nothing when empty.
    std::function<void(std::string_view holder)> on_wait;

private:
    enum class state { NONE, SHARED, EXCLUSIVE, UNLOCKABLE };
    static int open_lock_file(const std::string& name, lock_kind kind);
    bool try_lock(lock_kind kind);
    void write_key(bool key);
    std::string holder() const;

    std::string lock_file_name_;
    int fd_ = -1;
    state state_ = state::NONE;
    bool unlockable_exclusive_ = false;
};

// How long lock_file waits for another process: 30 minutes, or the
// seconds that the environment variable TRINDLE_LOCK_WAIT_SECONDS gives
// (tests shorten the wait with it).
std::chrono::milliseconds wait_limit();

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
