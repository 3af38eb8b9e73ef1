/*
 * Console text of either stream goes through one loop, write(), which calls the system through a
 * replaceable function pointer until the text is used up or a call fails. The put and new-line
 * functions only pick the descriptor and the bytes. That pointer is the only state kept here; swap
 * it only while no other thread writes.
 */
#include "std_output/impure.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace std_output::impure {

namespace {

// Being a local static, the pointer is set on first use, so writes during start-up find it ready.
write_function& the_write() {
    static write_function f = &::write;
    return f;
}

}  // namespace

void set_write_function_for_tests(write_function f) { the_write() = f; }
void reset_write_function() { the_write() = &::write; }

void write(int handle, std::string_view s) {
    // An empty text needs no system call and cannot fail.
    while (!s.empty()) {
        ssize_t n;
        do {
            n = the_write()(handle, s.data(), s.size());
        } while (n < 0 && errno == EINTR);
        // Zero counts as failure too, since retrying might loop forever; it sets no errno, hence
        // EIO.
        if (n <= 0) {
            // The console that refuses the text cannot show the failure;
            // whoever reports it elsewhere says which stream and why.
            const int error = n < 0 ? errno : EIO;
            const std::string stream = handle == 1 ? "<standard output>"
                                       : handle == 2
                                           ? "<standard error>"
                                           : "<descriptor " + std::to_string(handle) + ">";
            utils::exceptions::raise_exception<standard_output_error>(
                stream + ": cannot write" + utils::exceptions::system_reason(error));
        }
        // After 4 of 10 bytes, 6 remain; the cap keeps a replacement's oversized count from
        // overrunning the view.
        s.remove_prefix(static_cast<size_t>(n) < s.size() ? static_cast<size_t>(n) : s.size());
    }
}

void put_string(std::string_view s) { write(1, s); }
// Two separate writes: if the first raises, no LF follows.
void put_line(std::string_view s) {
    write(1, s);
    write(1, "\n");
}
void put_char(char c) { write(1, std::string_view(&c, 1)); }
void new_line() { write(1, "\n"); }
void flush() {}

void put_string_err(std::string_view s) { write(2, s); }
void put_line_err(std::string_view s) {
    write(2, s);
    write(2, "\n");
}
void put_char_err(char c) { write(2, std::string_view(&c, 1)); }
void new_line_err() { write(2, "\n"); }
void flush_err() {}

void raise_program_error(std::string_view message) {
    utils::exceptions::raise_exception<utils::program_error>(message);
}

void raise_test_error(std::string_view message) {
    utils::exceptions::raise_exception<test_error>(message);
}

}  // namespace std_output::impure
