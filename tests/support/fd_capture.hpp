// Descriptors of the test process pointed elsewhere while in scope: to
// another descriptor, closed, or into a capture of what is written there.
// What the C library holds in its buffers is flushed at each switch and
// before each look, so it lands where it was written.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "support/descriptor_contents.hpp"

namespace test_capture {

// Points descriptor `fd` at what `target` refers to, or closes it when
// `target` is -1, until restore() or the end of the scope.
class fd_redirect {
public:
    fd_redirect(int fd, int target) : fd_(fd) {
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        if (target < 0) {
            ::close(fd_);
        } else {
            ::dup2(target, fd_);
        }
    }
    fd_redirect(const fd_redirect&) = delete;
    fd_redirect& operator=(const fd_redirect&) = delete;
    ~fd_redirect() { restore(); }

    void restore() {
        if (saved_ >= 0) {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    int fd_;
    int saved_ = -1;
};

// Captures what is written to a descriptor (1 or 2) while in scope.
class fd_capture {
public:
    explicit fd_capture(int fd) : file_(anonymous_file()), redirect_(fd, file_) {}
    fd_capture(const fd_capture&) = delete;
    fd_capture& operator=(const fd_capture&) = delete;
    ~fd_capture() {
        redirect_.restore();
        if (file_ >= 0) ::close(file_);
    }

    // Stops capturing and returns everything written so far.
    std::string text() {
        redirect_.restore();
        return so_far();
    }

    // Everything written so far; capturing goes on.
    std::string so_far() const {
        std::fflush(nullptr);
        return test_support::file_contents(file_);
    }

private:
    static int anonymous_file() {
        char name[] = "/tmp/fd_captureXXXXXX";
        const int fd = ::mkstemp(name);
        ::unlink(name);
        return fd;
    }

    int file_;
    fd_redirect redirect_;
};

}  // namespace test_capture
