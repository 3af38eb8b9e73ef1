/*
 * Builds each standard stream's one shared object on the first call for it.
 */
#include "utils/output/files/stand.hpp"

namespace utils::output::files::stand {

standard_output_file& std_out() {
    // Never destroyed, so static destructors running at exit can still write through it.
    static standard_output_file& f = *new standard_output_file;
    return f;
}

standard_error_file& std_err() {
    static standard_error_file& f = *new standard_error_file;
    return f;
}

}  // namespace utils::output::files::stand
