// Standard output and standard error as output files.  They are never
// closed.
#pragma once

#include "utils/output/files.hpp"

namespace utils::output::files::stand {

class standard_output_file : public basic_file {
public:
    standard_output_file() { fd = 1; }
    std::string name() const override { return "<standard output>"; }
};

class standard_error_file : public basic_file {
public:
    standard_error_file() { fd = 2; }
    std::string name() const override { return "<standard error>"; }
};

standard_output_file& std_out();
standard_error_file& std_err();

}  // namespace utils::output::files::stand
