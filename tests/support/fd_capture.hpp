// Captures what is written to a descriptor (1 or 2) while in scope.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace test_capture {

class fd_capture {
public:
    explicit fd_capture(int fd) : fd_(fd) {
        char name[] = "/tmp/fd_captureXXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(fd_);
        ::dup2(file_, fd_);
    }
    fd_capture(const fd_capture&) = delete;
    fd_capture& operator=(const fd_capture&) = delete;
    ~fd_capture() { restore(); if (file_ >= 0) ::close(file_); }

    // Stops capturing and returns everything written so far.
    std::string text() {
        restore();
        return so_far();
    }

    // Everything written so far; capturing goes on.
    std::string so_far() const {
        std::string result;
        char buffer[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = ::pread(file_, buffer, sizeof buffer, at)) > 0) {
            result.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return result;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int fd_;
    int file_ = -1;
    int saved_ = -1;
};

}  // namespace test_capture
