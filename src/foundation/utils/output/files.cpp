#include "utils/output/files.hpp"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "utils/os_dep.hpp"
#include "utils/output/guarded_folders.hpp"

namespace utils::output::files {

namespace {

using utils::exceptions::system_reason;

std::string with(std::string_view name, std::string_view what) {
    std::string text(name);
    text += what;
    return text;
}

// The failure of a write or close: the file is discarded, then the failure
// raised with the reason the system gave.
[[noreturn]] void raise_unfinished(basic_file& f, std::string_view what, int error) {
    f.discard();
    // The message behind one blank, as every named failure has it.
    std::string text(1, ' ');
    text += f.name();
    text += what;
    text += system_reason(error);
    throw write_failure(std::move(text), error);
}

// Closes a descriptor that is being replaced or dropped; errors are ignored.
void drop(int& fd) {
    if (fd != -1) {
        ::close(fd);
        fd = -1;
    }
}

// What is at a name is looked at and dealt with a few times over at most:
// another process may put a file there or take it away in between.
constexpr int place_attempts = 8;
constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

using guarded_folders::place;

// Opens what is at the name as it is, never through a link and never
// waiting for a reader or a device.  -1 with errno set on failure, EAGAIN
// when what was opened is a regular file and `regular` is false or the
// reverse (another file was put there meanwhile).
int open_as_it_is(const place& p, int flags, bool regular) {
    const int fd =
        ::openat(p.folder(), p.leaf(), flags | O_NOFOLLOW | O_CLOEXEC | (regular ? 0 : O_NONBLOCK));
    if (fd == -1) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) != regular) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// A regular file that this user may not remove (its folder is not
// writable for them) is rewritten in place, as an earlier run's file
// always was, as long as it has no other name that the write would reach.
// -1 with errno EACCES otherwise.
int rewrite_in_place(const place& p) {
    const int fd = open_as_it_is(p, O_WRONLY, true);
    if (fd == -1) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Waits until a descriptor opened without waiting (a pipe or a device)
// takes more, while the file's waits stay within the limit in all; false
// when it does not take more by then.
bool writable_again(basic_file& f) {
    using clock = std::chrono::steady_clock;
    const clock::duration limit = write_wait_limit();
    for (;;) {
        if (f.waited >= limit) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - f.waited).count();
        pollfd p{f.fd, POLLOUT, 0};
        const clock::time_point start = clock::now();
        const int n =
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000)));
        f.waited += clock::now() - start;
        if (n > 0) return (p.revents & POLLOUT) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

opened_file open_at(const place& p, const std::string& path, opening how) {
    if (how == opening::NEW_ONLY) {
        const int fd = ::openat(p.folder(), p.leaf(), new_file_flags, 0666);
        return {fd, fd != -1};
    }
    for (int attempt = 1; attempt <= place_attempts; ++attempt) {
        struct stat st {};
        if (::fstatat(p.folder(), p.leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return {};
            const int fd = ::openat(p.folder(), p.leaf(), new_file_flags, 0666);
            if (fd != -1) return {fd, true};
            if (errno == EEXIST) continue;  // made meanwhile
            return {};
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return {};
        }
        // A regular file is appended to only while it has no other name
        // that the write would reach.
        const bool regular = S_ISREG(st.st_mode);
        if (!S_ISLNK(st.st_mode) && (!regular || (how == opening::APPEND && st.st_nlink == 1))) {
            const int fd =
                open_as_it_is(p, O_WRONLY | (how == opening::APPEND ? O_APPEND : 0), regular);
            if (fd != -1) return {fd, false};
            if (errno == ENXIO && S_ISFIFO(st.st_mode))
                utils::exceptions::raise_exception<utils::cannot_create_file>(
                    with(path, " is a named pipe that nothing reads; nothing is written to it"));
            if (errno == ELOOP || errno == ENOENT || errno == EAGAIN) continue;  // replaced
            return {};
        }
        // A link, or the regular file of an earlier run: removed, so that a
        // new file is made rather than one rewritten in place.
        if (::unlinkat(p.folder(), p.leaf(), 0) == 0) {
            p.gone();
            continue;
        }
        if (errno == ENOENT) continue;
        if (S_ISREG(st.st_mode) && (errno == EACCES || errno == EPERM)) {
            const int fd = rewrite_in_place(p);
            return {fd, fd != -1};
        }
        return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace

std::string errno_message(std::string_view name, int error) {
    std::string text(name);
    text += ":Errno ";
    text += std::to_string(error);
    text += system_reason(error);
    return text;
}

opened_file open_for_writing(std::string_view name, opening how) {
    const std::string path(name);
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return {};
    }
    opened_file opened;
    guarded_folders::at_place(path, [&](const place& p) {
        opened = open_at(p, path, how);
        // The file made shows that its folder is the one the run wrote
        // into.
        struct stat st {};
        if (opened.made && ::fstat(opened.fd, &st) == 0) p.made(st);
        return opened.fd;
    });
    return opened;
}

file::file(std::string_view name) : given_name(name) { create(*this, name); }

file::~file() {
    if (fd != -1 && std::uncaught_exceptions() > exceptions_at_creation_) discard();
    drop(fd);
}

void file::discard() noexcept {
    if (!created_) return;
    created_ = false;
    if (!remove_when_unfinished) return;
    // Only the file made by `create`: not one that has replaced it since.
    guarded_folders::remove_if_same(file_name, created_device_, created_inode_);
}

std::string file::name() const {
    if (!file_name.empty()) return file_name;
    if (!given_name.empty()) return given_name;
    return "<unknown output file name>";
}

utils::files::timestamp file::get_timestamp() const {
    struct stat st {};
    if (fd == -1 || ::fstat(fd, &st) != 0) {
        const int error = fd == -1 ? EBADF : errno;
        utils::exceptions::raise_exception<utils::failed>(with(name(), ": cannot get time stamp") +
                                                          system_reason(error));
    }
    return static_cast<utils::files::timestamp>(st.st_mtime);
}

void create(file& f, std::string_view name, opening how) {
    std::string path(name);
    // A created file starts empty: appending is append's.
    const opened_file opened =
        open_for_writing(path, how == opening::NEW_ONLY ? opening::NEW_ONLY : opening::REPLACE);
    if (opened.fd == -1) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::cannot_create_file>(errno_message(name, error));
    }
    const int fd = opened.fd;
    drop(f.fd);
    f.fd = fd;
    f.waited = {};
    f.file_name = std::move(path);
    struct stat st {};
    f.created_ = opened.made && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    f.created_device_ = static_cast<unsigned long long>(st.st_dev);
    f.created_inode_ = static_cast<unsigned long long>(st.st_ino);
    f.exceptions_at_creation_ = std::uncaught_exceptions();
}

void append(file& f, std::string_view name) {
    std::string path(name);
    const int fd = open_for_writing(path, opening::APPEND).fd;
    if (fd == -1) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::cannot_create_file>(
            with(name, ": cannot append") + system_reason(error));
    }
    drop(f.fd);
    f.fd = fd;
    f.waited = {};
    f.file_name = std::move(path);
    f.created_ = false;
}

void write(basic_file& f, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(f.fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A pipe or device opened without waiting that is full for now.
            if (errno == EAGAIN && writable_again(f)) continue;
            raise_unfinished(f, ": cannot write", errno);
        }
        // No progress and no error: the device takes nothing more.
        if (n == 0) raise_unfinished(f, ": cannot write", ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void close(file& f) {
    if (f.fd == -1) return;
    int fd = f.fd;
    f.fd = -1;
    // The descriptor is gone whatever close reports; it is never retried.
    if (::close(fd) != 0 && errno != EINTR) raise_unfinished(f, ": cannot close", errno);
}

utils::files::timestamp get_timestamp(const file& f) { return f.get_timestamp(); }

std::chrono::milliseconds write_wait_limit() {
    return os_dep::seconds_from_environment("TRINDLE_WRITE_WAIT_SECONDS",
                                            std::chrono::milliseconds(30'000));
}

}  // namespace utils::output::files