// The standard output, standard error and bit-bucket streams.
//
// The two console streams write each character at once through the console
// writer (one write of one byte), so nothing is ever left in a buffer and
// their flush does nothing; a failed write raises the console writer's
// STD_OUTPUT.IMPURE.STANDARD_OUTPUT_ERROR.  The bit bucket swallows
// everything.
#pragma once

#include "utils/output/streams.hpp"

#include <string_view>

namespace utils::output::streams::stand {

class standard_output_stream : public stream {
public:
    void put(char c) override;
    void flush() override {}
};

class standard_error_stream : public stream {
public:
    void put(char c) override;
    void flush() override {}
};

class bit_bucket_stream : public stream {
public:
    void put(char) override {}
    void flush() override {}

protected:
    void put_chars_beyond_room(std::string_view) override {}
};

standard_output_stream& std_out();
standard_error_stream& std_err();
bit_bucket_stream& bit_bucket();

// Shorthands on the standard output stream ...
void put(char c);
void put(std::string_view s);
void new_line();
void put_line(std::string_view s);
void flush();
// ... and on the standard error stream.
void put_err(char c);
void put_err(std::string_view s);
void new_line_err();
void put_line_err(std::string_view s);
void flush_err();

}  // namespace utils::output::streams::stand
