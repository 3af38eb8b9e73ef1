// The references of whole reports that trindle (and its child, the
// annotation report) wrote: every link and every page handed to the
// report's script leads to a page the runs wrote, and every line a view
// shows is a row of its file's listing (support/report_links.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bundled_example.hpp"
#include "support/program_process.hpp"
#include "support/report_links.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

// The bundled example's report as the README's first command writes it:
// three runs over a history database, with the annotation report.  The
// precondition checks of three files call a file that no message file
// reports (it has no pages); three files have messages on lines past the
// end of their text.
TEST(WholeReportLinks, TheBundledExampleLeadsOnlyToPagesItWrote) {
    test_support::scratch_directory dir("example_links");
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        dir.path(), dir.path() / "db", {{"Minimize_Screen_Output", "TRUE"}});
    for (const fs::path& run : runs) {
        const test_support::process_result p =
            test_support::run_program(trindle_program, {run.string()}, dir.path().string());
        ASSERT_EQ(p.status, 0) << run << "\n" << p.err;
    }
    const fs::path html = runs.back() / "html";
    ASSERT_TRUE(fs::exists(html / "annotations-overview.html"));
    EXPECT_EQ(
        test_support::report_links::describe(test_support::report_links::broken_references(html)),
        "");
    // A callee without pages is named without a link.
    const std::string messages = test_support::scratch_directory::read_file(
        (html / "com.acme/Widget0.java-msgs.html").string());
    EXPECT_NE(messages.find("<TD>precondition failure</TD>"), std::string::npos);
    EXPECT_EQ(messages.find("Helper.java"), std::string::npos);
}

}  // namespace
