/*
 * Registers the eight common error statuses, each with its badness and meaning, in the table that
 * update_error_status consults. Until this has run, these ids count as FATAL_INTERNAL_ERROR and
 * have no meaning to show.
 */
#include "utils/program_exit/errors.hpp"

namespace utils::program_exit::errors {

void initialize() {
    // Does nothing when the table is already set up, so statuses registered earlier by others
    // survive.
    program_exit::initialize();
    // Registration only stores; repeating it leaves the same table.
    register_error_status(recoverable_user_error_status, badness_enum::RECOVERABLE_USER_ERROR,
                          recoverable_user_error_meaning);
    // How severe a status is follows from the badness given here, not from the order of these
    // calls.
    register_error_status(fatal_user_error_status, badness_enum::FATAL_USER_ERROR,
                          fatal_user_error_meaning);
    register_error_status(interrupt_error_status, badness_enum::INTERRUPT_ERROR,
                          interrupt_error_meaning);
    register_error_status(recoverable_internal_error_status,
                          badness_enum::RECOVERABLE_INTERNAL_ERROR,
                          recoverable_internal_error_meaning);
    // This badness equals the default of an unregistered id, so the call adds only the meaning.
    register_error_status(fatal_internal_error_status, badness_enum::FATAL_INTERNAL_ERROR,
                          fatal_internal_error_meaning);
    register_error_status(database_fatal_internal_error_status,
                          badness_enum::DATABASE_FATAL_INTERNAL_ERROR,
                          database_fatal_internal_error_meaning);
    register_error_status(fatal_memory_error_status, badness_enum::FATAL_MEMORY_ERROR,
                          fatal_memory_error_meaning);
    register_error_status(fatal_virtual_memory_error_status,
                          badness_enum::FATAL_VIRTUAL_MEMORY_ERROR,
                          fatal_virtual_memory_error_meaning);
}

}  // namespace utils::program_exit::errors
