/*
 * Runs argument lists through db::command_arguments and compares what comes back as text. Each
 * list is joined with line feeds and parsed, and image or the caught exception turns the outcome
 * into one string that a table row can state exactly. Further tests pass requirements and defaults
 * to lister_args, score debug flags, and take the route through utils::command_line, where
 * initialize must come before process_command_line. That route leaves the command line and the
 * parsed result in process-wide state, so those tests reset both before they end.
 */
#include "db/command_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"
#include "utils/command_line.hpp"
#include "utils/exceptions.hpp"
#include "utils/program_exit.hpp"

namespace args = db::command_arguments;
using args::lister_args;

namespace {

// The options that differ from their defaults, in a fixed order:
// plain=[a|b] -message-patterns-file=v -messages=v -dbg-on=[x|y]
// -dbg-off=[..] -cutoff=n and each boolean whose cell is not its default
// (=T, =F, or =null).
std::string image(const args::arguments& a) {
    std::string out;
    auto add = [&out](const std::string& item) {
        if (!out.empty()) out += ' ';
        out += item;
    };
    // Entries are parted by a bar and not quoted, so an empty entry shows as nothing between two
    // bars: "a b", "" and "b" give [a b||b].
    auto list = [](const std::vector<std::string>& v) {
        std::string s = "[";
        for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
        return s + "]";
    };
    if (!a.plain_args.empty()) add("plain=" + list(a.plain_args));
    // The names here and in the two arrays below are matched to the option cells by position
    // alone, so their order must follow the order of the cells in args::arguments.
    const char* strings[] = {"-message-patterns-file", "-messages"};
    for (std::size_t i = 0; i < 2; ++i)
        if (a.string_options[i]) add(std::string(strings[i]) + "=" + *a.string_options[i]);
    const char* lists[] = {"-dbg-on", "-dbg-off"};
    for (std::size_t i = 0; i < 2; ++i)
        if (!a.string_list_options[i].empty())
            add(std::string(lists[i]) + "=" + list(a.string_list_options[i]));
    if (a.natural_options[0]) add("-cutoff=" + std::to_string(*a.natural_options[0]));
    const char* booleans[] = {"-output-only", "-log",   "-dbg-diff",
                              "-version",     "-picky", "-annotations"};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<bool> cell = a.boolean_options[i];
        // Cell 4 is -picky, the one boolean here whose default is null. An explicit -no-picky
        // therefore prints as -picky=F, while -no-output-only puts its cell back to the default
        // false and prints nothing.
        const std::optional<bool> by_default = i == 4 ? std::nullopt : std::optional<bool>(false);
        if (cell != by_default)
            add(std::string(booleans[i]) + "=" + (!cell ? "null" : *cell ? "T" : "F"));
    }
    return out;
}

// Builds the line-feed form that args::parse takes, one argument to a line. No argument at all and
// one empty argument both give the empty string. The tests also use it to label a failing row.
std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (std::size_t i = 0; i < args.size(); ++i) s += (i ? "\n" : "") + args[i];
    return s;
}

// Either the option image or "NAME:message" of the failure.
std::string outcome(const std::vector<std::string>& args) {
    // Failures become text only when they derive from utils::exceptions::exception. Anything else
    // escapes and fails the test instead of being compared with an expected string.
    try {
        return image(args::parse(joined(args)));
    } catch (const utils::exceptions::exception& e) {
        return std::string(e.name()) + ":" + e.message();
    }
}

// Replaces from left to right and resumes the search after the inserted text, so a replacement
// that itself contains the pattern is not expanded again. The pattern must not be empty: it would
// match at each new position and the loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(CommandArguments, ArgumentListsGiveOptionsOrExactFailures) {
    test_support::scratch_directory dir("cmdargs");
    const std::string d = dir.path().string();
    // Read from the row "first @outer last". The comment and the blank line are dropped, the
    // padding around -log is trimmed, and -cutoff takes the next line, 7. The nested file is read
    // in place, so its plain argument lands between plain1 and the final "last".
    dir.write_file("outer", "-- options of the outer file\n\n  -log  \n-cutoff\n7\nplain1\n@" + d +
                                "/inner\n-messages\n\"MAX\"\n");
    // One -dbg-on takes one value, x. The quoted line after it is therefore a plain argument,
    // which keeps its space and loses its quotes.
    dir.write_file("inner", "-dbg-on\nx\n\"a b\"\n-- only a comment\n-no-picky\n");
    // Serves as the value of a list option, where each remaining line is one value. The nested
    // file continues the same list, giving one, two, three.
    dir.write_file("values", "one\n\n-- a comment\n  two  \n@" + d + "/more_values\n");
    dir.write_file("more_values", "three\n");
    dir.write_file("empty_values", "\n-- nothing\n");
    // Opens itself while still being read. The failure names the file that was about to be opened
    // a second time.
    dir.write_file("self", "-log\n@" + d + "/self\n");
    // The loop closes when cycle_b asks for cycle_a again, so the message names cycle_a and not
    // cycle_b.
    dir.write_file("cycle_a", "@" + d + "/cycle_b\n");
    dir.write_file("cycle_b", "-picky\n@" + d + "/cycle_a\n");
    // Files that supply option values come under the same check for loops as files that supply
    // arguments.
    dir.write_file("self_values", "v\n@" + d + "/self_values\n");
    // The option is the last line of its file. The 5 that follows on the command line is not taken
    // as its value, because a value has to come from the same file as its option.
    dir.write_file("ends_in_option", "-cutoff\n");
    // A file name without a directory is looked up along a path, and the failure message quotes
    // that path. It depends on where the test program lies, so it is worked out here and put in
    // for $P.
    const std::string at_path = utils::command_line::absolute_command_dir() + "..";

    struct row {
        std::vector<std::string> args;
        std::string expected;  // $D stands for the scratch directory, $P for the at-path
    };
    // Rows hold an argument list and its exact outcome, where an empty outcome means that all
    // options kept their defaults. Repeating an option replaces a single value but extends a list:
    // -cutoff 5 then 6 leaves 6, while -dbg-on x then y leaves both. The refused 2147483648 is one
    // more than the largest signed 32-bit integer.
    const row rows[] = {
        {{}, ""},
        // Case and underscores do not matter in option words.
        {{"-Output_Only"}, "-output-only=T"},
        {{"-output-only"}, "-output-only=T"},
        {{"-OUTPUT-ONLY"}, "-output-only=T"},
        {{"-output_only", "-no-output-only"}, ""},
        // Words are never abbreviated, "-no-" applies to booleans only, and
        // an argument beginning with "--" is an option word, not a comment.
        {{"--output-only"}, "UTILS.FAILED: --output-only: unknown option."},
        {{"-output"}, "UTILS.FAILED: -output: unknown option."},
        {{"-no-cutoff", "3"}, "UTILS.FAILED: -no-cutoff: unknown option."},
        {{"-picky"}, "-picky=T"},
        {{"-no-picky"}, "-picky=F"},
        {{"-picky", "-no-picky"}, "-picky=F"},
        {{"-log", "-dbg-diff", "-version", "-annotations"},
         "-log=T -dbg-diff=T -version=T -annotations=T"},
        // Naturals.
        {{"-cutoff", "12"}, "-cutoff=12"},
        {{"-cutoff", "+0012"}, "-cutoff=12"},
        {{"-cutoff", "5", "-cutoff", "6"}, "-cutoff=6"},
        {{"-cutoff"}, "UTILS.FAILED: CUTOFF_OPTION requires sub-arg."},
        {{"-cutoff", "-3"}, "UTILS.FAILED: Malformed integer: -3"},
        {{"-cutoff", "x"}, "UTILS.FAILED: Malformed integer: x"},
        {{"-cutoff", "2147483648"}, "UTILS.FAILED: Malformed integer: 2147483648"},
        // A value is the next argument whatever it looks like.
        {{"-messages", "-picky"}, "-messages=-picky"},
        {{"-message_patterns_file", "a", "-message_patterns_file", "b"},
         "-message-patterns-file=b"},
        {{"-dbg-on", "x", "-dbg-on", "y", "-dbg-off", "z"}, "-dbg-on=[x|y] -dbg-off=[z]"},
        // Comment, quote and blank rules apply to real arguments too.
        {{"dir--old"}, "plain=[dir]"},
        {{"\"a b\"", "\"\"", "", "b"}, "plain=[a b||b]"},
        {{"-message_patterns_file", "\"my patterns.xml\""},
         "-message-patterns-file=my patterns.xml"},
        // Argument files: options, their values, plain arguments, nesting.
        {{"first", "@$D/outer", "last"},
         "plain=[first|plain1|a b|last] -messages=MAX -dbg-on=[x] -cutoff=7 -log=T -picky=F"},
        {{"-dbg-on", "@$D/values", "-dbg-on", "four"}, "-dbg-on=[one|two|three|four]"},
        {{"-dbg-on", "@$D/empty_values"}, ""},
        {{"@$D/ends_in_option", "5"}, "UTILS.FAILED: CUTOFF_OPTION requires sub-arg."},
        {{"@$D/missing"}, "UTILS.FILE_NOT_FOUND: $D/missing: file not found"},
        {{"@no_such_argument_file"},
         "UTILS.FILE_NOT_FOUND: no_such_argument_file: file not found in path \"$P\""},
        // A file read again while it is being read fails instead of
        // recursing without end.
        {{"@$D/self"},
         "UTILS.FAILED: $D/self: argument file names itself, directly or through other argument "
         "files"},
        {{"@$D/cycle_a"},
         "UTILS.FAILED: $D/cycle_a: argument file names itself, directly or through other argument "
         "files"},
        {{"-dbg-off", "@$D/self_values"},
         "UTILS.FAILED: $D/self_values: argument file names itself, directly or through other "
         "argument "
         "files"},
        // The same file twice in a row is no cycle.
        {{"-dbg-on", "@$D/more_values", "-dbg-on", "@$D/more_values"}, "-dbg-on=[three|three]"},
    };
    for (const row& r : rows) {
        std::vector<std::string> args;
        for (const std::string& a : r.args) args.push_back(replace_all(a, "$D", d));
        // The scratch directory differs between runs, so the markers are replaced in the expected
        // text as well as in the arguments. The row's own text, with its markers, labels a
        // failure.
        const std::string expected = replace_all(replace_all(r.expected, "$D", d), "$P", at_path);
        EXPECT_EQ(outcome(args), expected) << joined(r.args);
    }
}

TEST(CommandArguments, RequiredOptionsAndPlainArgument) {
    lister_args::requirements r;
    r.plain_arg_required = true;
    // The inner handler checks the message and throws the exception on, so that EXPECT_THROW still
    // sees its type. Without the rethrow the outer check would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                lister_args::process_args("-log", r);
            } catch (const utils::failed& e) {
                EXPECT_EQ(e.message(), " Missing argument");
                throw;
            }
        },
        utils::failed);
    r.plain_arg_required = false;
    r.plain_arg_default = {"default_dir"};
    // Index 1 of the list options is -dbg-off, as the expected message shows. The argument x is
    // given so that the missing option is the one thing left to complain about.
    r.string_lists_required[1] = true;
    try {
        lister_args::process_args("x", r);
        ADD_FAILURE() << "a required option was absent";
    } catch (const utils::failed& e) {
        EXPECT_EQ(e.message(), " Missing option: -dbg-off");
    }
    r.string_lists_required[1] = false;
    r.natural_defaults[0] = 4;
    // An empty command line leaves everything to the requirements: the plain argument and the
    // cutoff come from the defaults set in r. No default was set for -log, so reading it throws
    // instead of giving false.
    const auto a = lister_args::process_args("", r);
    EXPECT_EQ(a.plain_args, std::vector<std::string>{"default_dir"});
    EXPECT_EQ(lister_args::get_opt(a, args::lister_natural_options::CUTOFF_OPTION), 4);
    EXPECT_THROW(lister_args::get_boolean(a, args::lister_boolean_options::LOG_OPTION),
                 utils::constraint_error);
}

TEST(CommandArguments, DebugFlagScores) {
    // An entry that ends in an underscore matches flags beginning with it, underscore included,
    // and a lone underscore matches any flag. The closer match wins: with "-dbg-on _ -dbg-off
    // sql", sql is off but csv is on. A flag that no entry matches keeps its default.
    struct row {
        std::vector<std::string> args;
        const char* flag;
        bool on_by_default;
        bool expected;
    };
    const row rows[] = {
        {{}, "sql", false, false},
        {{}, "progress_bar", true, true},
        {{"-dbg-on", "_", "-dbg-off", "sql"}, "sql", false, false},
        {{"-dbg-on", "_", "-dbg-off", "sql"}, "csv", false, true},
        {{"-dbg-on", "_", "-dbg-off", "sql"}, "progress_bar", true, true},
        {{"-dbg-off", "progress_"}, "progress_bar", true, false},
        {{"-dbg-off", "progress_"}, "show_annotations", true, true},
        {{"-dbg-on", "annotations_"}, "annotations_", false, true},
        {{"-dbg-on", "SQL"}, "sql", false, false},  // exact case
        // Equal scores keep the default.
        {{"-dbg-on", "csv", "-dbg-off", "csv"}, "csv", false, false},
        {{"-dbg-on", "csv", "-dbg-off", "csv"}, "csv", true, true},
        {{"-dbg-on", "cs_", "-dbg-off", "_"}, "csv", false, false},  // "cs_" is no prefix of csv
    };
    for (const row& r : rows) {
        utils::command_line::reset();
        // The first element takes the place of the program name and is not parsed as an argument.
        // The pointers that follow point into the strings of rows, which outlive the calls below.
        std::vector<const char*> argv = {"test"};
        for (const std::string& a : r.args) argv.push_back(a.c_str());
        utils::command_line::initialize(static_cast<int>(argv.size()), argv.data());
        // Stores the parsed options where debug_flag_is_on looks them up, so it has to run again
        // for each row.
        args::process_command_line();
        EXPECT_EQ(args::debug_flag_is_on(r.flag, r.on_by_default), r.expected)
            << joined(r.args) << " " << r.flag;
    }
    args::reset();
    utils::command_line::reset();
}

TEST(CommandArguments, MainReportsAFailedParseAndEndsWithStatusOne) {
    utils::command_line::reset();
    const char* argv[] = {"test", "-picky", "-bogus"};
    utils::command_line::initialize(3, argv);
    test_capture::fd_capture err(2);
    // Starts at a value that no expectation accepts, so a call that returns without raising
    // exit_request fails the status check below.
    int status = -1;
    try {
        args::process_command_line_or_exit();
    } catch (const utils::program_exit::exit_request& e) {
        status = e.stat;
    }
    EXPECT_EQ(err.text(), "UTILS.FAILED: -bogus: unknown option.\n");
    EXPECT_EQ(status, 1);
    // The valid -picky stood before the bad option, yet it is absent from the result.
    EXPECT_EQ(image(args::result()), "");  // nothing of the failed parse is kept

    utils::command_line::reset();
    const char* good[] = {"test", "-picky", "msgs"};
    utils::command_line::initialize(3, good);
    // A successful parse returns normally, so no handler is needed here.
    args::process_command_line_or_exit();
    EXPECT_EQ(image(args::result()), "plain=[msgs] -picky=T");
    args::reset();
    utils::command_line::reset();
}

}  // namespace
