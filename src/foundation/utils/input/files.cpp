/*
 * Implements input files directly over POSIX descriptors. A file owns one descriptor, which
 * opening replaces and closing or destruction releases; reads, seeks and queries work on whatever
 * `fd` holds. A read that comes back short sets end_of_file, and a successful open or seek clears
 * it. Failed opens, reads, seeks and time stamp queries become exceptions whose text starts with
 * the file name, with errno saved before that text is built.
 */
#include "utils/input/files.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

#include "utils/utils.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils::input::files {

namespace {

std::string with(std::string_view name, std::string_view what) {
    std::string text(name);
    text += what;
    return text;
}

}  // namespace

std::size_t basic_file::read(std::span<std::byte> data) {
    // Reads until `data` is full or the file ends, so that a read cut short
    // by a signal or a pipe is never taken for the end of the file.
    std::size_t count = 0;
    while (count < data.size()) {
        ssize_t n = ::read(fd, data.data() + count, data.size() - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A directory opens like a file and fails only here.
            const int error = errno;
            utils::exceptions::raise_exception<utils::constraint_error>(
                with(name(), ": cannot read") + utils::exceptions::system_reason(error));
        }
        if (n == 0) break;
        count += static_cast<std::size_t>(n);
    }
    // A read that ends exactly at the last byte leaves the flag alone: a 10-byte file read in
    // blocks of 5 gives 5, 5, then 0, and only the third read sets it.
    if (count < data.size()) end_of_file = true;
    return count;
}

// This is a virtual call to the byte overload, so a class that overrides that one serves both.
std::size_t basic_file::read(std::span<char> data) { return read(std::as_writable_bytes(data)); }

file::file(std::string_view name) { open(*this, name); }

file::~file() {
    if (fd != -1) {
        ::close(fd);
        fd = -1;
    }
}

std::string file::name() const {
    if (!file_name.empty()) return file_name;
    return "<unknown input file name>";
}

std::int32_t file::length() const {
    struct stat st {};
    // 0x7FFFFFFF is the largest std::int32_t, so the cast below loses nothing. A closed file or a
    // failed fstat raises the same exception as an oversized one.
    if (fd == -1 || ::fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > 0x7FFFFFFF)
        utils::exceptions::raise_exception<utils::file_too_big>(with(name(), ": file too big"));
    return static_cast<std::int32_t>(st.st_size);
}

utils::files::timestamp file::get_timestamp() const {
    struct stat st {};
    if (fd == -1 || ::fstat(fd, &st) != 0) {
        // With no descriptor fstat is never called and errno would be stale, so EBADF supplies the
        // reason.
        const int error = fd == -1 ? EBADF : errno;
        utils::exceptions::raise_exception<utils::failed>(with(name(), ": cannot get time stamp") +
                                                          utils::exceptions::system_reason(error));
    }
    return static_cast<utils::files::timestamp>(st.st_mtime);
}

void file::move_index(std::int64_t by) {
    if (::lseek(fd, static_cast<off_t>(by), SEEK_CUR) == static_cast<off_t>(-1)) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::failed>(with(name(), ": cannot seek") +
                                                          utils::exceptions::system_reason(error));
    }
    end_of_file = false;
}

void open(file& f, std::string_view name) {
    std::string path(name);
    // A file in a guarded folder is read from the folder's handle.
    const int fd = utils::output::guarded_folders::open_reached(path, O_RDONLY);
    if (fd == -1) {
        // A missing file needs no more words; any other refusal says why.
        const int error = errno;
        std::string text = with(name, ": file not found");
        if (error != ENOENT) text += utils::exceptions::system_reason(error);
        utils::exceptions::raise_exception<utils::file_not_found>(text);
    }
    // The old descriptor goes only after the new one is open, so a failed open leaves `f` as it
    // was.
    if (f.fd != -1) ::close(f.fd);
    f.fd = fd;
    f.end_of_file = false;
    f.file_name = std::move(path);
}

void open(file& f, int /*mode*/, std::string_view name) { open(f, name); }

void read_full(basic_file& f, std::span<char> data) {
    utils::assert_that(f.read(data) == data.size());
}

void read_full(basic_file& f, std::span<std::byte> data) {
    utils::assert_that(f.read(data) == data.size());
}

void set_index(file& f, std::int64_t to) {
    // Positions count from 1 and offsets from 0: `to` = 5 seeks to offset 4, while `to` = 0 gives
    // -1, which lseek refuses.
    if (::lseek(f.fd, static_cast<off_t>(to - 1), SEEK_SET) == static_cast<off_t>(-1)) {
        const int error = errno;
        utils::exceptions::raise_exception<utils::failed>(with(f.name(), ": cannot seek") +
                                                          utils::exceptions::system_reason(error));
    }
    f.end_of_file = false;
}

void close(basic_file& f) {
    if (f.fd != -1) {
        ::close(f.fd);
        // Without the reset, a second close or the destructor could close a descriptor number the
        // system has since given to another file.
        f.fd = -1;
    }
}

}  // namespace utils::input::files
