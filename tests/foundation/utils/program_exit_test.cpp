/*
 * Checks the process-wide exit status: which of several reported statuses survives, and how it
 * becomes the return value of a program's main procedure. Statuses are registered with a number, a
 * badness and a meaning; updates keep the worst badness seen so far, while a reset replaces the
 * status outright. run_main calls the body, takes in a request to exit from any depth and returns
 * the status, or reports an escaped failure and returns 1. Registrations and current status are
 * global, so the fixture sets them up again before each test.
 */
#include "utils/program_exit.hpp"

#include <gtest/gtest.h>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fd_capture.hpp"
#include "utils/exceptions.hpp"
#include "utils/output/streams.hpp"
#include "utils/program_exit/errors.hpp"

using namespace utils::program_exit;
namespace errors = utils::program_exit::errors;

namespace {

// The shared statuses come from errors::initialize. The three of the memory pools are added by
// hand, so their numbers are known whether or not a pool has been started.
class ExitStatus : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_tests();
        errors::initialize();
        // The pools register these three at their start-up.
        register_error_status(121, badness_enum::FATAL_INTERNAL_ERROR,
                              "out of memory -- malloc failed");
        register_error_status(122, badness_enum::RECOVERABLE_INTERNAL_ERROR,
                              "out of memory -- limit reached");
        register_error_status(124, badness_enum::FATAL_INTERNAL_ERROR,
                              "out of memory for never-freed pools");
    }
};

// A main procedure: a fresh status, then the program's body.
template <class F>
int run_fresh(F body) {
    // Without this the body would start with the status of an earlier run, and a milder one could
    // no longer be seen.
    reset_status();
    return utils::program_exit::run_main(body);
}

}  // namespace

TEST_F(ExitStatus, StatusOnlyGetsWorse) {
    struct row {
        std::vector<int> updates;
        int final_status;
    };
    // In {25, 123, 110} the status goes from 25 to 123 and stays there, since 110 is less bad. The
    // comparison is by badness and not by number: 110 wins over 113 and 115. A tie keeps the
    // earlier id, so {50, 123} ends as 50.
    const row rows[] = {
        {{}, 0},           {{29, 25}, 29},         // badness 2 against 1
        {{25, 29}, 29},    {{29, 122}, 29},        // equal badness: the first keeps its id
        {{122, 29}, 122},  {{25, 123, 110}, 123},  // 8 against 7
        {{110, 123}, 123}, {{115, 50}, 50},        // never registered: FATAL_INTERNAL_ERROR
        {{50, 123}, 50},   {{27, 100, 115, 113, 110}, 110},
        {{113, 115}, 113},
    };
    for (const auto& r : rows) {
        reset_status();
        for (int u : r.updates) update_error_status(u);
        EXPECT_EQ(current_status(), r.final_status) << ::testing::PrintToString(r.updates);
    }
}

TEST_F(ExitStatus, SharedStatusesAndTheirMeanings) {
    struct row {
        status_id id;
        int number;
        badness_enum badness;
        const char* meaning;
    };
    // The numbers are written out because they are what a caller of the program sees as its exit
    // code.
    const row rows[] = {
        {status_id{0}, 0, badness_enum::NO_ERROR, "OK"},
        {errors::recoverable_user_error, 25, badness_enum::RECOVERABLE_USER_ERROR, "error"},
        {errors::fatal_user_error, 27, badness_enum::FATAL_USER_ERROR, "fatal error"},
        {errors::recoverable_internal_error, 29, badness_enum::RECOVERABLE_INTERNAL_ERROR,
         "recoverable errors"},
        {errors::interrupt_error, 100, badness_enum::INTERRUPT_ERROR, "control-C interrupt"},
        {errors::database_fatal_internal_error, 110, badness_enum::DATABASE_FATAL_INTERNAL_ERROR,
         "database fatal internal error"},
        {errors::fatal_memory_error, 113, badness_enum::FATAL_MEMORY_ERROR,
         "out of never-freed memory"},
        {errors::fatal_virtual_memory_error, 115, badness_enum::FATAL_VIRTUAL_MEMORY_ERROR,
         "out of virtual memory"},
        {errors::fatal_internal_error, 123, badness_enum::FATAL_INTERNAL_ERROR,
         "fatal internal error"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.id.stat, r.number);
        EXPECT_EQ(badness(r.number), r.badness) << r.number;
        EXPECT_EQ(meaning(r.id), r.meaning);
    }
    // An unregistered number still has a badness, the fatal internal one, but no meaning, so
    // asking for the text raises.
    EXPECT_EQ(badness(50), badness_enum::FATAL_INTERNAL_ERROR);
    EXPECT_THROW(meaning(status_id{50}), utils::constraint_error);
    // A later registration overwrites.
    register_error_status(50, badness_enum::RECOVERABLE_USER_ERROR, "first");
    register_error_status(50, badness_enum::FATAL_USER_ERROR, "second");
    EXPECT_EQ(meaning(status_id{50}), "second");
    EXPECT_EQ(badness(50), badness_enum::FATAL_USER_ERROR);
}

TEST_F(ExitStatus, IdsOutOfRangeRaise) {
    // Updating and registering refuse 0: "no error" cannot be reported as an error. 128 is the
    // first number above the accepted range.
    for (int bad : {0, -1, 128}) {
        EXPECT_THROW(update_error_status(status_id{bad}), utils::constraint_error) << bad;
        EXPECT_THROW(update_error_status(bad), utils::constraint_error) << bad;
        EXPECT_THROW(register_error_status(bad, badness_enum::NO_ERROR, "x"),
                     utils::constraint_error);
    }
    // A reset differs at the lower end: it takes 0, as the next test shows, and refuses only what
    // lies outside 0 to 127.
    EXPECT_THROW(reset_error_status(status_id{128}), utils::constraint_error);
    EXPECT_THROW(reset_error_status(status_id{-1}), utils::constraint_error);
    // The refused calls left the status untouched.
    EXPECT_EQ(current_status(), 0);
}

TEST_F(ExitStatus, ResetErrorStatusIgnoresBadness) {
    update_error_status(errors::fatal_internal_error);
    // 25 is far milder than 123, so an update would have been ignored here; the reset takes it.
    reset_error_status(errors::recoverable_user_error);
    EXPECT_EQ(current_status(), 25);
    EXPECT_EQ(current_error_severity(), badness_enum::RECOVERABLE_USER_ERROR);
    reset_error_status(status_id{0});
    EXPECT_EQ(current_error_severity(), badness_enum::NO_ERROR);
}

TEST_F(ExitStatus, ExitFromDeepInsideEndsWithTheWorstStatus) {
    EXPECT_EQ(run_fresh([] {}), 0);
    EXPECT_EQ(run_fresh([] { update_error_status(errors::recoverable_internal_error); }), 29);
    // The exit request passes handlers of failures on its way to main.
    EXPECT_EQ(run_fresh([] {
                  update_error_status(errors::database_fatal_internal_error);
                  try {
                      // The milder 27 does not replace 110, but the exit still happens. The
                      // request must not be derived from std::exception, or the handler below
                      // would swallow it and the program would run on.
                      update_error_status_and_exit_program(errors::fatal_user_error);
                  } catch (const std::exception&) {
                      ADD_FAILURE() << "a failure handler took the exit request";
                  }
              }),
              110);
    EXPECT_EQ(run_fresh([] { exit_program(); }), 0);
    // Status 0 is refused before anything is unwound towards main: the caller gets an ordinary
    // constraint_error instead of an exit request.
    EXPECT_THROW(update_error_status_and_exit_program(status_id{0}), utils::constraint_error);
}

TEST_F(ExitStatus, ProcessExitCodeOfAProgramThatEndsThroughExitProgram) {
    // Runs in a child process, because std::exit ends it. run_fresh returns 29, the worse of the
    // two statuses, and that number becomes the exit code; the empty pattern accepts any error
    // output.
    EXPECT_EXIT(std::exit(run_fresh([] {
                    update_error_status(errors::recoverable_user_error);
                    update_error_status_and_exit_program(errors::recoverable_internal_error);
                })),
                ::testing::ExitedWithCode(29), "");
}

TEST_F(ExitStatus, HelpMessageListsEveryRegisteredStatus) {
    // A minimal stream: put for one character is enough, as text written to it arrives here one
    // character at a time.
    struct text_stream : utils::output::streams::stream {
        std::string text;
        void put(char c) override { text += c; }
        void flush() override {}
    } out;
    test_capture::fd_capture console(1);
    // The heading goes to standard output and the list to the stream passed in, so they are
    // checked separately. The list is in numerical order, not in order of registration: 121 was
    // registered after 123. A status left over from another test, such as 50, would add a line.
    put_help_message(out);
    EXPECT_EQ(console.text(), "Program exit status codes:\n");
    EXPECT_EQ(out.text,
              "  0 ==> OK\n"
              "  25 ==> error\n"
              "  27 ==> fatal error\n"
              "  29 ==> recoverable errors\n"
              "  100 ==> control-C interrupt\n"
              "  110 ==> database fatal internal error\n"
              "  113 ==> out of never-freed memory\n"
              "  115 ==> out of virtual memory\n"
              "  121 ==> out of memory -- malloc failed\n"
              "  122 ==> out of memory -- limit reached\n"
              "  123 ==> fatal internal error\n"
              "  124 ==> out of memory for never-freed pools\n");
}

TEST_F(ExitStatus, FreezeOnlySetsItsFlag) {
    update_error_status(25);
    freeze();
    EXPECT_TRUE(frozen());
    // The flag does not block updates: the worse status 29 still replaces 25.
    update_error_status(29);
    EXPECT_EQ(current_status(), 29);
}

TEST_F(ExitStatus, AFailureReachingMainIsReportedWithStatusOne) {
    struct row {
        std::function<void()> body;
        std::string report;
    };
    // One row for each way of failing: an exception with a name and message of its own, exhausted
    // memory, another standard exception, and a thrown value that is no exception object at all.
    const row rows[] = {
        {[] { utils::exceptions::raise_exception<utils::failed>("-x: unknown option."); },
         "UTILS.FAILED: -x: unknown option.\n"},
        {[] { throw std::bad_alloc(); }, "STORAGE_ERROR:\n"},
        {[] { throw std::runtime_error("odd"); }, "PROGRAM_ERROR: odd\n"},
        {[] { throw 3; }, "PROGRAM_ERROR: unknown failure\n"},
    };
    for (const row& r : rows) {
        // Puts 27 in place first, to show that an escaped failure gives 1 whatever status was
        // recorded.
        update_error_status(errors::fatal_user_error);
        test_capture::fd_capture err(2);
        EXPECT_EQ(utils::program_exit::run_main(r.body), 1);
        EXPECT_EQ(err.text(), r.report);
    }
}
