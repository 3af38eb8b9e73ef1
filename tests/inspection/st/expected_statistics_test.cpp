/*
 * Exercises the comparison of a run's measured statistics with an expected-statistics file, from
 * single number literals up to the whole check. The main test writes an expected file, names it
 * through expected_stats_file_name(), passes the actual map to check_expected_stats(), and then
 * looks at the printed lines, the exception, the exit status and the files under new-expect and
 * improved-expect. The file name and the exit status outlive a single call, so the fixture resets
 * them. The output directories are relative to the working directory, which is why the tests run
 * inside a scratch directory.
 */
#include "st/expected_statistics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "st/a/lexical_analysis.hpp"
#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/whole.hpp"
#include "utils/output/whole.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"

namespace {

namespace es = st::expected_statistics;
using M = es::measured_stats_enum;
using map = es::measured_stats_map;

using test_capture::fd_capture;

// Runs every test in a fresh temporary directory, with the exit status reset.
class ExpectedStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        utils::program_exit::reset_for_tests();
        utils::program_exit::errors::initialize();
        // Clears the expected file's name; one left by an earlier test would make
        // check_expected_stats() start a comparison.
        es::reset();
    }
    void TearDown() override { es::reset(); }

    static void write(const std::string& name, const std::string& text) {
        utils::output::whole::write_file(name, text);
    }
    static std::string read(const std::string& name) {
        return utils::input::whole::read_file(name);
    }
    static bool exists(const std::string& name) { return utils::files::file_exists(name); }

    // The order of these three members matters: dir_ reads scratch_, and inside_ is built from
    // dir_. Destruction runs in reverse, so inside_ ends before the directory it was given does.
    test_support::scratch_directory scratch_{"expected_statistics"};
    const std::string dir_ = scratch_.path().string();
    test_support::inside_directory inside_{dir_};
};

// Builds a map from the few values a case cares about. The braces on m start every other statistic
// at 0, and if a statistic is listed twice the later value stays.
map stats(std::initializer_list<std::pair<M, std::uint32_t>> values) {
    map m{};
    for (auto [s, v] : values) es::at(m, s) = v;
    return m;
}

// Gives the file text for a map: one "number name" line per statistic, in enum order and without
// digit grouping. It serves both as input for the expected file and as the text the written files
// must equal; the WrittenForm test pins the same layout with a literal string.
std::string written_form(const map& m) {
    std::string text;
    for (int s = 0; s < es::number_of_measured_stats; ++s)
        text += std::to_string(m[s]) + " " + std::string(es::name(static_cast<M>(s))) + "\n";
    return text;
}

TEST(ExpectedStatisticsLiterals, IntegerLiteralRules) {
    struct literal_case {
        const char* text;
        std::optional<std::uint64_t> value;  // none: CONSTRAINT_ERROR
    };
    // The accepted rows cover single underscores, bases 2 and 16, ':' in place of both '#', and
    // exponents that scale by the base: 2#1#E3 is 1 * 2^3 = 8. 0E99999 stays 0, so a huge exponent
    // alone is no overflow. The refused rows cover doubled or trailing underscores, a missing or
    // mismatched closing mark, an empty or negative exponent, bases 1 and 17, a digit not below
    // its base, and values past 64 bits, such as 1E20.
    const std::vector<literal_case> cases = {
        {"0", 0},
        {"1_000", 1000},
        {"16#FF#", 255},
        {"16#ff#", 255},
        {"16:FF:", 255},
        {"2#1010#", 10},
        {"1E3", 1000},
        {"1e+2", 100},
        {"2#1#E3", 8},
        {"0E99999", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"1__0", std::nullopt},
        {"1_", std::nullopt},
        {"16#FF", std::nullopt},
        {"16#FF:", std::nullopt},
        {"1E", std::nullopt},
        {"1E-2", std::nullopt},
        {"17#1#", std::nullopt},
        {"1#0#", std::nullopt},
        {"2#2#", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1E20", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.value) {
            EXPECT_EQ(es::integer_literal_value(c.text), *c.value) << c.text;
        } else {
            EXPECT_THROW(es::integer_literal_value(c.text), utils::constraint_error) << c.text;
        }
    }
}

TEST_F(ExpectedStatistics, ReadingTheFile) {
    struct read_case {
        const char* text;
        map expected;
    };
    // Names match in mixed case, a repeated statistic keeps its last value, and a comment runs to
    // the end of its line. The word "bytes" is divided by 1024 and rounded down: 2047 gives 1
    // KBYTES, and 4398046511103 gives 4294967295, the largest value that 32 bits hold.
    const std::vector<read_case> cases = {
        // Statistics that do not appear stay 0, also the divisors SECONDS
        // and KBYTES.
        {"10 seconds", stats({{M::SECONDS, 10}})},
        {"2047 bytes 7 skips", stats({{M::KBYTES, 1}, {M::FILE_SKIPS, 7}})},
        {"4398046511103 bytes", stats({{M::KBYTES, 4294967295u}})},
        {"7 Seconds\n1_000 errors\n", stats({{M::SECONDS, 7}, {M::ERRORS, 1000}})},
        {"5 errors 6 ERRORS", stats({{M::ERRORS, 6}})},
        {"-- a comment\r\n1 includes\t2 partitions 3 Partitions_Skipped\n16#10# "
         "estimated_source_lines",
         stats({{M::INCLUDES, 1},
                {M::PARTITIONS, 2},
                {M::PARTITIONS_SKIPPED, 3},
                {M::ESTIMATED_SOURCE_LINES, 16}})},
        {"", map{}},
    };
    fd_capture out(1);
    for (const auto& c : cases) {
        write("e.stats", c.text);
        map got;
        // Filling with 99 first proves that the reader sets every statistic itself, so nothing in
        // the caller's map survives.
        got.fill(99);
        es::read_expected_stats(utils::spellings::intern("e.stats"), got);
        EXPECT_EQ(got, c.expected) << c.text;
    }
    EXPECT_EQ(out.text(), "");
}

TEST_F(ExpectedStatistics, MalformedFilesAreShownAndRefused) {
    struct bad_case {
        std::string text;
        const char* failure;  // the failure's name
    };
    // Input of the wrong shape, such as a name before its number or a number without a name, ends
    // in PROGRAM_ERROR. A well-shaped pair with an unknown name or an unusable value ends in
    // CONSTRAINT_ERROR. The short words "bytes" and "skips" count only in lower case, unlike the
    // full names. 4398046511104 bytes is 4294967296 kbytes, one more than 32 bits hold.
    const std::vector<bad_case> cases = {
        {"seconds 10", "PROGRAM_ERROR"},
        {"10", "PROGRAM_ERROR"},
        {"1.5 seconds", "PROGRAM_ERROR"},
        {"10 20", "PROGRAM_ERROR"},
        {"7 BYTES", "CONSTRAINT_ERROR"},
        {"7 Skips", "CONSTRAINT_ERROR"},
        {"7 frobs", "CONSTRAINT_ERROR"},
        {"4398046511104 bytes", "CONSTRAINT_ERROR"},
        {"4294967296 errors", "CONSTRAINT_ERROR"},
        {"1__0 errors", "CONSTRAINT_ERROR"},
        {"1 $ errors", "ST.A.LEXICAL_ANALYSIS.LEXICAL_ERROR"},
    };
    for (const auto& c : cases) {
        write("bad.stats", c.text);
        fd_capture out(1);
        map got{};
        // Stays empty if nothing is thrown, which matches none of the expected names.
        std::string name;
        try {
            es::read_expected_stats(utils::spellings::intern("bad.stats"), got);
        } catch (const utils::exceptions::exception& e) {
            name = e.name();
        }
        EXPECT_EQ(name, c.failure) << c.text;
        // The file is echoed with the NUL that ends the source text in memory, so that byte
        // belongs to the expected output. For PROGRAM_ERROR the assertion message comes ahead of
        // the parsing message.
        std::string shown = "Error parsing bad.stats\n" + c.text + std::string(1, '\0');
        if (name == "PROGRAM_ERROR") shown = "Assertion failed.\n" + shown;
        EXPECT_EQ(out.text(), shown) << c.text;
    }
    // A file that cannot be read is not a parsing failure.
    fd_capture out(1);
    map got{};
    EXPECT_THROW(es::read_expected_stats(utils::spellings::intern("missing.stats"), got),
                 utils::file_not_found);
    EXPECT_EQ(out.text(), "");
}

// Every statistic is written, zeros too. The size goes out as "kbytes", which is read back without
// the division that "bytes" gets, so even the 32-bit maximum survives the round trip.
TEST_F(ExpectedStatistics, WrittenForm) {
    const map m = stats({{M::SECONDS, 1234},
                         {M::KBYTES, 4294967295u},
                         {M::ERRORS, 3},
                         {M::ESTIMATED_SOURCE_LINES, 1000000}});
    es::write_expected_stats("out.stats", m);
    EXPECT_EQ(read("out.stats"),
              "1234 seconds\n4294967295 kbytes\n3 errors\n0 file_skips\n0 proc_skips\n"
              "0 includes\n0 partitions\n0 partitions_skipped\n1000000 estimated_source_lines\n");
    map back{};
    es::read_expected_stats(utils::spellings::intern("out.stats"), back);
    EXPECT_EQ(back, m);
}

// With no file name set, the check does nothing at all: even an actual map with errors leads to no
// output, directory or changed status.
TEST_F(ExpectedStatistics, NothingWithoutAFileName) {
    fd_capture out(1);
    es::check_expected_stats(stats({{M::ERRORS, 5}}));
    EXPECT_FALSE(exists("new-expect"));
    EXPECT_FALSE(exists("improved-expect"));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(utils::program_exit::current_status(), 0);
}

// How check_expected_stats() ended: by a normal return, or by one of its two exceptions.
enum class ending { RETURNS, GOT_WORSE, TOO_GOOD };

// One row of the comparison table. The field improved tells whether a copy of the run must appear
// under improved-expect, which is independent of how the check ended.
struct check_case {
    const char* what;
    map expected;
    map actual;
    std::string lines;  // standard output before any "-dbg-expect: " line
    ending end;
    bool improved;
};

// The numbers make the limits easy to hit: 100 errors turn a difference into a percentage, 5% of
// 2000 KBYTES is 100, and 40 seconds lies below the 100 from which time is judged.
// PARTITIONS_SKIPPED stays 0.
map base() {
    return stats({{M::SECONDS, 40},
                  {M::KBYTES, 2000},
                  {M::ERRORS, 100},
                  {M::FILE_SKIPS, 5},
                  {M::PROC_SKIPS, 5},
                  {M::INCLUDES, 10},
                  {M::PARTITIONS, 3},
                  {M::ESTIMATED_SOURCE_LINES, 5000}});
}

// Takes the map by value, so the changes apply to a copy and a row can start from base() again.
map with(map m, std::initializer_list<std::pair<M, std::uint32_t>> values) {
    for (auto [s, v] : values) es::at(m, s) = v;
    return m;
}

TEST_F(ExpectedStatistics, ComparingARun) {
    // Time counts only from 100 seconds and only when more than doubled: 40 to 100 is 60 * 100 /
    // 40 = 150% slower, while 100 to 200 passes. Size may grow by exactly 5%: 2100 passes, and
    // 2101 fails though it still prints as 05%. Of 100 errors, 40 fewer is an improvement but 50
    // fewer is too good. Any worsening takes precedence over too good, as the row with 90 fewer
    // errors and one file less shows. A mere second more, 41 against 40, is enough to withhold the
    // improved copy.
    const std::vector<check_case> cases = {
        {"identical", base(), base(), "", ending::RETURNS, false},
        {"time under 100 seconds is not judged", with(base(), {{M::SECONDS, 10}}),
         with(base(), {{M::SECONDS, 99}}), "", ending::RETURNS, false},
        {"slower", base(), with(base(), {{M::SECONDS, 100}}),
         "Got_Worse: Auditra got 150% slower: 40 seconds ==> 100\n", ending::GOT_WORSE, false},
        {"twice as slow is tolerated", with(base(), {{M::SECONDS, 100}}),
         with(base(), {{M::SECONDS, 200}}), "", ending::RETURNS, false},
        {"5% bigger is tolerated", base(), with(base(), {{M::KBYTES, 2100}}), "", ending::RETURNS,
         false},
        {"bigger", base(), with(base(), {{M::KBYTES, 2101}}),
         "Got_Worse: Auditra got 05% bigger: 2,000K bytes ==> 2,101K\n", ending::GOT_WORSE, false},
        {"more errors, grouped", base(), with(base(), {{M::ERRORS, 1234667}}),
         "Got_Worse: 1,234,567 more errors.\n", ending::GOT_WORSE, false},
        {"fewer errors", base(), with(base(), {{M::ERRORS, 60}}), "Got_Better: 40 fewer errors.\n",
         ending::RETURNS, true},
        {"far fewer errors", base(), with(base(), {{M::ERRORS, 50}}),
         "Got_Better: 50 fewer errors.\n50 fewer errors.\n", ending::TOO_GOOD, true},
        {"far fewer errors while the time rose", base(),
         with(base(), {{M::ERRORS, 50}, {M::SECONDS, 41}}),
         "Got_Better: 50 fewer errors.\n50 fewer errors.\n", ending::TOO_GOOD, false},
        {"more errors and fewer file skips", base(),
         with(base(), {{M::ERRORS, 102}, {M::FILE_SKIPS, 4}}),
         "Got_Worse: 2 more errors.\nGot_Better: 1 fewer file skips.\n", ending::GOT_WORSE, false},
        {"more file skips", base(), with(base(), {{M::FILE_SKIPS, 8}}),
         "Got_Worse: 3 more file skips.\n", ending::GOT_WORSE, false},
        {"procedure skips", base(), with(base(), {{M::PROC_SKIPS, 2}}),
         "Got_Better: 3 fewer procedure skips.\n", ending::RETURNS, true},
        {"more procedure skips", base(), with(base(), {{M::PROC_SKIPS, 6}}),
         "Got_Worse: 1 more procedure skips.\n", ending::GOT_WORSE, false},
        {"fewer files included", base(), with(base(), {{M::INCLUDES, 9}, {M::ERRORS, 10}}),
         "Got_Better: 90 fewer errors.\nGot_Worse: 1 fewer files included.\n", ending::GOT_WORSE,
         false},
        {"more files included", base(), with(base(), {{M::INCLUDES, 12}}),
         "Got_Better: 2 more files included.\n", ending::RETURNS, true},
        {"fewer partitions", base(), with(base(), {{M::PARTITIONS, 2}}),
         "Number of Partitions has changed. Was: 3 now: 2\n", ending::RETURNS, true},
        {"more partitions and more errors", base(),
         with(base(), {{M::PARTITIONS, 4}, {M::ERRORS, 101}}),
         "Got_Worse: 1 more errors.\nNumber of Partitions has changed. Was: 3 now: 4\n",
         ending::GOT_WORSE, false},
        // An expected time or size of 0 divides as 1, but it is still 0.
        {"zero time and size, unchanged", map{}, map{}, "", ending::RETURNS, false},
        {"zero time and size, the run took time", map{}, stats({{M::SECONDS, 150}}),
         "Got_Worse: Auditra got 15000% slower: 0 seconds ==> 150\n", ending::GOT_WORSE, false},
        {"zero time and size, one second", map{}, stats({{M::SECONDS, 1}}), "", ending::RETURNS,
         false},
        {"zero time and size, bigger", map{}, stats({{M::KBYTES, 2000}}),
         "Got_Worse: Auditra got 200000% bigger: 0K bytes ==> 2,000K\n", ending::GOT_WORSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous row would otherwise satisfy the existence checks below.
        utils::files::delete_tree_if_exists("new-expect");
        utils::files::delete_tree_if_exists("improved-expect");
        // An earlier row may have left the status at 123, which would fail the check for 0 in a
        // row that returns normally.
        utils::program_exit::reset_for_tests();
        utils::program_exit::errors::initialize();
        write("run.expect", written_form(c.expected));
        // An absolute path is given here, yet the results are looked up as new-expect/run.expect:
        // only the last part of the name carries over.
        es::expected_stats_file_name() = utils::spellings::intern(dir_ + "/run.expect");
        fd_capture capture(1);

        ending end = ending::RETURNS;
        // Only the two verdict exceptions are caught; another kind escapes and fails the test.
        try {
            es::check_expected_stats(c.actual);
        } catch (const es::measured_stats_got_worse&) {
            end = ending::GOT_WORSE;
        } catch (const es::measured_stats_too_good_to_be_true&) {
            end = ending::TOO_GOOD;
        }
        EXPECT_EQ(end, c.end);
        const std::string out = capture.text();
        if (end == ending::RETURNS) {
            EXPECT_EQ(out, c.lines);
            EXPECT_EQ(utils::program_exit::current_status(), 0);
        } else {
            // The expected text stops after the source file name and colon. What follows on that
            // line is left open apart from the final newline, so moving code in that file does not
            // break this test.
            const std::string dbg =
                std::string("-dbg-expect: ") +
                (end == ending::GOT_WORSE
                     ? "ST.EXPECTED_STATISTICS.MEASURED_STATS_GOT_WORSE: "
                     : "ST.EXPECTED_STATISTICS.MEASURED_STATS_TOO_GOOD_TO_BE_TRUE: ") +
                "expected_statistics.cpp:";
            EXPECT_EQ(out.substr(0, c.lines.size()), c.lines);
            EXPECT_EQ(out.substr(c.lines.size(), dbg.size()), dbg);
            EXPECT_EQ(out.back(), '\n');
            EXPECT_EQ(utils::program_exit::current_status(), 123);
        }
        // The run is recorded whatever the verdict was, and the improved-expect directory exists
        // even when no copy goes into it.
        EXPECT_EQ(read("new-expect/run.expect"), written_form(c.actual));
        EXPECT_TRUE(utils::files::is_directory("improved-expect"));
        EXPECT_EQ(exists("improved-expect/run.expect"), c.improved);
        if (c.improved) {
            EXPECT_EQ(read("improved-expect/run.expect"), written_form(c.actual));
        }
    }
}

// A run identical to the expected one is no improvement, so the stale improved copy must vanish
// while the stale new one is overwritten.
TEST_F(ExpectedStatistics, EarlierOutputFilesAreReplaced) {
    utils::files::make_directory("new-expect");
    utils::files::make_directory("improved-expect");
    write("new-expect/run.expect", "stale");
    write("improved-expect/run.expect", "stale");
    write("run.expect", written_form(base()));
    es::expected_stats_file_name() = utils::spellings::intern("run.expect");
    es::check_expected_stats(base());
    EXPECT_EQ(read("new-expect/run.expect"), written_form(base()));
    EXPECT_FALSE(exists("improved-expect/run.expect"));
}

// Guards the order of steps in the check: the expected file has to be read before the output
// directories are emptied, because here it lies in one of them.
TEST_F(ExpectedStatistics, TheExpectedFileMayLieWhereTheNewOneGoes) {
    for (const char* place : {"new-expect", "improved-expect"}) {
        SCOPED_TRACE(place);
        utils::files::delete_tree_if_exists("new-expect");
        utils::files::delete_tree_if_exists("improved-expect");
        utils::files::make_directory(place);
        const std::string expected_file = std::string(place) + "/run.expect";
        write(expected_file, written_form(with(base(), {{M::ERRORS, 98}})));
        es::expected_stats_file_name() = utils::spellings::intern(expected_file);
        fd_capture out(1);
        EXPECT_THROW(es::check_expected_stats(base()), es::measured_stats_got_worse);
        // The first message takes 26 characters with its newline; the 27th is the dash that opens
        // the "-dbg-expect: " line, so nothing may come between the two.
        EXPECT_EQ(out.text().substr(0, 27), "Got_Worse: 2 more errors.\n-");
        EXPECT_EQ(read("new-expect/run.expect"), written_form(base()));
    }
}

// A missing or malformed expected file raises the status to 123 and lets the exception out, but
// the actual numbers are still written to new-expect.
TEST_F(ExpectedStatistics, FailuresToReadRaiseTheStatusAndStillRecordTheRun) {
    struct failure_case {
        const char* file_text;  // null: no file
        const char* dbg;
    };
    const std::vector<failure_case> cases = {
        {nullptr, "-dbg-expect: UTILS.FILE_NOT_FOUND: "},
        {"7 frobs", "Error parsing run.expect\n7 frobs"},
    };
    for (const auto& c : cases) {
        utils::program_exit::reset_for_tests();
        utils::program_exit::errors::initialize();
        utils::files::delete_file_if_exists("run.expect");
        if (c.file_text) write("run.expect", c.file_text);
        es::expected_stats_file_name() = utils::spellings::intern("run.expect");
        fd_capture capture(1);
        EXPECT_ANY_THROW(es::check_expected_stats(base()));
        const std::string out = capture.text();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. For the malformed file the parsing message comes first, and the "-dbg-expect: "
        // line is therefore looked for anywhere.
        EXPECT_EQ(out.rfind(c.dbg, 0), 0u) << out;
        EXPECT_NE(out.find("-dbg-expect: "), std::string::npos);
        EXPECT_EQ(utils::program_exit::current_status(), 123);
        EXPECT_EQ(read("new-expect/run.expect"), written_form(base()));
    }
}

}  // namespace
