/*
 * Tests the registry of statistics objects and the reports printed from it. Constructing an object
 * derived from statistics_object enters it in the registry and destroying it takes it out, so
 * local scopes decide what a report contains. The fixture tests run in this process, capture
 * descriptor 1 and compare the exact text. The exit hook can only be observed when a process ends,
 * so its tests run in children that call std::exit.
 */
#include "utils/statistics.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "std_output/impure.hpp"
#include "utils/debugging.hpp"
#include "support/fd_capture.hpp"

namespace stats = utils::statistics;

namespace {

// Prints its name and the verbosity it was handed, so the text of a report shows which objects
// were called, in what order and with what value.
class named_stats : public stats::statistics_object {
public:
    named_stats(std::string name, int min_verbosity)
        : statistics_object(min_verbosity), name_(std::move(name)) {}
    void print_stats_method(int verbosity) override {
        std_output::impure::put_line(name_ + " at " + std::to_string(verbosity));
    }

private:
    std::string name_;
};

// Lives at namespace scope because count_dump takes no argument through which a counter could
// reach it.
int dumps = 0;
void count_dump() { ++dumps; }

class Statistics : public ::testing::Test {
protected:
    // The registry belongs to the whole process, so it is reset on both sides of a test; otherwise
    // leftovers would change the item counts in the headers.
    void SetUp() override {
        stats::reset_for_tests();
        stats::set_dump_mem_info(&count_dump);
        dumps = 0;
    }
    void TearDown() override { stats::reset_for_tests(); }
};

// The capture has to exist before the report is printed and is read while it still holds
// descriptor 1. Calling do_print_statistics directly leaves out the memory dump that
// print_statistics adds.
std::string report(const char* title, int verbosity) {
    test_capture::fd_capture out(1);
    stats::do_print_statistics(title, verbosity);
    return out.text();
}

}  // namespace

TEST_F(Statistics, ReportPrintsOldestFirstFilteredByVerbosity) {
    named_stats a("A", 1), b("B", 3), c("C", 1);
    EXPECT_EQ(stats::length(), 3);
    // The link leads from a newer object to the one registered before it, the opposite of the
    // order in which the report prints.
    EXPECT_EQ(c.link(), &b);
    // The header counts registered objects, not printed ones: B needs verbosity 3 and is left out
    // at 2, yet the header still says 3 items.
    EXPECT_EQ(report("Run", 2),
              "\n###Statistics: Run -- 3 items\nA at 2\nC at 2\n##End Statistics: Run\n\n");
    EXPECT_EQ(report("Run", 4),
              "\n###Statistics: Run -- 3 items\nA at 4\nB at 4\nC at 4\n##End Statistics: Run\n\n");
    EXPECT_EQ(report("Run", 0), "");
    EXPECT_EQ(report("Run", -3), "");
    EXPECT_THROW(stats::do_print_statistics("Run", 5), utils::constraint_error);
    EXPECT_THROW(named_stats("bad", 0), utils::constraint_error);
    EXPECT_EQ(dumps, 0);  // only print_statistics dumps
}

TEST_F(Statistics, ObjectThatGoesAwayLeavesTheRegistry) {
    named_stats a("A", 1);
    {
        // Locals die in reverse order, so b leaves before gone. Both come off the newest end, and
        // c must then join a list that still holds a.
        named_stats gone("Gone", 1);
        named_stats b("B", 1);
        EXPECT_EQ(stats::length(), 3);
    }
    named_stats c("C", 1);
    EXPECT_EQ(report("T", 1),
              "\n###Statistics: T -- 2 items\nA at 1\nC at 1\n##End Statistics: T\n\n");
}

TEST_F(Statistics, PrintStatisticsDumpsMemoryAboveZeroAndMarksPrinted) {
    named_stats a("A", 1);
    {
        test_capture::fd_capture out(1);
        stats::print_statistics("P", 0);
        EXPECT_EQ(out.text(), "");
    }
    // A call at verbosity 0 writes nothing and dumps nothing, yet it still counts as printed.
    EXPECT_TRUE(stats::statistics_printed());
    EXPECT_EQ(dumps, 0);
    test_capture::fd_capture out(1);
    stats::print_statistics("P", 1);
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(out.text(), "\n###Statistics: P -- 1 items\nA at 1\n##End Statistics: P\n\n");
}

TEST_F(Statistics, ReportRunsWithExceptionTracingOnUnlessFaultTolerant) {
    // Records the tracing mode in force while the report calls it, which cannot be seen from
    // outside because the mode is back to OFF when the report returns.
    struct probe : stats::statistics_object {
        probe() : statistics_object(1) {}
        void print_stats_method(int) override {
            seen = utils::debugging::current_exception_tracing();
        }
        utils::debugging::exception_tracing seen = utils::debugging::exception_tracing::OFF;
    } p;
    report("T", 1);
    EXPECT_EQ(p.seen, utils::debugging::exception_tracing::EVERY_RAISE);
    EXPECT_EQ(utils::debugging::current_exception_tracing(),
              utils::debugging::exception_tracing::OFF);
    utils::debugging::fault_tolerant = true;
    report("T", 1);
    EXPECT_EQ(p.seen, utils::debugging::exception_tracing::OFF);
    utils::debugging::reset_for_tests();
}

TEST_F(Statistics, LimitMemoryUseLines) {
    struct row {
        int verbosity;
        long long start, end;
        const char* line;
    };
    // Freed memory is reported from a lower verbosity than allocated memory: 5,000 to 1,000 gives
    // -4,000, printed without its sign at 2. A growth of 500 shows at 4 but not at 3, while
    // 100,000 already shows at 3. No change counts as 0 bytes allocated.
    const row rows[] = {
        {2, 5000, 1000, "4,000: net bytes FREED in scope\n"},
        {1, 5000, 1000, ""},
        {4, 1000, 1500, "500: net bytes allocated in scope\n"},
        {3, 1000, 1500, ""},
        {3, 0, 100000, "100,000: net bytes allocated in scope\n"},
        {2, 0, 99999, ""},
        {1, 0, 1000000, ""},
        {4, 7, 7, "0: net bytes allocated in scope\n"},
    };
    for (const auto& r : rows) {
        stats::set_statistics_verbosity(r.verbosity);
        test_capture::fd_capture out(1);
        stats::limit_memory_use_stats(r.start, r.end, "scope");
        EXPECT_EQ(out.text(), r.line) << r.verbosity << " " << r.start << " " << r.end;
    }
}

// The exit hook tells a normal end (nothing written) from an abnormal one
// (the report at the raised verbosity).  The children write their standard
// output to standard error, where the exit check looks.
TEST(StatisticsExitHook, NormalEndWritesNothing) {
    // Verbosity 4 would let A print, so the empty output is owed to normal_end and not to a low
    // verbosity.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            stats::reset_for_tests();
            stats::initialize();
            new named_stats("A", 1);  // never destroyed, as module objects are
            stats::set_statistics_verbosity(4);
            stats::normal_end();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(StatisticsExitHook, AbnormalEndWritesTheExitProgramReport) {
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            stats::reset_for_tests();
            stats::set_dump_mem_info(&count_dump);
            stats::initialize();
            new named_stats("A", 1);  // never destroyed, as module objects are
            new named_stats("B", 4);
            stats::set_statistics_verbosity(4);
            std::exit(123);
        },
        ::testing::ExitedWithCode(123),
        "\n###Statistics: Exit_Program -- 2 items\nA at 4\nB at 4\n##End Statistics: "
        "Exit_Program\n\n$");
    // The same abnormal end without raising the verbosity: the exit code passes through unchanged
    // and the hook stays silent.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            stats::reset_for_tests();
            stats::initialize();
            new named_stats("A", 1);  // never destroyed, as module objects are
            std::exit(29);            // verbosity 0: nothing to write
        },
        ::testing::ExitedWithCode(29), "^$");
}
