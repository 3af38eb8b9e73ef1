#include "utils/output/files.hpp"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (must_not_exist ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd == -1) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::cannot_create_file>(errno_message(name, error));
    }
    drop(f.fd);
    f.fd = fd;
    f.file_name = std::move(path);
    struct stat st {};
    f.created_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    f.created_device_ = static_cast<unsigned long long>(st.st_dev);
    f.created_inode_ = static_cast<unsigned long long>(st.st_ino);
    f.exceptions_at_creation_ = std::uncaught_exceptions();
}

void append(file& f, std::string_view name) {
    std::string path(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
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
