/*
 * Ends the process by passing the status straight to std::exit.
 */
#include "utils/c_interface.hpp"

#include <cstdlib>

namespace utils::c_interface {

void exit_program(int status) { std::exit(status); }

}  // namespace utils::c_interface
