// The exit statuses that both programs share.
#pragma once

#include <string_view>

#include "utils/program_exit.hpp"

namespace utils::program_exit::errors {

// Gives each shared exit status in three parallel groups: a number, a text, and a status_id built
// from that number. Everything here is a compile-time constant, so it can be used before
// initialize has run; initialize only adds the registration. A status_id receives the number
// alone, so the text has to be paired with it separately.
inline constexpr int recoverable_user_error_status = 25;
inline constexpr int fatal_user_error_status = 27;
inline constexpr int recoverable_internal_error_status = 29;
// All the numbers stay below 128, so they survive the 8-bit exit status of POSIX and cannot be
// mistaken for a shell's 128 + signal: 100 here, against 130 for a process killed by SIGINT.
inline constexpr int interrupt_error_status = 100;
inline constexpr int database_fatal_internal_error_status = 110;
inline constexpr int fatal_memory_error_status = 113;
inline constexpr int fatal_virtual_memory_error_status = 115;
inline constexpr int fatal_internal_error_status = 123;

// The views point at string literals, which live for the whole run, so they can be kept without
// copying.
inline constexpr std::string_view recoverable_user_error_meaning = "error";
inline constexpr std::string_view fatal_user_error_meaning = "fatal error";
inline constexpr std::string_view recoverable_internal_error_meaning = "recoverable errors";
inline constexpr std::string_view interrupt_error_meaning = "control-C interrupt";
inline constexpr std::string_view database_fatal_internal_error_meaning =
    "database fatal internal error";
inline constexpr std::string_view fatal_memory_error_meaning = "out of never-freed memory";
inline constexpr std::string_view fatal_virtual_memory_error_meaning = "out of virtual memory";
inline constexpr std::string_view fatal_internal_error_meaning = "fatal internal error";

inline constexpr status_id recoverable_user_error{recoverable_user_error_status};
inline constexpr status_id fatal_user_error{fatal_user_error_status};
inline constexpr status_id recoverable_internal_error{recoverable_internal_error_status};
inline constexpr status_id interrupt_error{interrupt_error_status};
inline constexpr status_id database_fatal_internal_error{database_fatal_internal_error_status};
inline constexpr status_id fatal_memory_error{fatal_memory_error_status};
inline constexpr status_id fatal_virtual_memory_error{fatal_virtual_memory_error_status};
inline constexpr status_id fatal_internal_error{fatal_internal_error_status};

// Start-up (idempotent): registers 25, 27, 100, 29, 123, 110, 113 and 115
// (after utils::program_exit::initialize, which it calls).
void initialize();

}  // namespace utils::program_exit::errors
