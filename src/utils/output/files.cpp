/*
 * Writes files through raw descriptors, where -1 marks a file that is not open. create and append
 * attach a descriptor to a file object, write sends data through it, and close or the destructor
 * releases it. Failures raise exceptions that carry the file's name.
 */
#include "utils/output/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils::output::files {

namespace {

std::string errno_message(std::string_view name, int error) {
    std::string text(name);
    text += ":Errno ";
    text += std::to_string(error);
    return text;
}

std::string with(std::string_view name, std::string_view what) {
    std::string text(name);
    text += what;
    return text;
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

file::~file() { drop(fd); }

// Prefers the path last opened, then the name given at construction. close leaves file_name set,
// so later messages can still name the file.
std::string file::name() const {
    if (!file_name.empty()) return file_name;
    if (!given_name.empty()) return given_name;
    return "<unknown output file name>";
}

utils::files::timestamp file::get_timestamp() const {
    struct stat st {};
    if (fd == -1 || ::fstat(fd, &st) != 0)
        utils::exceptions::raise_exception<utils::failed>(with(name(), ": cannot get time stamp"));
    return static_cast<utils::files::timestamp>(st.st_mtime);
}

// The new file is opened before the old descriptor is dropped, so a failed open leaves f as it
// was. With must_not_exist an existing file raises instead of being truncated.
void create(file& f, std::string_view name, bool must_not_exist) {
    std::string path(name);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (must_not_exist ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd == -1) utils::exceptions::raise_exception<utils::cannot_create_file>(errno_message(name, errno));
    drop(f.fd);
    f.fd = fd;
    f.file_name = std::move(path);
}

void append(file& f, std::string_view name) {
    std::string path(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd == -1) utils::exceptions::raise_exception<utils::cannot_create_file>(with(name, ": cannot append"));
    drop(f.fd);
    f.fd = fd;
    f.file_name = std::move(path);
}

// The system may accept only part of the data: if 4 of 10 bytes are taken, the loop continues with
// the remaining 6. An interrupted call is repeated.
void write(basic_file& f, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(f.fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            utils::exceptions::raise_exception<utils::program_error>(with(f.name(), ": cannot write"));
        }
        if (n == 0) utils::exceptions::raise_exception<utils::program_error>(with(f.name(), ": cannot write"));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void close(file& f) {
    if (f.fd == -1) return;
    // Cleared before closing, so even when an error is raised the destructor does not close the
    // same number again.
    int fd = f.fd;
    f.fd = -1;
    // The descriptor is gone whatever close reports; it is never retried.
    if (::close(fd) != 0 && errno != EINTR)
        utils::exceptions::raise_exception<utils::program_error>(with(f.name(), ": cannot close"));
}

utils::files::timestamp get_timestamp(const file& f) { return f.get_timestamp(); }

}  // namespace utils::output::files
