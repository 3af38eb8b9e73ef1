/*
 * Writes the current call chain as text through impure::put_line and holds two process-wide
 * switches. The symbolic printers share one helper that captures and formats frames; the address
 * printer captures its own. The tracing setting is only stored and returned here, and no printer
 * consults it. fault_tolerant is read when a tracing scope opens, so setting it later leaves that
 * scope's tracing on.
 */
#include "utils/debugging.hpp"

#include <cstdlib>
#include <cstdint>
#include <execinfo.h>
#include <string>

#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/utils.hpp"

namespace utils::debugging {

namespace impure = std_output::impure;

bool fault_tolerant = false;

namespace {

exception_tracing& tracing() {
    static exception_tracing t = exception_tracing::OFF;
    return t;
}

std::string symbolic_traceback(int max_frames) {
    void* frames[100];
    // The cap matches the array size: a request for 250 frames captures at most 100.
    const int n = ::backtrace(frames, max_frames < 100 ? max_frames : 100);
    std::string text;
    char** symbols = ::backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i) {
        // backtrace_symbols gives null when it cannot allocate; raw addresses are printed instead.
        if (symbols != nullptr) {
            text += symbols[i];
        } else {
            text += "0x";
            text += hex_image(
                static_cast<longest_modular>(reinterpret_cast<std::uintptr_t>(frames[i])));
        }
        text += ' ';
    }
    // The strings share one block with the pointer array, so they must not be freed singly.
    std::free(symbols);
    return text;
}

}  // namespace

void put_call_traceback() { impure::put_line("Traceback: " + symbolic_traceback(100) + "<<<"); }

void put_call_traceback(const std::exception& occurrence) {
    std::string info;
    if (auto named = dynamic_cast<const exceptions::exception*>(&occurrence)) {
        info = std::string(named->name()) + ":" + named->message();
    } else {
        info = occurrence.what();
    }
    impure::put_line(exceptions::single_line(info, 1000000));
    impure::put_line(symbolic_traceback(100));
}

void put_call_traceback_addresses() {
    void* frames[52];
    const int n = ::backtrace(frames, 52);
    std::string text;
    // A full capture of 52 leaves 50 addresses; two frames or fewer give an empty line.
    for (int i = 2; i < n; ++i) {
        text += "0x";
        text +=
            hex_image(static_cast<longest_modular>(reinterpret_cast<std::uintptr_t>(frames[i])));
        text += ' ';
    }
    impure::put_line(text);
}

void turn_on_exception_tracing() { tracing() = exception_tracing::EVERY_RAISE; }
void turn_on_unhandled_exception_tracing() { tracing() = exception_tracing::UNHANDLED_ONLY; }
void turn_off_exception_tracing() { tracing() = exception_tracing::OFF; }
exception_tracing current_exception_tracing() { return tracing(); }

with_exception_tracing::with_exception_tracing() {
    if (!fault_tolerant) turn_on_exception_tracing();
}

// Stores OFF whatever the setting was before the scope.
with_exception_tracing::~with_exception_tracing() { turn_off_exception_tracing(); }

void reset_for_tests() {
    fault_tolerant = false;
    tracing() = exception_tracing::OFF;
}

}  // namespace utils::debugging
