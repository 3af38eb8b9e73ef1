// What the two programs, trindle and its child annotations, share around
// their main procedures: the explicit initialization sequence, the option
// parse, the one top-level handler, and the steps of a run that both take in
// the same way (the plain arguments, the message files, the inspection
// records, the log, the database handle, the message patterns and the
// entry of one message file into the database).
//
// Console lines go straight to descriptors 1 and 2 (std_output::impure), so
// they appear in call order and are never held in a buffer.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/db_handle.hpp"

namespace st::program_startup {

// The texts and steps in which the programs differ.
struct program_description {
    // The name in the failure lines: "Fatal internal error in <name>: ..."
    // in the log and "<name> stopped" on standard error.
    std::string_view name_in_failures;
    // The first of the two log lines of the arguments ("Lister arguments : ").
    std::string_view arguments_label;
    // The usage line written on standard error.
    std::string_view usage_line;
    // Whether the program carries the analyzer's program model (entities and
    // trees register their statistics and pools).
    bool program_model = false;
    // The program beside this one whose child this program takes up the
    // folders it is handed from (utils::output::guarded_folders::folders_for_child);
    // empty for a program that opens its folders itself, whatever it is
    // handed.  Only the annotations child that trindle starts takes them.
    std::string_view handed_folders_from;
};

inline constexpr program_description trindle_program{
    "Trindle", "Lister arguments : ",
    "Usage: trindle.exe [-output-only] [-version] [-message_patterns_file file] [-cutoff nn] "
    "msg_dir",
    true, ""};
inline constexpr program_description annotations_program{
    "annotations",
    "annotations arguments : ", "Usage: annotations.exe [-output-only] [-version] msg_dir", false,
    "trindle"};

// The initialization sequence, in dependency order: the foundation (pools,
// exit statuses, statistics, clock, files, strings, messages, sets,
// archives), the inspection layer (languages, configuration, log, message
// kinds, the Ada lexer), the report layer's hooks in the lower layers (the
// message patterns' level and its comparison, the comparison inspection of
// the stored messages), the message tables, and the program model when the
// program carries it; then the command line of the process is recorded.
// Idempotent.
void initialize(const program_description& program, int argc, const char* const* argv);

// The whole life of a program: initialize, the option parse (a bad option
// gives its failure line on standard error and status 1), then `body`.
// Gives the process exit code: the worst status of the run, or the status
// an exit_request carries.  An unexpected failure anywhere is reported as
// "Fatal internal error in <name>: <information>" in the log (when logging
// is on; the log is then closed; a log that cannot take it leaves the line
// to standard error) and "<name> stopped" on standard error, with status
// 123; nothing ends in std::terminate.  However the program
// ends, the log is closed, so every line given to it is written.
int run_program(const program_description& program, int argc, const char* const* argv,
                const std::function<void()>& body);

// The failure's name, ':' and message ("UTILS.FILE_NOT_FOUND: x: file not
// found"), "STORAGE_ERROR:" for exhausted memory.
std::string exception_information(std::exception_ptr failure);

// Runs `step`; an exit_request passes, any other failure goes to
// `on_failure` with its information and is then forgotten.
void guarded(const std::function<void()>& step,
             const std::function<void(const std::string&)>& on_failure);
// As guarded, giving `on_failure` the failure itself.
void guarded_failure(const std::function<void()>& step,
                     const std::function<void(std::exception_ptr)>& on_failure);

// The plain arguments.  When their number is not 1: with -version the
// revision on standard output and the end of the program with the current
// status; otherwise the usage line on standard error and the end with status
// 27.  With one plain argument and -version the revision is printed and the
// run goes on.  Gives the message directory.
std::string check_plain_arguments(const program_description& program);

// The message files ("*msgs.xml") directly inside the directory, each with
// the directory in front, sorted.  A name that is no directory or a
// directory without any: "Cannot open auditra msgs files." on standard
// error and the end of the program with status 123.
std::vector<std::string> find_message_files(std::string_view directory);

// Pass 1: the inspection record of every message file in turn fills the
// inspection configuration.  A file that no longer exists gives "Cannot
// open auditra msgs file: <name>" on standard error and is passed over.
// `after_record`(i) runs after the i-th record (counted from 1) was read,
// inside the same failure handler.  A failure gives status 29 and, with
// logging on in the records, "Error reading xml for partition <i> :
// <information>" (partitioned) or "Error reading xml file <information>" in
// the log, with logging off "Error reading xml for partition <i>." or
// "Error reading xml file." on standard output followed by a line of the
// information; the pass goes on.
void read_inspection_records(const std::vector<std::string>& message_files,
                             const std::function<void(int file_number)>& after_record = {});

// With logging on: the label line, then one line of every argument of the
// process, each followed by one blank.
void log_arguments(const program_description& program);

// The message directory becomes the output directory (interned), unless the
// output directory already holds exactly that text.
void set_output_directory(std::string_view message_directory);

// With logging off and -log given: logging on and a new "Inspection.log" in
// the output directory.
void start_log_when_requested();

// With the debug flag "odbc" on and an inspection that is not partial, the
// project name becomes "Inspections"; then, unless "odbc" is on and a
// project name is set, the handle becomes the one in use (otherwise none
// is, and the first database step fails).
void install_database_handle(db::db_handle& handle, bool use_odbc);

// The message quantity from the command line: -picky gives MAX, -no-picky
// NORMAL; then -messages with MIN, NORMAL or MAX (any letter case) sets
// that one, and any other value is passed over without a message.
void apply_message_quantity_options();

// Reads the message patterns file that the inspection names, unless it is
// the file whose rules are in force: a run reads its file once, however
// many partitions ask.  A file that cannot be read or is malformed: "Cannot
// open Message Patterns file: <path> or malformed XML." on standard error
// and the end of the program with status 123; memory that runs out while it
// is read propagates as it is.  With no file named there are no rules to
// read and the levels stay those without patterns.
void init_message_patterns();

// Puts one message file's source files and messages into the database:
// first every source file of the mapping (its name, package and language,
// then each of its generated files in order), then every source file's
// messages, with its message pool pinned and its language current; both
// walks in the mapping's iteration order.  Each file's message pool is
// emptied once its messages are entered (the entries and their other
// fields stay).
void add_one_file_info_to_db(
    db::db_handle& handle,
    const be::be_messages::message_input_output::file_name_to_messages_mapping& files);

// Console progress: a line ended by a carriage return, no line feed; and
// the clearing of the progress line (a carriage return, 79 blanks and a
// carriage return).  Neither writes anything when the inspection asks for
// minimized screen output.
void put_progress(std::string_view text);
void clear_progress_line();

// At the end of a run: each folder the run wrote into must still be at
// its name (utils::output::guarded_folders::moved_folder).  One that is not (moved
// away or replaced meanwhile, so that what was written there is not where
// the user looks) is named on standard error, and in the log with logging
// on, unless the run named it already (the child, where it would have
// written), and the status becomes 29.
void check_folders_written();

// The pages and folders of pages the run left out (st::page_files), each
// named with the reason on standard error, after the line "A problem was
// encountered generating html output. The output may be malformed or
// incomplete.", whether the run logs or not, and in the log after
// `log_prefix` when it does, unless the run named it already (this program
// or the other, st::page_files::first_naming); the status becomes 29.
void name_pages_not_written(const std::vector<std::exception_ptr>& failures,
                            std::string_view log_prefix);

}  // namespace st::program_startup
