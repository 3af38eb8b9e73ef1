/*
 * Runs one script of debug calls against captured standard output and compares the whole text; the
 * indentation is shared state, hence the reset at both ends.
 */
#include "utils/output/streams/debug.hpp"

#include <gtest/gtest.h>

#include "support/fd_capture.hpp"

namespace {

namespace debug = utils::output::streams::debug;
using test_capture::fd_capture;

TEST(DebugStream, IndentsTracesAndHonoursDoIt) {
    debug::reset();
    fd_capture out(1);
    debug::dbg_ind("begin");
    debug::dbg_line("inside");
    debug::dbg(false, "skipped");
    debug::dbg_line(false);
    debug::dbg_ind(true, "deeper", 4);
    debug::dbg('c');
    debug::dbg(true, std::string_view("d"));
    debug::dbg_line();
    // dbg_ind indents after its own line, dbg_outd before it: 6 blanks minus 4 puts "back" behind
    // 2.
    debug::dbg_outd("back", 4);
    debug::dbg_outd(true, "end");
    EXPECT_EQ(out.text(), "begin\n  inside\n  deeper\n      cd\n  back\nend\n");
    debug::reset();
}

}  // namespace
