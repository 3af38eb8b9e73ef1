// Local stand-in for the root module's assertion until that lands: writes
// the message (or "Assertion failed.") as one line on standard output and
// raises PROGRAM_ERROR with it.
#pragma once

#include "utils/exceptions.hpp"

#include <string>
#include <string_view>
#include <unistd.h>

namespace utils::local {

[[noreturn]] inline void assertion_failed(std::string_view message) {
    std::string text(message.empty() ? std::string_view("Assertion failed.") : message);
    std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(1, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    utils::exceptions::raise_exception<utils::program_error>(text);
}

}  // namespace utils::local

#define local_assert(condition)                                   \
    do {                                                          \
        if (!(condition)) ::utils::local::assertion_failed("");   \
    } while (false)
