// Exit statuses: the outcome of a run is one status id from 0 to 127, which
// is also the process exit code.  Every id has a badness; during a run the
// status only gets worse, so the exit code tells the worst failure.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "utils/utils.hpp"

namespace utils::output::streams {
class stream;
}

namespace utils::program_exit {

// In increasing order of badness.
enum class badness_enum : std::uint8_t {
    NO_ERROR,
    RECOVERABLE_USER_ERROR,
    RECOVERABLE_INTERNAL_ERROR,
    FATAL_USER_ERROR,
    INTERRUPT_ERROR,
    FATAL_VIRTUAL_MEMORY_ERROR,
    FATAL_MEMORY_ERROR,
    DATABASE_FATAL_INTERNAL_ERROR,
    FATAL_INTERNAL_ERROR,
};
std::string_view image(badness_enum b);

using status = int;        // 0 .. 127
using error_status = int;  // 1 .. 127
inline constexpr status last_status = 127;

// The handle clients hold for a registered status.
struct status_id {
    status stat;
    friend bool operator==(status_id, status_id) = default;
};

struct status_rec {
    badness_enum badness = badness_enum::FATAL_INTERNAL_ERROR;
    const std::string* meaning = nullptr;  // null when not registered
};

// Start-up (idempotent): every id FATAL_INTERNAL_ERROR without meaning, id 0
// NO_ERROR "OK", current status 0.
void initialize();
// Forgets every registration and the current status (tests).
void reset_for_tests();

// Stores badness and meaning for the id (a later registration overwrites).
// An id outside 1..127 raises CONSTRAINT_ERROR.
status_id register_error_status(error_status s, badness_enum badness, std::string_view meaning);

// When the id's badness is strictly greater than the current status's, the
// id becomes the current status (and the exit code); otherwise nothing
// changes.  An id outside 1..127 raises CONSTRAINT_ERROR.
void update_error_status(status_id s);
void update_error_status(error_status s);
// Updates, then ends the program with the current status (see exit_program).
[[noreturn]] void update_error_status_and_exit_program(status_id s);

// Current status := 0.
void reset_status();
// Current status := the id (0..127, else CONSTRAINT_ERROR), badness ignored.
void reset_error_status(status_id s);

status current_status();
badness_enum current_error_severity();
badness_enum badness(status s);

// A copy of the registered meaning; CONSTRAINT_ERROR when none was registered.
std::string meaning(status_id s);

// Raised by exit_program to end the program from anywhere: the main
// procedure's top-level handler returns `stat` as the process exit code.  It
// is not a std::exception, so handlers of failures do not take it; a handler
// that catches everything must let it pass (rethrow it).
struct exit_request {
    status stat;
};

// Ends the program at once with the current status: throws exit_request,
// which the main procedure turns into its exit code.
[[noreturn]] void exit_program();

// What each program's main returns: runs the program and gives its exit
// code: the status of an exit_request, the current status when the program
// returns, or 1 when a failure reaches it, after reporting the failure as
// one line on standard error (report_unhandled_failure).  Nothing ends in
// std::terminate.
int run_main(const std::function<void()>& program);
// The failure's name, ':' and message ("UTILS.FAILED: -x: unknown
// option."), "STORAGE_ERROR:" for exhausted memory, "PROGRAM_ERROR: " and
// the text of any other failure: the failure's information as the log and
// the console report it.
std::string failure_information(std::exception_ptr failure);
// failure_information as one line on standard error.
void report_unhandled_failure(std::exception_ptr failure);

// Sets the frozen flag; nothing reads it.
void freeze();
bool frozen();

// "Program exit status codes:" on standard output, then on the stream one
// line per registered id: two blanks, the id, " ==> ", the meaning.
void put_help_message(output::streams::stream& s);

}  // namespace utils::program_exit
