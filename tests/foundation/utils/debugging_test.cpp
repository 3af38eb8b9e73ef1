/*
 * Captures what the traceback printers write to file descriptor 1 and checks its shape, not the
 * particular addresses, which can differ between builds.
 */
#include "utils/debugging.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fd_capture.hpp"
#include "utils/exceptions.hpp"

namespace {

TEST(Debugging, TracebackIsOneLine) {
    test_capture::fd_capture out(1);
    utils::debugging::put_call_traceback();
    const std::string text = out.text();
    // A backward search limited to position 0 is a starts-with test.
    EXPECT_EQ(text.rfind("Traceback: ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "<<<\n");
    // The first newline is also the last character, so there is exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(Debugging, TracebackOfAnOccurrenceAndAddresses) {
    test_capture::fd_capture out(1);
    utils::debugging::put_call_traceback(utils::program_error(" broken"));
    utils::debugging::put_call_traceback_addresses();
    const std::string text = out.text();
    EXPECT_EQ(text.rfind("PROGRAM_ERROR: broken\n", 0), 0u) << text;
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(text.find("0x"), std::string::npos);
}

}  // namespace
