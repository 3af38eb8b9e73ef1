#include "utils/file_locking.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/os_dep.hpp"
#include "utils/strings.hpp"

namespace utils::file_locking {

namespace {

struct identity {
    bool initialized = false;
    std::string pid;
    std::string key;
};

identity& state() {
    static auto& s = *new identity();
    return s;
}

constexpr auto retry_interval = std::chrono::milliseconds(50);
constexpr auto default_wait = std::chrono::minutes(30);

[[noreturn]] void refuse(const std::string& name, std::string_view why) {
    exceptions::raise_exception<unusable_lock_file>(name + std::string(why));
}

[[noreturn]] void raise_system_failure() {
    exceptions::raise_exception<failed>(std::string("file lock: ") + std::strerror(errno));
}

constexpr std::string_view key_start = "process id ";
constexpr std::string_view key_host = " running on host ";
constexpr std::string_view key_time = "; start time = ";
// A key's parts: a process id of at most ten digits, a host name (at most
// 64 bytes on this system), a time image of 19 characters; a line longer
// than this is no key.
constexpr std::size_t longest_key = 160;

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD hh:mm:ss".
bool time_image(std::string_view s) {
    static constexpr std::string_view shape = "0000-00-00 00:00:00";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (shape[i] == '0' ? !all_digits(s.substr(i, 1)) : s[i] != shape[i]) return false;
    return true;
}

// Whether the line has the form of process_key.
bool is_key(std::string_view line) {
    if (line.size() > longest_key || !line.starts_with(key_start)) return false;
    line.remove_prefix(key_start.size());
    const std::size_t host = line.find(key_host);
    if (host == std::string_view::npos || host > 10 || !all_digits(line.substr(0, host)))
        return false;
    line.remove_prefix(host + key_host.size());
    const std::size_t time = line.rfind(key_time);
    return time != std::string_view::npos && time > 0 &&
           time_image(line.substr(time + key_time.size()));
}

enum class outcome { TAKEN, BUSY, UNSUPPORTED };

// A lock on the whole file; F_OFD_SETLK wants l_pid 0.
outcome set_lock(int fd, short type) {
    struct flock request;
    std::memset(&request, 0, sizeof request);
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return outcome::TAKEN;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return outcome::BUSY;
        // A file system without record locks (some network file systems).
        // EBADF: a write lock asked of a lock file open for reading only.
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            return outcome::UNSUPPORTED;
        raise_system_failure();
    }
}

}  // namespace

file_lock::~file_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
}

bool file_lock::try_lock(lock_kind kind) {
    switch (set_lock(fd_, kind == lock_kind::EXCLUSIVE ? F_WRLCK : F_RDLCK)) {
        case outcome::BUSY:
            return false;
        case outcome::UNSUPPORTED:
            // Runs go on as without a lock; nothing can keep them apart.
            state_ = state::UNLOCKABLE;
            unlockable_exclusive_ = kind == lock_kind::EXCLUSIVE;
            return true;
        case outcome::TAKEN:
            break;
    }
    state_ = kind == lock_kind::EXCLUSIVE ? state::EXCLUSIVE : state::SHARED;
    return true;
}

// Opens the lock file without following a link, creating it when missing.
// A link, a folder or any other kind of file at its place is refused, and
// so is a lock file that a writer cannot open for writing in a folder it
// may write (it would run unlocked beside the other runs).  -1 when the
// run goes on unlocked: a reader in a folder without a lock file, or a
// lock file that cannot be written where nothing can be (read-only media
// or folder; a reader then locks the file opened for reading).
int file_lock::open_lock_file(const std::string& name, lock_kind kind) {
    constexpr int attempts = 8;  // others make the file or remove it meanwhile
    constexpr int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    bool made = false;
    // A lock file in a guarded folder is opened from the folder's handle.
    const auto open_lock = [&](int how, mode_t mode = 0) {
        return output::guarded_folders::open_reached(name, how | flags, mode);
    };
    for (int attempt = 1; fd < 0 && attempt <= attempts; ++attempt) {
        fd = open_lock(O_RDWR);
        if (fd >= 0) break;
        if (errno == ENOENT) {
            if (kind == lock_kind::SHARED) return -1;
            fd = open_lock(O_RDWR | O_CREAT | O_EXCL, 0666);
            made = fd >= 0;
            if (fd >= 0 || errno == EEXIST) continue;
        }
        const int error = errno;
        if (error == ELOOP) refuse(name, " is a symbolic link, not a lock file");
        if (error == EISDIR) refuse(name, " is a folder, not a lock file");
        if (error != EACCES && error != EROFS)
            exceptions::raise_exception<cannot_create_file>(
                name + ": cannot open the lock file: " + std::strerror(error));
        if (kind == lock_kind::SHARED) {
            fd = open_lock(O_RDONLY);
            if (fd >= 0) break;
            if (errno == ELOOP) refuse(name, " is a symbolic link, not a lock file");
            return -1;
        }
        const std::string folder = name.find('/') == std::string::npos
                                       ? std::string(".")
                                       : name.substr(0, std::max<std::size_t>(name.rfind('/'), 1));
        const output::guarded_folders::reached folder_at = output::guarded_folders::reach(folder);
        if (folder_at.error == 0 &&
            ::faccessat(folder_at.folder, folder_at.rest.c_str(), W_OK, AT_EACCESS) == 0)
            refuse(name, " cannot be opened for writing" + exceptions::system_reason(error));
        return -1;
    }
    if (fd < 0)
        exceptions::raise_exception<cannot_create_file>(
            name + ": cannot open the lock file: " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        refuse(name,
               folder ? " is a folder, not a lock file" : " is a special file, not a lock file");
    }
    // Every user who may use the database may lock it, whatever the
    // creator's umask; only a file made here is changed so.
    if (made && (st.st_mode & 0666) != 0666) (void)::fchmod(fd, 0666);
    return fd;
}

// The key names the holder only while the lock is exclusive; a shared lock
// may be held by many.  Only a file that holds nothing or a key is written,
// and only when it has no other name that the write would reach.
void file_lock::write_key(bool key) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
    if (st.st_size > 0) {
        char start[key_start.size()];
        if (st.st_size > 512 ||
            ::pread(fd_, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start) ||
            std::string_view(start, sizeof start) != key_start)
            return;
    }
    if (::ftruncate(fd_, 0) != 0) return;  // the key only informs
    if (!key) return;
    const std::string text = this_process_key() + "\n";
    if (::pwrite(fd_, text.data(), text.size(), 0) < 0) return;
}

// The file may be written by any user of the database: only a line that a
// run writes there, a key, is passed on, with any byte that is not a
// printable character (a terminal's control sequence, say) shown by its
// code.
std::string file_lock::holder() const {
    char buffer[512];
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};  // being written
    const std::string_view line = text.substr(0, end);
    if (!is_key(line)) return {};
    return strings::printable_image(line);
}

void file_lock::lock_file(std::string_view lock_file_name, std::string_view failure_message, bool,
                          lock_kind kind) {
    if (lock_file_name.empty())
        exceptions::raise_exception<program_error>("the lock file has no name");
    if (lock_file_name != lock_file_name_) unlock_file();
    if (state_ == state::UNLOCKABLE) return;
    if (fd_ < 0) {
        const std::string name(lock_file_name);
        fd_ = open_lock_file(name, kind);
        if (fd_ < 0) {
            // Nothing to lock that this run could write: as on a file
            // system without locks.
            lock_file_name_ = name;
            state_ = state::UNLOCKABLE;
            unlockable_exclusive_ = kind == lock_kind::EXCLUSIVE;
            return;
        }
        lock_file_name_ = name;
    }
    if ((kind == lock_kind::EXCLUSIVE && state_ == state::EXCLUSIVE) ||
        (kind == lock_kind::SHARED && state_ == state::SHARED))
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait_limit();
    bool told = false;
    while (!try_lock(kind)) {
        if (!told) {
            told = true;
            if (on_wait) on_wait(holder());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The file stays open: a lock held before (shared) stays held.
            exceptions::raise_exception<lock_failure>(failure_message);
        }
        std::this_thread::sleep_for(retry_interval);
    }
    if (state_ == state::UNLOCKABLE) return;
    write_key(kind == lock_kind::EXCLUSIVE);
}

void file_lock::check_lock_file(std::string_view message) {
    if (state_ != state::NONE) return;
    exceptions::raise_exception<program_error>(
        std::string(message) + ": the lock " +
        (lock_file_name_.empty() ? std::string("of the database") : lock_file_name_) +
        " is not held");
}

void file_lock::unlock_file() {
    if (fd_ >= 0) {
        if (state_ == state::EXCLUSIVE) write_key(false);
        // Released outright, not only by the close: a process forked
        // meanwhile may share the open file (and with it the lock).
        if (state_ == state::EXCLUSIVE || state_ == state::SHARED) (void)set_lock(fd_, F_UNLCK);
        ::close(fd_);
    }
    fd_ = -1;
    state_ = state::NONE;
    unlockable_exclusive_ = false;
    lock_file_name_.clear();
}

void file_lock::share() {
    if (state_ != state::EXCLUSIVE) return;
    write_key(false);
    // Turning a lock of ours into a weaker one never conflicts, and the
    // range is never unlocked in between.
    (void)set_lock(fd_, F_RDLCK);
    state_ = state::SHARED;
}

void file_lock::shutdown_lock() { unlock_file(); }

std::chrono::milliseconds wait_limit() {
    return os_dep::seconds_from_environment("TRINDLE_LOCK_WAIT_SECONDS", default_wait);
}

std::string process_key(std::string_view pid, std::string_view host, timing::time start_time) {
    std::string key = "process id ";
    key += pid;
    key += " running on host ";
    key += host;
    key += "; start time = ";
    key += timing::image(start_time, timing::month_style::NUMERIC);
    return key;
}

std::string pid_string() { return state().pid; }
std::string this_process_key() { return state().key; }

void initialize() {
    auto& s = state();
    if (s.initialized) return;
    s.pid = image(static_cast<int>(::getpid()));
    s.key = process_key(s.pid, os_dep::get_host_name(), timing::startup_time());
    s.initialized = true;
}

void reset() { state() = identity(); }

}  // namespace utils::file_locking
