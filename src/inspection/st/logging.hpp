// The inspection log, "Inspection.log" in the message directory of the
// command line (st::output_paths), to which both programs append progress
// and error lines when logging is on.
//
// The report program creates the log (with its header line) once per run;
// a program that did not create it opens it for appending at its first
// line, and a closed log is opened for appending again by the next line.
// Lines given before the run's output paths are set are kept and written
// when the log opens.
//
// A log that cannot be written once it is open (a full disk) is a failure
// of the run's surroundings: "Cannot write the log <name>; its lines
// follow here." and the reason go to standard error, followed by every
// line the log could not take and every later one; the run ends with
// status 29, and a log left empty is removed.
#pragma once

#include <string>
#include <string_view>

namespace st::logging {

enum class log_file_status_enum { UNKNOWN, STARTED, OPENED, UNOPENED };

log_file_status_enum log_file_status();

// "<message directory>/Inspection.log"; nothing happens while the run's
// output paths are not set.  With new_file the message directory is made
// when missing, the log is created (an earlier one is truncated) and the header
// line written; otherwise a log that is not open is opened for appending.
// Failures to create or open the file propagate.
void set_log_file(bool new_file);

// Writes s as one line, opening the log for appending first when it is not
// open.  While the run's output paths are not set the line is kept for the
// log instead.
void add_to_log_file(std::string_view s);

// Writes what the log was given and closes it.
void close_log_file();

// "auditra <revision> of <timestamp> on <host> (LINUX). Starting at <now>."
std::string header_line();

// Start-up (idempotent): the unopened log stream.
void initialize();
// For tests: closes the log and forgets its state and any kept lines.
void reset();

}  // namespace st::logging
