// Both programs run as processes on the command lines that end a run before
// any message is read: the usage line for a wrong count of plain arguments,
// the revision for -version, the failure for a message directory without
// message files and for an unknown option.  The programs share this part of
// their start-up, so each row holds for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/program_process.hpp"
#include "support/scratch_directory.hpp"
#include "versions/versions.hpp"

namespace {

struct program_case {
    const char* name;
    const char* usage_line;
};

// Shown by its name in test lists and failures.
void PrintTo(const program_case& p, std::ostream* os) { *os << p.name; }

class UsageAndVersion : public ::testing::TestWithParam<program_case> {};

TEST_P(UsageAndVersion, CommandLinesThatEndTheRunBeforeAnyMessage) {
    const program_case& program = GetParam();
    const std::string path = std::string(TRINDLE_BIN_DIR) + "/" + program.name;
    const std::string usage = std::string(program.usage_line) + "\n";
    const std::string revision = versions::rcs_revision() + "\n";
    const std::string cannot_open = "Cannot open auditra msgs files.\n";

    const test_support::scratch_directory dir{"usage_and_version"};
    std::filesystem::create_directories(dir.path() / "empty");
    const std::string empty = dir.file("empty");
    const std::string plain_file = dir.write_file("plain.txt", "x\n");

    struct row {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<row> rows = {
        {{}, 27, "", usage},
        {{"a", "b"}, 27, "", usage},
        {{"-version"}, 0, revision, ""},
        {{"-version", empty}, 123, revision, cannot_open},
        {{empty}, 123, "", cannot_open},
        {{dir.file("missing")}, 123, "", cannot_open},
        {{plain_file}, 123, "", cannot_open},
        {{"-bogus", empty}, 1, "", "UTILS.FAILED: -bogus: unknown option.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.arguments));
        const test_support::process_result result = test_support::run_program(path, r.arguments);
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, UsageAndVersion,
    ::testing::Values(program_case{"trindle",
                                   "Usage: trindle.exe [-output-only] [-version] "
                                   "[-message_patterns_file file] [-cutoff nn] msg_dir"},
                      program_case{"annotations",
                                   "Usage: annotations.exe [-output-only] [-version] msg_dir"}),
    [](const ::testing::TestParamInfo<program_case>& info) {
        return std::string(info.param.name);
    });

}  // namespace
