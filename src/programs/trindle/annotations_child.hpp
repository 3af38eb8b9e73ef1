// The annotation report program, started by trindle as a child process at
// the end of a run that asks for the annotation report.
#pragma once

#include "utils/string_lists.hpp"

namespace trindle {

// The child's command line, one argument per item: the program
// "<trindle's directory>/annotations"; "-cutoff" and the value's signed
// image (" 12") when -cutoff was given; "-message_patterns_file" and the
// quoted path when -message-patterns-file was given; "-messages" and the
// quoted value when -messages, -picky or -no-picky was given (without
// -messages the quantity -picky selects: "MAX", -no-picky: "NORMAL"); the
// quoted output directory last.  The values come from trindle's own
// command line; the child's option reader removes the double quotes.
utils::string_lists::string_list construct_annotations_command_line();

// Runs the child and waits for it (every buffered output flushed first),
// handing it the folders the run holds, so that it writes into the very
// folders this process does (utils::output::guarded_folders::folders_for_child);
// then folds its status into the run's: 0 changes nothing, 25 and 29 are
// registered, any other value (a status of its own, or a child ended by a
// signal) gives "Fatal error generating output." on standard error and 29.
// A child that cannot be started gives the two lines of that failure on
// standard error (and its information in the log when logging is on),
// status 29 and the end of the program at once.
void run_annotations_subprocess();

}  // namespace trindle
