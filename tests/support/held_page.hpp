// Holds a running program at one of the files it writes: a named pipe at
// the file's place, read by the test, which takes nothing until it
// releases the program and leaves the pipe room for 4 KiB only, so that a
// program that writes more than that there waits until it is released.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace test_support {

class held_page {
public:
    explicit held_page(const std::filesystem::path& place) {
        std::filesystem::remove(place);
        if (::mkfifo(place.c_str(), 0666) != 0 || ::chmod(place.c_str(), 0666) != 0)
            throw std::runtime_error("cannot make a pipe at " + place.string());
        fd_ = ::open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the pipe at " + place.string());
        (void)::fcntl(fd_, F_SETPIPE_SZ, 4096);
    }
    held_page(const held_page&) = delete;
    held_page& operator=(const held_page&) = delete;
    ~held_page() {
        release();
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }

    // Waits, for at most `limit`, until the program has written into the
    // pipe; whether it did.
    bool reached(std::chrono::milliseconds limit) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN) != 0;
    }

    // Takes what the program writes there, from a thread of its own, until
    // it closes the pipe: the program goes on.
    void release() {
        if (released_) return;
        released_ = true;
        reader_ = std::thread([fd = fd_] {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }

private:
    int fd_ = -1;
    bool released_ = false;
    std::thread reader_;
};

}  // namespace test_support
