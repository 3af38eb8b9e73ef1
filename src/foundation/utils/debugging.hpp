// Debugging switches: fault tolerance, call tracebacks, exception tracing.
#pragma once

#include <exception>

namespace utils::debugging {

// When true, leak reports and the raising of the statistics verbosity after
// an out-of-memory event are skipped and exception tracing stays off.
// Nothing in the programs sets it.
extern bool fault_tolerant;

// One line: "Traceback: ", the symbolic call chain (at most 100 frames), "<<<".
void put_call_traceback();
// Two lines: the occurrence's name and message, then the traceback of the
// current call chain.
void put_call_traceback(const std::exception& occurrence);
// The hexadecimal return addresses of the current call chain (at most 50,
// the first two skipped), each followed by a blank, as one line.
void put_call_traceback_addresses();

enum class exception_tracing { OFF, EVERY_RAISE, UNHANDLED_ONLY };
// The switch.  The C++ run time offers no trace of raised exceptions, so the
// switch is kept for the code that scopes it but writes nothing by itself.
void turn_on_exception_tracing();
void turn_on_unhandled_exception_tracing();
void turn_off_exception_tracing();
exception_tracing current_exception_tracing();

// Switches tracing of every raised exception on for its scope (unless
// fault_tolerant) and off at its end.
class with_exception_tracing {
public:
    with_exception_tracing();
    ~with_exception_tracing();
    with_exception_tracing(const with_exception_tracing&) = delete;
    with_exception_tracing& operator=(const with_exception_tracing&) = delete;
};

// Restores the start values (tests).
void reset_for_tests();

}  // namespace utils::debugging
