/*
 * Checks the mapping between option literals and their command-line spellings, the scoring of a
 * name against a set of flags, and the stored program arguments. The arguments are state shared
 * across calls: initialize takes effect once until reset, so the test that uses them resets before
 * and after.
 */
#include "utils/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/exceptions.hpp"

namespace cl = utils::command_line;

namespace {

TEST(CommandLine, OptionSpellingsBothWays) {
    // The _OPTION ending is dropped, a dash goes in front, letters become lower case and the
    // remaining underscores become dashes.
    const std::pair<const char*, const char*> images[] = {
        {"OUTPUT_ONLY_OPTION", "-output-only"},
        {"MESSAGE_PATTERNS_FILE_OPTION", "-message-patterns-file"},
        {"VERSION_OPTION", "-version"},
        {"_OPTION", "-"},
    };
    for (auto [literal, spelling] : images) EXPECT_EQ(cl::option_image(literal), spelling);

    // The way back ignores letter case and takes an underscore as well as a dash, so it accepts
    // more spellings than option_image produces.
    const std::pair<const char*, const char*> names[] = {
        {"-output-only", "OUTPUT_ONLY_OPTION"},
        {"-message_patterns_file", "MESSAGE_PATTERNS_FILE_OPTION"},
        {"-version", "VERSION_OPTION"},
        {"-Version", "VERSION_OPTION"},
        {"-", "_OPTION"},
    };
    for (auto [arg, literal] : names) EXPECT_EQ(cl::option_name(arg), literal);

    EXPECT_THROW(cl::option_image("OPTION"), utils::constraint_error);
    EXPECT_THROW(cl::option_name(""), utils::constraint_error);
}

TEST(CommandLine, MaxMatchScores) {
    struct score_case {
        const char* name;
        std::vector<std::string> flags;
        utils::natural expected;
    };
    // An exact match scores the flag's length plus 2, so csv gives 3 + 2 = 5. A flag ending in '_'
    // scores its plain length when the name, or the name followed by '_', begins with it: sql_
    // gives 4 for sql_trace. A lone '_' still scores 1 for csv, and 0 means no match.
    const score_case cases[] = {
        {"csv", {"csv"}, 5},
        {"csv", {"csv_"}, 4},
        {"csv", {"c_"}, 0},  // csv does not begin with "c_"
        {"csv", {"_"}, 1},
        {"csv", {}, 0},
        {"csv", {"CSV"}, 0},  // exact case
        {"sql", {"s_", "sq_", "sql"}, 5},
        {"sql", {"s_", "sql_"}, 4},
        {"sql_trace", {"sql_", "_"}, 4},
        {"sql_trace", {"_", "sql_"}, 4},
        {"sql_trace", {"sql_", "sql_trace"}, 11},
        {"sql_trace", {"sql_trace_x_"}, 0},  // longer than the name, not the name and '_'
        {"odbc", {"sql_", "odbc_extra"}, 0},
        // A flag no longer than the best so far is not examined, even an
        // exact match.
        {"ab", {"ab_", "ab"}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cl::max_match(c.name, c.flags), c.expected) << c.name << " / " << c.flags.size();
}

TEST(CommandLine, ArgumentsAndProgramName) {
    cl::reset();
    const char* argv[] = {"prog", "a", "b c", "d"};
    cl::initialize(4, argv);
    EXPECT_EQ(cl::command_line_as_lines(), "a\nb c\nd");
    const char* other[] = {"prog", "x"};
    cl::initialize(2, other);  // only the first start-up counts
    EXPECT_EQ(cl::command_line_as_lines(), "a\nb c\nd");

    // The program's directory is that of the running test executable.
    const std::string name = cl::absolute_command_name();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name, cl::get_absolute_command_name());
    const std::string dir = cl::absolute_command_dir();
    // The directory keeps its final slash.
    EXPECT_EQ(dir, name.substr(0, name.rfind('/') + 1));
    EXPECT_EQ(std::string(TRINDLE_BIN_DIR) + "/", dir);
    EXPECT_EQ(cl::zero(), 0);

    cl::reset();
    const char* bare[] = {"prog"};
    cl::initialize(1, bare);
    EXPECT_EQ(cl::command_line_as_lines(), "");
    cl::reset();
}

TEST(CommandLine, ErrorIsFailedWithBlank) {
    try {
        cl::error("-cutoff: missing value");
        // Reached only if error returns instead of throwing.
        FAIL();
    } catch (const utils::failed& e) {
        EXPECT_EQ(e.message(), " -cutoff: missing value");
    }
}

}  // namespace
