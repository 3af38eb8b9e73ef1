/*
 * Gives the process one stream for standard output, one for standard error and a bit bucket, with
 * free functions that forward to the first two. A character put on a console stream goes straight
 * to the matching file as a one-character string; no buffer is kept here.
 */
#include "utils/output/streams/stand.hpp"

#include "utils/output/files/stand.hpp"

namespace utils::output::streams::stand {

void standard_output_stream::put(char c) {
    files::write(files::stand::std_out(), std::string_view(&c, 1));
}

void standard_error_stream::put(char c) {
    files::write(files::stand::std_err(), std::string_view(&c, 1));
}

standard_output_stream& std_out() {
    // Built at the first call and not deleted, so code running at exit can still write.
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
