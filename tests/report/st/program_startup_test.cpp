/*
 * Checks the start-up layer that two report programs share: the top-level handler that turns an
 * ending into an exit status, the log, the quantity options, the message patterns file and the
 * check of the plain arguments. Tests of the handler give run_program a body and look at the
 * status, standard error or the log. The others call one step directly, after parsing a command
 * line if the step reads one, and catch exit_request where the step ends the run. The command
 * line, the configuration, the status and the rule table outlive a single call, so each loop
 * resets what its next case depends on.
 */
#include "st/program_startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "db/command_arguments.hpp"
#include "st/inspection_configuration.hpp"
#include "st/logging.hpp"
#include "st/message_patterns.hpp"
#include "st/output_paths.hpp"
#include "support/fd_capture.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/command_line.hpp"
#include "utils/exceptions.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/subpools.hpp"

namespace {

namespace startup = st::program_startup;
using st::inspection_configuration::message_quantity_enum;

// GoogleTest builds a new fixture object for each test, so the guard member below is constructed
// before the test body and destroyed after it, also when an assertion ends the body early.
class ProgramStartup : public test_support::report_state_test {
protected:
    // Records the arguments as the process's command line and parses them.
    static void parse(const std::vector<std::string>& arguments) {
        // Some tests parse several command lines in one body, so what an earlier call recorded is
        // dropped first.
        utils::command_line::reset();
        // Element 0 is the program name, as in main: {"-picky", "msgs"} gives an argument count of
        // 3. The pointers borrow the caller's strings, which therefore have to outlive the parse.
        std::vector<const char*> argv = {"program"};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        utils::command_line::initialize(static_cast<int>(argv.size()), argv.data());
        db::command_arguments::process_command_line();
    }

    // A run's start-up fills the lower layers' hooks; the tests after this
    // one find them as this one did.
    test_support::start_up_hooks_kept hooks_;
};

// Each row is a whole run. run_program has to return a status and let nothing escape, whether the
// body returns, asks for an exit, raises a named exception, runs out of memory or throws an int,
// which a handler for std::exception would not catch.
TEST_F(ProgramStartup, OneTopLevelHandlerGivesTheExitStatusOfEveryEnding) {
    struct row {
        const char* what;
        const startup::program_description* program;
        std::vector<std::string> arguments;
        std::function<void()> body;
        int status;
        const char* standard_error;
    };
    // In the last row the body would raise the status to 29 if it were called, so the expected 1
    // also shows that the bad option ended the run before it.
    const std::vector<row> rows = {
        {"a run that ends normally keeps its worst status",
         &startup::trindle_program,
         {"msgs"},
         [] { utils::program_exit::update_error_status(29); },
         29,
         ""},
        {"an exit request ends with its status",
         &startup::trindle_program,
         {"msgs"},
         [] {
             // An exit request is an orderly ending: its status comes back as it is and standard
             // error stays empty, unlike the failures below, which give 123 and a "stopped" line.
             utils::program_exit::update_error_status_and_exit_program(
                 utils::program_exit::errors::fatal_user_error);
         },
         27,
         ""},
        {"a named failure stops trindle",
         &startup::trindle_program,
         {"msgs"},
         [] { utils::exceptions::raise_exception<utils::constraint_error>("boom"); },
         123,
         "Trindle stopped\n"},
        {"a named failure stops annotations",
         &startup::annotations_program,
         {"msgs"},
         [] { utils::exceptions::raise_exception<utils::program_error>("boom"); },
         123,
         "annotations stopped\n"},
        {"exhausted memory stops the program",
         &startup::trindle_program,
         {"msgs"},
         [] { throw std::bad_alloc(); },
         123,
         "Trindle stopped\n"},
        {"a failure outside the named ones stops the program",
         &startup::trindle_program,
         {"msgs"},
         [] { throw 7; },
         123,
         "Trindle stopped\n"},
        {"a bad option ends with status 1 before the body runs",
         &startup::trindle_program,
         {"-bogus", "msgs"},
         [] { utils::program_exit::update_error_status(29); },
         1,
         "UTILS.FAILED: -bogus: unknown option.\n"},
    };
    for (const row& r : rows) {
        // The status keeps the worst value it was given, so without this the 29 of the first row
        // could hide the 27 of the second.
        test_support::reset_report_state();
        std::vector<const char*> argv = {"program"};
        for (const std::string& a : r.arguments) argv.push_back(a.c_str());
        test_capture::fd_capture err(2);
        const int status =
            startup::run_program(*r.program, static_cast<int>(argv.size()), argv.data(), r.body);
        EXPECT_EQ(status, r.status) << r.what;
        EXPECT_EQ(err.text(), r.standard_error) << r.what;
    }
}

// The user sees just the fixed line on standard error; the exception's name and message go to the
// log.
TEST_F(ProgramStartup, AnUnexpectedFailureIsLoggedWhenLoggingIsOn) {
    test_support::scratch_directory dir("program_startup");
    const char* argv[] = {"program", "msgs"};
    test_capture::fd_capture err(2);
    const int status = startup::run_program(startup::trindle_program, 2, argv, [&] {
        auto& c = st::inspection_configuration::inspection();
        // The directory is set before anything is logged, because Inspection.log lies in it.
        st::output_paths::set_message_directory(dir.path().string());
        c.logging_output = true;
        st::logging::set_log_file(true);
        utils::exceptions::raise_exception<utils::constraint_error>("index 4 not in 1 .. 3");
    });
    EXPECT_EQ(status, 123);
    EXPECT_EQ(err.text(), "Trindle stopped\n");
    const std::string log = test_support::scratch_directory::read_file(dir.file("Inspection.log"));
    // A search leaves room for other lines in the log, while the leading line end in the text
    // requires that the entry starts on a line of its own.
    EXPECT_NE(
        log.find("\nFatal internal error in Trindle: CONSTRAINT_ERROR: index 4 not in 1 .. 3\n"),
        std::string::npos)
        << log;
}

TEST_F(ProgramStartup, AFailureTheLogCannotTakeGoesToStandardError) {
    test_support::scratch_directory dir("program_startup");
    // A directory at the log's name makes the open fail for every user, whereas a file without
    // write permission would still open for root.
    std::filesystem::create_directories(dir.path() /
                                        "Inspection.log");  // no file can be opened there
    const char* argv[] = {"program", "msgs"};
    test_capture::fd_capture err(2);
    const int status = startup::run_program(startup::trindle_program, 2, argv, [&] {
        auto& c = st::inspection_configuration::inspection();
        st::output_paths::set_message_directory(dir.path().string());
        c.logging_output = true;
        // The body adds one line and returns normally, so the status 29 comes from the failed log
        // alone.
        st::logging::add_to_log_file("Lister arguments : ");
    });
    // A log that cannot be opened is lost, not the run: its lines go to
    // standard error after the reason, and the run ends with status 29.
    EXPECT_EQ(status, 29);
    EXPECT_EQ(err.text(), "Cannot write the log " + dir.file("Inspection.log") +
                              "; its lines follow here.\nUTILS.CANNOT_CREATE_FILE: " +
                              dir.file("Inspection.log") +
                              ": cannot append: Is a directory\nLister arguments : \n");
}

// Neither body closes the log. The line has to be in the file once run_program has returned, after
// a normal return as well as after an exit request.
TEST_F(ProgramStartup, TheLogIsWrittenOutHoweverTheProgramEnds) {
    const std::vector<std::function<void()>> endings = {
        [] {},
        [] {
            utils::program_exit::update_error_status_and_exit_program(
                utils::program_exit::errors::fatal_user_error);
        },
    };
    for (std::size_t i = 0; i < endings.size(); ++i) {
        test_support::reset_report_state();
        // Each ending gets a directory of its own, so a log written by the first cannot satisfy
        // the check of the second.
        test_support::scratch_directory dir("program_startup");
        const char* argv[] = {"program", "msgs"};
        startup::run_program(startup::annotations_program, 2, argv, [&] {
            auto& c = st::inspection_configuration::inspection();
            st::output_paths::set_message_directory(dir.path().string());
            c.logging_output = true;
            st::logging::add_to_log_file("last words");
            endings[i]();
        });
        EXPECT_EQ(test_support::scratch_directory::read_file(dir.file("Inspection.log")),
                  "last words\n")
            << i;
    }
}

TEST_F(ProgramStartup, PickyAndMessagesSetTheQuantityAndAnUnknownValueIsPassedOver) {
    struct row {
        std::vector<std::string> arguments;
        message_quantity_enum before;
        message_quantity_enum after;
    };
    // -picky gives MAX and -no-picky gives NORMAL; a known -messages value, in any letter case,
    // then overrides them. In the last row -picky raises MIN to MAX and the unknown "most" leaves
    // that MAX alone. Where an option takes effect the starting value differs from the expected
    // one, so a step that did nothing would fail the row.
    const std::vector<row> rows = {
        {{"msgs"}, message_quantity_enum::MIN, message_quantity_enum::MIN},
        {{"-picky", "msgs"}, message_quantity_enum::MIN, message_quantity_enum::MAX},
        {{"-no-picky", "msgs"}, message_quantity_enum::MAX, message_quantity_enum::NORMAL},
        {{"-picky", "-messages", "min", "msgs"},
         message_quantity_enum::NORMAL,
         message_quantity_enum::MIN},
        {{"-messages", "Max", "msgs"}, message_quantity_enum::NORMAL, message_quantity_enum::MAX},
        {{"-messages", "most", "msgs"}, message_quantity_enum::MIN, message_quantity_enum::MIN},
        {{"-picky", "-messages", "most", "msgs"},
         message_quantity_enum::MIN,
         message_quantity_enum::MAX},
    };
    for (const row& r : rows) {
        parse(r.arguments);
        st::inspection_configuration::inspection().message_quantity = r.before;
        startup::apply_message_quantity_options();
        EXPECT_EQ(st::inspection_configuration::inspection().message_quantity, r.after)
            << r.arguments.front();
    }
}

// An unreadable file and a malformed one end alike: two lines on standard error, then an
// exit_request carrying 123, which the test catches in place of the top-level handler.
TEST_F(ProgramStartup, MessagePatternsFileThatCannotBeReadEndsTheRunWith123) {
    test_support::scratch_directory dir("program_startup");
    auto& c = st::inspection_configuration::inspection();

    // No file named: nothing to read.
    EXPECT_NO_THROW(startup::init_message_patterns());
    EXPECT_EQ(utils::program_exit::current_status(), 0);

    // The fixed line, then what is wrong and where.
    const std::string missing = dir.file("missing.xml");
    const std::string bad = dir.write_file("bad.xml", "<Rules><Message_Rule>");
    const std::pair<std::string, std::string> cases[] = {
        {missing, missing + ": cannot open: No such file or directory\n"},
        {bad, bad + ":1:22: Premature end of data in tag Message_Rule line 1\n"},
    };
    for (const auto& [path, reason] : cases) {
        // The second case must not start from the status that the first one left.
        utils::program_exit::reset_status();
        c.message_patterns_path = utils::spellings::intern(path);
        test_capture::fd_capture err(2);
        // Stays -1 if the call returns without an exit request, which then fails the comparison
        // with 123.
        int status = -1;
        try {
            startup::init_message_patterns();
        } catch (const utils::program_exit::exit_request& e) {
            status = e.stat;
        }
        EXPECT_EQ(status, 123) << path;
        EXPECT_EQ(err.text(),
                  "Cannot open Message Patterns file: " + path + " or malformed XML.\n" + reason);
    }
}

// The file whose rules are in force is not read again, whatever became of
// it: every partition of a run gets the one table.  Another file is read.
// Memory that runs out while a file is read is no unreadable file: it
// propagates for the caller to report, with no line and no exit.
TEST_F(ProgramStartup, TheMessagePatternsFileIsReadOnceARun) {
    namespace sp = utils::storage_management::subpools;
    test_support::scratch_directory dir("program_startup");
    auto& c = st::inspection_configuration::inspection();
    // The level is the one thing that differs between the two versions of first.xml.
    const auto rules = [](const char* level) {
        return std::string("<P><Message_Rule Matching_Probability=\"") + level +
               "\"><Message_Pattern/></Message_Rule></P>";
    };
    const std::string first = dir.write_file("first.xml", rules("HIGH"));
    c.message_patterns_path = utils::spellings::intern(first);
    startup::init_message_patterns();
    // The address of the table tells whether a read took place: the same file must keep it, and
    // reading another file, at the end of the test, must change it.
    const st::message_patterns::rule_array* table = st::message_patterns::input_rules();
    ASSERT_NE(table, nullptr);
    dir.write_file("first.xml", rules("LOW"));
    startup::init_message_patterns();
    EXPECT_EQ(st::message_patterns::input_rules(), table) << "read again";
    // With the file gone, a new read would end in an exit request, so a plain return shows that
    // the file was not opened.
    std::filesystem::remove(first);
    startup::init_message_patterns();
    EXPECT_EQ(st::message_patterns::input_rules(), table) << "read again";

    std::string many = "<P>";
    for (int i = 0; i < 500; ++i)
        many +=
            "<Message_Rule Matching_Probability=\"LOW\"><Message_Pattern><String_Specifier "
            "Name_Of_String_Attribute=\"Text\" String_To_Match=\"z" +
            std::to_string(i) + "*\"/></Message_Pattern></Message_Rule>";
    const std::string second = dir.write_file("second.xml", many + "</P>");
    c.message_patterns_path = utils::spellings::intern(second);
    {
        test_capture::fd_capture err(2);
        // The limit is set to the block bytes already in use, so the first request for a further
        // block fails with memory_limit. The file has to be large enough to need one, since a few
        // rules might fit into room left in the blocks held.
        sp::reset_limits(sp::block_bytes_in_use());
        EXPECT_THROW(startup::init_message_patterns(), utils::storage_management::memory_limit);
        // The limit is lifted at once, because the read at the end of this test needs new blocks
        // again.
        sp::reset_limits();
        EXPECT_EQ(err.text(), "");
    }
    EXPECT_EQ(utils::program_exit::current_status(), 0);
    // The failed read leaves the old table in force and does not count second.xml as read. The
    // same call with the limit gone therefore reads it, and all 500 rules arrive.
    EXPECT_EQ(st::message_patterns::input_rules(), table);
    startup::init_message_patterns();
    ASSERT_NE(st::message_patterns::input_rules(), table);
    EXPECT_EQ(st::message_patterns::input_rules()->rules.size(), 500u);
}

// Exactly one plain argument lets the run go on. None or two give the usage line and status 27,
// except that -version without a directory prints the revision and ends with 0.
TEST_F(ProgramStartup, PlainArgumentsAndVersion) {
    struct row {
        std::vector<std::string> arguments;
        int exit_status;  // -1: the run goes on
        bool revision;
        const char* standard_error;
    };
    // The rows keep pointers into this string, so it is a named variable that outlives them.
    const std::string usage = std::string(startup::trindle_program.usage_line) + "\n";
    const std::vector<row> rows = {
        {{}, 27, false, usage.c_str()}, {{"a", "b"}, 27, false, usage.c_str()},
        {{"-version"}, 0, true, ""},    {{"-version", "msgs"}, -1, true, ""},
        {{"msgs"}, -1, false, ""},
    };
    for (const row& r : rows) {
        test_support::reset_report_state();
        parse(r.arguments);
        test_capture::fd_capture out(1);
        test_capture::fd_capture err(2);
        int status = -1;
        std::string directory;
        try {
            directory = startup::check_plain_arguments(startup::trindle_program);
        } catch (const utils::program_exit::exit_request& e) {
            status = e.stat;
        }
        EXPECT_EQ(status, r.exit_status) << r.arguments.size();
        // The directory is assigned only when the check returns; after an exit request it is still
        // empty.
        if (status < 0) {
            EXPECT_EQ(directory, "msgs");
        }
        // Only the presence of the revision on standard output is checked, not its wording.
        EXPECT_EQ(!out.text().empty(), r.revision);
        EXPECT_EQ(err.text(), r.standard_error);
    }
}

}  // namespace
