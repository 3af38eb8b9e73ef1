/*
 * Captures descriptors 1 and 2 and checks that each standard stream writes to its own one, and
 * that the bit bucket writes to neither.
 */
#include "std_output/impure.hpp"
#include "utils/output/files/stand.hpp"
#include "utils/output/streams/stand.hpp"

#include <gtest/gtest.h>

#include "support/fd_capture.hpp"

namespace {

namespace stand = utils::output::streams::stand;
using test_capture::fd_capture;

TEST(StandardStreams, WriteToTheirHandlesAtOnce) {
    fd_capture out(1);
    fd_capture err(2);
    stand::put_line("out line");
    stand::put('x');
    stand::new_line();
    stand::put_err("err ");
    stand::put_line_err("line");
    stand::flush();
    stand::flush_err();
    utils::output::streams::put(stand::bit_bucket(), "swallowed");
    EXPECT_EQ(out.text(), "out line\nx\n");
    EXPECT_EQ(err.text(), "err line\n");
    EXPECT_EQ(utils::output::files::stand::std_out().name(), "<standard output>");
    EXPECT_EQ(utils::output::files::stand::std_err().name(), "<standard error>");
}

TEST(StandardStreams, AClosedStandardOutputRaisesTheConsoleWritersFailure) {
    const test_capture::fd_redirect closed(1, -1);
    // The failure has to come out of put itself: no flush follows that could report it later.
    EXPECT_THROW(stand::put('x'), std_output::impure::standard_output_error);
}

}  // namespace
