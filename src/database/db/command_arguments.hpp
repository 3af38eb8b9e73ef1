// The options of both programs and the parse of the program's command line
// into them, and the debug flags switched by -dbg-on and -dbg-off.
//
//   -output-only -log -dbg-diff -version -picky -annotations   (boolean; also -no-...)
//   -message-patterns-file <file>  -messages <MIN|NORMAL|MAX>  (string; the last wins)
//   -cutoff <inspection id>                                    (natural; the last wins)
//   -dbg-on <flag>  -dbg-off <flag>                            (lists; every value kept)
//
// Absent booleans are False, except -picky, whose cell stays empty so that
// the programs can tell -picky, -no-picky and neither apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/command_line/option_reader.hpp"

namespace db::command_arguments {

enum class lister_string_options : std::uint8_t { MESSAGE_PATTERNS_FILE_OPTION, MESSAGES_OPTION };
enum class lister_string_list_options : std::uint8_t { DBG_ON_OPTION, DBG_OFF_OPTION };
enum class lister_natural_options : std::uint8_t { CUTOFF_OPTION };
enum class lister_boolean_options : std::uint8_t {
    OUTPUT_ONLY_OPTION,
    LOG_OPTION,
    DBG_DIFF_OPTION,
    VERSION_OPTION,
    PICKY_OPTION,
    ANNOTATIONS_OPTION,
};

}  // namespace db::command_arguments

template <>
struct utils::command_line::option_literals<db::command_arguments::lister_string_options> {
    static constexpr std::array<std::string_view, 2> images = {"MESSAGE_PATTERNS_FILE_OPTION",
                                                               "MESSAGES_OPTION"};
};
template <>
struct utils::command_line::option_literals<db::command_arguments::lister_string_list_options> {
    static constexpr std::array<std::string_view, 2> images = {"DBG_ON_OPTION", "DBG_OFF_OPTION"};
};
template <>
struct utils::command_line::option_literals<db::command_arguments::lister_natural_options> {
    static constexpr std::array<std::string_view, 1> images = {"CUTOFF_OPTION"};
};
template <>
struct utils::command_line::option_literals<db::command_arguments::lister_boolean_options> {
    static constexpr std::array<std::string_view, 6> images = {
        "OUTPUT_ONLY_OPTION", "LOG_OPTION",   "DBG_DIFF_OPTION",
        "VERSION_OPTION",     "PICKY_OPTION", "ANNOTATIONS_OPTION"};
};

namespace db::command_arguments {

using lister_args =
    utils::command_line::option_reader<lister_string_options, lister_string_list_options,
                                       lister_natural_options, lister_boolean_options>;
using arguments = lister_args::arguments;

// string_args (one argument per line) read with the options' defaults: no
// plain argument or option required, booleans False except -picky (empty).
arguments parse(std::string_view string_args);

// Parses the program's arguments (utils::command_line::command_line_as_lines)
// into result() and the debug-flag lists.  Failures propagate.
void process_command_line();

// What each program's main calls first: process_command_line, and when it
// fails, the failure's name and message on standard error
// ("UTILS.FAILED: -x: unknown option.") and the end of the program with
// status 1 (utils::program_exit::exit_request), with no log line and no
// exit-status bookkeeping.
void process_command_line_or_exit();

// The parsed command line (every option at its default before the parse).
const arguments& result();

// Whether the named debug flag is on: the best score of the name
// (utils::command_line::max_match) among the -dbg-on values against that
// among the -dbg-off values; the higher wins, equal scores give
// on_by_default.
bool debug_flag_is_on(std::string_view name, bool on_by_default);

// Forgets the parse (tests).
void reset();

}  // namespace db::command_arguments
