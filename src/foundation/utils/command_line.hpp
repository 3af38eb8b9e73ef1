// What the programs need around their command line besides the option
// parser: the spelling of option literals on the command line and back, the
// scoring of debug-flag names against flag patterns, the arguments as one
// text, and the program's own name and directory.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/utils.hpp"

namespace utils::command_line {

inline constexpr std::string_view option_suffix = "_OPTION";

// OUTPUT_ONLY_OPTION gives -output-only: the last 7 characters dropped,
// '_' made '-', lower case, '-' in front.  CONSTRAINT_ERROR for a text
// shorter than 7 characters.
std::string option_image(std::string_view image);

// -output-only (or -output_only) gives OUTPUT_ONLY_OPTION: the first
// character dropped, '-' made '_', "_OPTION" appended, upper case.
// CONSTRAINT_ERROR for the empty text.
std::string option_name(std::string_view arg);

// How well name matches the best of the flags: the flag's length + 2 for an
// exact match (ending the search); for a flag ending in '_', its length when
// it is "_" alone, or a proper prefix of name, or name followed by '_';
// 0 when nothing matches.  Exact case.
natural max_match(std::string_view name, std::span<const std::string> flags);

// The program's arguments (without the program name) joined by LF.
std::string command_line_as_lines();

// The program's directory (of the running executable, with its trailing
// separator), in short-path form.
std::string absolute_command_dir();
// The running executable's name as recorded at start-up.
std::string absolute_command_name();
// The running executable's name as the system gives it now.
std::string get_absolute_command_name();

// Raises UTILS.FAILED with the message (a usage error).
[[noreturn]] void error(std::string_view message);

// The integer 0, computed at start-up.
int zero();

// Records the program's arguments (argv[1] .. argv[argc - 1]) and its own
// name and directory, taken from the running executable.  Only the first
// call does anything.
void initialize(int argc, const char* const* argv);
// The same with the arguments read from the system's record of the
// process's command line.
void initialize();
// Forgets what initialize recorded (tests).
void reset();

}  // namespace utils::command_line
