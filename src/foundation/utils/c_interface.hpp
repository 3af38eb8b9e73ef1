// Ending the process through the C library.
#pragma once

namespace utils::c_interface {

// Ends the process at once through the C library's exit with the status:
// buffered C streams are flushed and the exit hooks run, but no scope of
// the caller is unwound.
[[noreturn]] void exit_program(int status);

}  // namespace utils::c_interface
