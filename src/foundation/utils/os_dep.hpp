// The operating-system layer: processes, paths, directories, the host name
// and address space.  Everything above goes through these operations.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "utils/string_lists.hpp"
#include "utils/utils.hpp"

namespace utils::os_dep_spec {

inline constexpr host_operating_system_flavor this_os = host_operating_system_flavor::UNIX;
inline constexpr host_operating_system_flavor this_os_flavor = host_operating_system_flavor::LINUX;
inline constexpr std::string_view line_terminator = "\n";
inline constexpr std::string_view script_extension = "";
inline constexpr std::string_view executable_extension = "";
inline constexpr char path_name_list_separator = ':';
inline constexpr char directory_separator = '/';

}  // namespace utils::os_dep_spec

namespace utils::os_dep {

using os_dep_spec::directory_separator;
using os_dep_spec::executable_extension;
using os_dep_spec::line_terminator;
using os_dep_spec::path_name_list_separator;
using os_dep_spec::script_extension;
using os_dep_spec::this_os;
using os_dep_spec::this_os_flavor;

enum class memory_protection {
    EXECUTE,
    EXECUTE_READ,
    EXECUTE_READ_WRITE,
    EXECUTE_WRITE_COPY,
    NO_ACCESS,
    READ_ONLY,
    READ_WRITE,
    WRITE_COPY,
    UNKNOWN
};
enum class memory_type { MEM_IMAGE, MEM_MAPPED, MEM_PRIVATE, UNKNOWN };

// ------------------------------------------------------------ processes
//
// Before a child starts, every buffered output of the C library and every
// flush procedure registered below is flushed.  Item 0 of argv is the
// program, searched along PATH.

// Runs argv and waits: the child's exit status; -1 when it cannot be
// started; 128 + the signal number when a signal ended it.
int os_run(const string_lists::string_list& argv);
// As os_run; a result other than 0 raises UTILS.COMMAND_FAILED with the
// argument image, " result code = " and the result (a blank before a
// non-negative one).
void os_run_checked(const string_lists::string_list& argv);
// Starts argv without waiting and returns its process id; a child that
// cannot be started raises UTILS.COMMAND_FAILED as os_run_checked does for -1.
pid_t os_run_no_wait(const string_lists::string_list& argv);
// Waits for the process: a failed wait prints the error and raises
// UTILS.COMMAND_FAILED ("result code = <wait result>: <message>"); a status
// other than 0 raises UTILS.FAILED ("process failed; result code = <status>").
void os_await_process_termination(pid_t process, std::string_view message);
// Replaces the process image with argv (writes "about to execvp" first);
// only when that fails writes "execvp done" and raises UTILS.COMMAND_FAILED.
void os_exec(const string_lists::string_list& argv);
// The C library's text for errno on standard error, after the program name.
void print_errno();

// Output buffered by this system (streams) registers its flush here so that
// a child's output never overtakes ours.
using flush_procedure = void (*)();
void add_flush_procedure(flush_procedure p);
// Flushes the C library's streams and every registered procedure.
void flush_all_output();

// ------------------------------------------------------------ paths

// The absolute form of s (made from the current directory; the name need not
// exist).  A result that does not fit the 10,000-character buffer or a failed
// conversion raises UTILS.FAILED ("fullpath <s> -- result code = 0").
std::string absolute_pathname(std::string_view s);
// Raises the failure of a mkdir of `dirname` that gave `result` with the
// system's error number `error`: UTILS.FAILED ("mkdir <dirname> -- result
// code = -1" and the system's reason).
[[noreturn]] void raise_mkdir_failed(std::string_view dirname, int result, int error);
// Short path forms do not exist here: the name itself when it exists (a
// trailing '/' kept), the empty text when it does not.
std::string convert_to_short_path(std::string_view name);
// Adds execute permission where reading is allowed (no effect when the file
// cannot be changed).
void add_execute_permissions(std::string_view path);
// Open flags for write-only, append and create.
int append_mode();

// ------------------------------------------------------------ environment

// The variable's value; an unset variable raises CONSTRAINT_ERROR.
std::string get_env_variable(std::string_view name);
// A wait the environment sets in the variable, as a decimal number of
// seconds (under 10,000,000); `otherwise` when it is unset or not such a
// number.
std::chrono::milliseconds seconds_from_environment(const char* name,
                                                   std::chrono::milliseconds otherwise);
std::string default_auditra_env_var();
// The host name (256-character buffer); the empty text when it fails.
std::string get_host_name();

// ------------------------------------------------------------ address space

std::size_t page_size_in_storage_elements();  // 4096
// Reserves size bytes without access; null on failure.  The size is
// remembered for free_virtual_memory.
void* reserve_virtual_memory(std::size_t size);
// Makes the range readable and writable, its pages present where the system
// allows; null on failure, else address.
void* commit_virtual_memory(void* address, std::size_t size);
// Releases the whole reservation starting at address (size is not needed);
// failure (an address that starts no reservation) raises PROGRAM_ERROR.
void free_virtual_memory(void* address, std::size_t size);
// Address-space diagnostic on standard output: committed, reserved and free
// totals, the rise of the committed total since the last call, and the
// committed bytes per protection and type.
void dump_mem_info();
// Forgets the committed total of the previous dump (tests).
void reset_dump_mem_info();

}  // namespace utils::os_dep
