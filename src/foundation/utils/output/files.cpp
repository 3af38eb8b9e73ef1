#include "utils/output/files.hpp"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace utils::output::files {

namespace {

using utils::exceptions::system_reason;

std::string errno_message(std::string_view name, int error) {
    std::string text(name);
    text += ":Errno ";
    text += std::to_string(error);
    text += system_reason(error);
    return text;
}

std::string with(std::string_view name, std::string_view what) {
    std::string text(name);
    text += what;
    return text;
}

// The failure of a write or close: the file is discarded, then the failure
// raised with the reason the system gave.
[[noreturn]] void raise_unfinished(basic_file& f, std::string_view what, int error) {
    f.discard();
    utils::exceptions::raise_exception<utils::program_error>(with(f.name(), what) +
                                                             system_reason(error));
}

// Closes a descriptor that is being replaced or dropped; errors are ignored.
void drop(int& fd) {
    if (fd != -1) {
        ::close(fd);
        fd = -1;
    }
}

// ------------------------------------------------------- written places

std::vector<std::string>& guarded_folders() {
    static auto& folders = *new std::vector<std::string>();
    return folders;
}

[[noreturn]] void refuse_place(std::string_view name, std::string_view why) {
    utils::exceptions::raise_exception<utils::cannot_create_file>(with(name, why));
}

// What is at a name is looked at and dealt with a few times over at most:
// another process may put a file there or take it away in between.
constexpr int place_attempts = 8;
constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Opens what is at the name as it is, never through a link.  -1 with errno
// set on failure, EAGAIN when what was opened is a regular file and
// `regular` is false or the reverse (another file was put there meanwhile).
int open_as_it_is(const std::string& path, int flags, bool regular) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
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
int rewrite_in_place(const std::string& path) {
    const int fd = open_as_it_is(path, O_WRONLY, true);
    if (fd == -1) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

void guard_folder(std::string_view folder) {
    std::string f(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f.empty()) return;
    auto& folders = guarded_folders();
    for (const std::string& g : folders)
        if (g == f) return;
    folders.push_back(std::move(f));
}

void reset_guarded_folders() { guarded_folders().clear(); }

void check_way(std::string_view name, bool with_last) {
    for (const std::string& folder : guarded_folders()) {
        const std::size_t length = folder == "/" ? 0 : folder.size();
        if (!(name.size() > length && name.starts_with(folder.substr(0, length)) &&
              name[length] == '/'))
            continue;
        std::size_t at = length;
        // Each part after the guarded folder, up to the last one (or to
        // the one before it).
        std::size_t end = name.size();
        if (!with_last) {
            end = name.rfind('/');
            if (end == std::string_view::npos || end < at) continue;
        }
        while (at < end) {
            while (at < end && name[at] == '/') ++at;
            if (at >= end) break;
            std::size_t next = name.find('/', at);
            if (next == std::string_view::npos || next > end) next = end;
            const std::string way(name.substr(0, next));
            struct stat st {};
            if (::lstat(way.c_str(), &st) != 0) break;  // missing: nothing below it exists
            if (S_ISLNK(st.st_mode))
                refuse_place(way, " is a symbolic link; nothing is written through it");
            at = next;
        }
    }
}

opened_file open_for_writing(std::string_view name, opening how) {
    const std::string path(name);
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return {};
    }
    check_way(path, false);
    if (how == opening::NEW_ONLY) {
        const int fd = ::open(path.c_str(), new_file_flags, 0666);
        return {fd, fd != -1};
    }
    for (int attempt = 1; attempt <= place_attempts; ++attempt) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return {};
            const int fd = ::open(path.c_str(), new_file_flags, 0666);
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
                open_as_it_is(path, O_WRONLY | (how == opening::APPEND ? O_APPEND : 0), regular);
            if (fd != -1) return {fd, false};
            if (errno == ELOOP || errno == ENOENT || errno == EAGAIN) continue;  // replaced
            return {};
        }
        // A link, or the regular file of an earlier run: removed, so that a
        // new file is made rather than one rewritten in place.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) continue;
        if (S_ISREG(st.st_mode) && (errno == EACCES || errno == EPERM)) {
            const int fd = rewrite_in_place(path);
            return {fd, fd != -1};
        }
        return {};
    }
    errno = EEXIST;
    return {};
}

file::file(std::string_view name) : given_name(name) { create(*this, name, false); }

file::~file() {
    if (fd != -1 && std::uncaught_exceptions() > exceptions_at_creation_) discard();
    drop(fd);
}

void file::discard() noexcept {
    if (!created_) return;
    created_ = false;
    if (!remove_when_unfinished) return;
    // Only the file made by `create`: not one that has replaced it since.
    struct stat st {};
    if (::lstat(file_name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_dev) == created_device_ &&
        static_cast<unsigned long long>(st.st_ino) == created_inode_)
        ::unlink(file_name.c_str());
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

void create(file& f, std::string_view name, bool must_not_exist) {
    std::string path(name);
    const opened_file opened =
        open_for_writing(path, must_not_exist ? opening::NEW_ONLY : opening::REPLACE);
    if (opened.fd == -1) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::cannot_create_file>(errno_message(name, error));
    }
    const int fd = opened.fd;
    drop(f.fd);
    f.fd = fd;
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

}  // namespace utils::output::files
