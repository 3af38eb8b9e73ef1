// What an open descriptor holds, read whole: a file from its first byte, or
// a pipe until its writers have closed it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

namespace test_support {

// Everything in the file open on `fd`, from its first byte, whatever the
// descriptor's offset; the offset is left where it was.
inline std::string file_contents(int fd) {
    std::string result;
    char buffer[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        result.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return result;
}

// Everything read from `fd` until its end: for a pipe, until every writer
// has closed it.
inline std::string read_to_end(int fd) {
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(n));
    return result;
}

}  // namespace test_support
