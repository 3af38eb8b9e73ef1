/*
 * Gives the process one shared stream each for standard output, standard error and discarded text,
 * and shorthand functions that fetch the console stream through its accessor and pass the text on.
 */
#include "utils/output/streams/stand.hpp"

#include "std_output/impure.hpp"

namespace utils::output::streams::stand {

void standard_output_stream::put(char c) { std_output::impure::put_char(c); }

void standard_error_stream::put(char c) { std_output::impure::put_char_err(c); }

standard_output_stream& std_out() {
    // Built on the first call and deliberately never deleted, so the reference stays valid even
    // for output written by destructors of static objects while the program ends. The other two
    // accessors work the same way.
    static standard_output_stream& s = *new standard_output_stream;
    return s;
}

standard_error_stream& std_err() {
    static standard_error_stream& s = *new standard_error_stream;
    return s;
}

bit_bucket_stream& bit_bucket() {
    static bit_bucket_stream& s = *new bit_bucket_stream;
    return s;
}

void put(char c) { std_out().put(c); }
void put(std::string_view s) { streams::put(std_out(), s); }
void new_line() { streams::new_line(std_out()); }
void put_line(std::string_view s) { streams::put_line(std_out(), s); }
void flush() { std_out().flush(); }

void put_err(char c) { std_err().put(c); }
void put_err(std::string_view s) { streams::put(std_err(), s); }
void new_line_err() { streams::new_line(std_err()); }
void put_line_err(std::string_view s) { streams::put_line(std_err(), s); }
void flush_err() { std_err().flush(); }

}  // namespace utils::output::streams::stand
