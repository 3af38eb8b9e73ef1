// Console output without streams.
//
// Writes text straight to standard output (descriptor 1) and standard error
// (descriptor 2) with the operating system's write, one call per text.  It
// needs no other module, allocates nothing and keeps no buffer, so it can be
// used at start-up, inside the storage pools and while memory is exhausted.
// Lines end with one LF.
#pragma once

#include <string_view>
#include <sys/types.h>

#include "utils/exceptions.hpp"

namespace std_output::impure {

// A write to the console failed (for example the descriptor is closed or the
// reading end of a pipe went away).
UTILS_DECLARE_EXCEPTION(standard_output_error, utils::exceptions::exception,
                        "STD_OUTPUT.IMPURE.STANDARD_OUTPUT_ERROR");
// Raised only on request by raise_test_error.
UTILS_DECLARE_EXCEPTION(test_error, utils::exceptions::exception, "STD_OUTPUT.IMPURE.TEST_ERROR");

// Writes all of s to the descriptor: a write interrupted by a signal is
// repeated, a partial write continues with the rest; any other failure raises
// standard_output_error (what was written before stays written), whose
// message names the stream and the reason: " <standard error>: cannot
// write: Broken pipe".
void write(int handle, std::string_view s);

void put_string(std::string_view s);
void put_line(std::string_view s);  // s, then one LF
void put_char(char c);
void new_line();
void flush();  // nothing to do: there is no buffer

void put_string_err(std::string_view s);
void put_line_err(std::string_view s);
void put_char_err(char c);
void new_line_err();
void flush_err();

// Raise PROGRAM_ERROR / TEST_ERROR with the message behind one blank.
[[noreturn]] void raise_program_error(std::string_view message);
[[noreturn]] void raise_test_error(std::string_view message);

// Test hook: the system call that write() uses (::write by default).
using write_function = ssize_t (*)(int, const void*, size_t);
void set_write_function_for_tests(write_function f);
void reset_write_function();

}  // namespace std_output::impure
