/*
 * Exercises text output on two levels. In the scripted tests, scripted_write replaces the system
 * call: it takes its results from plan and records what was requested and what was delivered, so
 * interruptions, short writes and failures happen on demand. SetUp must clear these shared
 * variables before each scenario, and TearDown brings the default write function back. The other
 * tests redirect descriptors 1 and 2 and look at the captured text or the raised exception.
 */
#include "std_output/impure.hpp"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/fd_capture.hpp"

namespace impure = std_output::impure;

namespace {

// A scripted write: each call takes the next planned result (a count, or -1
// with an errno); the bytes "written" are recorded.
struct planned {
    ssize_t result;
    int error;
};
std::vector<planned> plan;
// Keeps counting past the end of plan. From there on scripted_write accepts each request in full,
// so a plan lists just the disturbances.
size_t step;
std::string written;
std::vector<size_t> requested;

ssize_t scripted_write(int, const void* data, size_t size) {
    requested.push_back(size);
    planned p = step < plan.size() ? plan[step] : planned{static_cast<ssize_t>(size), 0};
    ++step;
    if (p.result < 0) {
        errno = p.error;
        return -1;
    }
    // A planned count is capped at the request, so bytes beyond the caller's buffer are not read:
    // a planned 4 against a request for 3 records 3.
    const size_t n = std::min(size, static_cast<size_t>(p.result));
    written.append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
}

class ImpureScripted : public ::testing::Test {
protected:
    void SetUp() override {
        plan.clear();
        step = 0;
        written.clear();
        requested.clear();
        impure::set_write_function_for_tests(&scripted_write);
    }
    void TearDown() override { impure::reset_write_function(); }
};

}  // namespace

TEST_F(ImpureScripted, InterruptedAndPartialWritesDeliverTheTextOnce) {
    struct row {
        std::vector<planned> plan;
        std::vector<size_t> requests;
    };
    const row rows[] = {
        {{}, {10}},                                      // one write does it
        {{{-1, EINTR}, {-1, EINTR}}, {10, 10, 10}},      // interrupted twice, whole text again
        {{{3, 0}}, {10, 7}},                             // 3 of 10, then characters 4..10
        {{{3, 0}, {-1, EINTR}, {4, 0}}, {10, 7, 7, 3}},  // partial, interrupted, partial
    };
    for (const auto& r : rows) {
        // The framework runs SetUp once per test, not per row. Without this call the text and
        // request sizes of the previous row would still be there.
        SetUp();
        plan = r.plan;
        impure::put_string("0123456789");
        EXPECT_EQ(written, "0123456789");
        EXPECT_EQ(requested, r.requests);
    }
}

TEST_F(ImpureScripted, FailedOrEmptyWriteRaisesAndKeepsWhatWasWritten) {
    const struct {
        planned failure;
        const char* reason;
    } cases[] = {
        {{-1, EBADF}, "Bad file descriptor"},
        {{-1, EPIPE}, "Broken pipe"},
        {{0, 0}, "Input/output error"},
    };
    for (const auto& c : cases) {
        SetUp();
        // Four characters go out before the failure, so "0123" must remain recorded. A count of 0
        // sets no errno, yet it has to end in an error and not in an endless retry.
        plan = {{4, 0}, c.failure};
        try {
            impure::put_string_err("0123456789");
            FAIL() << "no failure raised";
        } catch (const impure::standard_output_error& e) {
            EXPECT_STREQ(e.name(), "STD_OUTPUT.IMPURE.STANDARD_OUTPUT_ERROR");
            EXPECT_EQ(e.message(), std::string(" <standard error>: cannot write: ") + c.reason);
        }
        EXPECT_EQ(written, "0123");
    }
}

TEST(Impure, EachOperationWritesItsTextToItsHandle) {
    test_capture::fd_capture out(1);
    test_capture::fd_capture err(2);
    impure::put_string("a");
    impure::put_line("");
    impure::put_char('b');
    impure::new_line();
    impure::put_line("line");
    impure::flush();
    impure::put_string_err("x");
    impure::put_line_err("y");
    impure::put_char_err('z');
    impure::new_line_err();
    impure::flush_err();
    EXPECT_EQ(err.text(), "xy\nz\n");
    EXPECT_EQ(out.text(), "a\nb\nline\n");
}

TEST(Impure, ClosedStandardOutputRaises) {
    const test_capture::fd_redirect closed(1, -1);
    EXPECT_THROW(impure::put_string("text"), impure::standard_output_error);
}

TEST(Impure, ClosedPipeRaisesWhenBrokenPipeSignalIsIgnored) {
    // The default action of SIGPIPE ends the process. When it is ignored, the write returns -1
    // with EPIPE, which can be turned into an exception.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    {
        // The inner block destroys the redirect before the previous signal handling is put back.
        const test_capture::fd_redirect into_pipe(1, fds[1]);
        ::close(fds[1]);
        EXPECT_THROW(impure::put_line("nobody reads this"), impure::standard_output_error);
    }
    std::signal(SIGPIPE, previous);
}

TEST(Impure, RaisedFailuresCarryTheMessageBehindOneBlank) {
    try {
        impure::raise_program_error("broken");
        FAIL();
    } catch (const utils::program_error& e) {
        EXPECT_STREQ(e.name(), "PROGRAM_ERROR");
        EXPECT_EQ(e.message(), " broken");
    }
    try {
        impure::raise_test_error("probe");
        FAIL();
    } catch (const impure::test_error& e) {
        EXPECT_STREQ(e.name(), "STD_OUTPUT.IMPURE.TEST_ERROR");
        EXPECT_EQ(e.message(), " probe");
    }
}
