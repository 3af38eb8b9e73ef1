/*
 * Checks what the standard and debug streams really write, by pointing descriptors 1 and 2 at
 * temporary files and comparing the bytes found there. A captured object redirects from its
 * construction until text() or its destructor puts the descriptor back, so output has to reach the
 * descriptor before text() is called. The debug stream keeps its indentation between calls, so its
 * test resets it at both ends.
 */
#include "std_output/impure.hpp"
#include "utils/output/files/stand.hpp"
#include "utils/output/streams/debug.hpp"
#include "utils/output/streams/stand.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

namespace stand = utils::output::streams::stand;
namespace debug = utils::output::streams::debug;

// Sends descriptor `fd` to a temporary file for the object's lifetime and
// gives back what was written there.
class captured {
public:
    explicit captured(int fd) : fd(fd) {
        // A writable array, because mkstemp replaces the X characters with the name it chose; path
        // is copied only after that.
        char pattern[] = "/tmp/captured_XXXXXX";
        file = ::mkstemp(pattern);
        path = pattern;
        saved = ::dup(fd);
        ::dup2(file, fd);
    }
    ~captured() { restore(); }
    // Ends the capture before reading. The file offset is shared with the redirected descriptor
    // and stands after the last write, hence the seek to the start.
    std::string text() {
        restore();
        std::string out;
        char buf[256];
        ::lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(file, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

private:
    // Runs once: saved becomes -1, so the destructor does nothing after text(). The file loses its
    // name here but stays readable through the open descriptor.
    void restore() {
        if (saved == -1) return;
        ::dup2(saved, fd);
        ::close(saved);
        saved = -1;
        ::unlink(path.c_str());
    }
    int fd;
    int file = -1;
    int saved = -1;
    std::string path;
};

TEST(StandardStreams, WriteToTheirHandlesAtOnce) {
    captured out(1);
    captured err(2);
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
    // A duplicate keeps the real output reachable while descriptor 1 is closed, so it can be put
    // back for later tests.
    int saved = ::dup(1);
    ::close(1);
    EXPECT_THROW(stand::put('x'), std_output::impure::standard_output_error);
    ::dup2(saved, 1);
    ::close(saved);
}

TEST(DebugStream, IndentsTracesAndHonoursDoIt) {
    debug::reset();
    captured out(1);
    debug::dbg_ind("begin");
    debug::dbg_line("inside");
    debug::dbg(false, "skipped");
    debug::dbg_line(false);
    // dbg_ind prints first and indents afterwards: "deeper" appears at column 2, then the indent
    // becomes 2 + 4 = 6 for "cd". dbg_outd goes back first, so "back" is at 6 - 4 = 2 and "end" at
    // 0.
    debug::dbg_ind(true, "deeper", 4);
    debug::dbg('c');
    debug::dbg(true, std::string_view("d"));
    debug::dbg_line();
    debug::dbg_outd("back", 4);
    debug::dbg_outd(true, "end");
    EXPECT_EQ(out.text(), "begin\n  inside\n  deeper\n      cd\n  back\nend\n");
    debug::reset();
}

}  // namespace
