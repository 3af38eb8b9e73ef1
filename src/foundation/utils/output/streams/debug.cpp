/*
 * Sends debugging traces to standard output through one formatting stream shared by the whole
 * process, so indentation set by one caller shifts the lines of the next until it is undone.
 */
#include "utils/output/streams/debug.hpp"

#include "utils/output/streams/stand.hpp"

namespace utils::output::streams::debug {

formatted::stream& debug_output() {
    // Allocated at the first call and never deleted, so destructors of static objects can still
    // trace at exit.
    static formatted::stream& s = *new formatted::stream(&stand::std_out());
    return s;
}

void dbg(char c) { debug_output().put(c); }
void dbg(std::string_view s) { put(debug_output(), s); }
void dbg_line() { new_line(debug_output()); }
void dbg_line(std::string_view s) { put_line(debug_output(), s); }
void dbg_indent(std::int32_t by) { debug_output().indent(by); }
void dbg_outdent(std::int32_t by) { debug_output().outdent(by); }
void dbg_ind(std::string_view s, std::int32_t by) {
    put_line(debug_output(), s);
    debug_output().indent(by);
}
// Outdenting first puts the closing line level with its dbg_ind line; both need the same `by`.
void dbg_outd(std::string_view s, std::int32_t by) {
    debug_output().outdent(by);
    put_line(debug_output(), s);
}

void dbg(bool do_it, char c) {
    if (do_it) dbg(c);
}
void dbg(bool do_it, std::string_view s) {
    if (do_it) dbg(s);
}
// A literal converts to bool before string_view; the header's const char* overload keeps
// dbg_line("x") from landing here.
void dbg_line(bool do_it) {
    if (do_it) dbg_line();
}
void dbg_line(bool do_it, std::string_view s) {
    if (do_it) dbg_line(s);
}
void dbg_indent(bool do_it, std::int32_t by) {
    if (do_it) dbg_indent(by);
}
void dbg_outdent(bool do_it, std::int32_t by) {
    if (do_it) dbg_outdent(by);
}
void dbg_ind(bool do_it, std::string_view s, std::int32_t by) {
    if (do_it) dbg_ind(s, by);
}
void dbg_outd(bool do_it, std::string_view s, std::int32_t by) {
    if (do_it) dbg_outd(s, by);
}

void reset() {
    // Reset in place, so references handed out earlier stay valid.
    formatted::stream& s = debug_output();
    s.underlying = &stand::std_out();
    s.start_column = 1;
    s.line = 1;
    s.column = 1;
    s.line_limit = formatted::no_line_limit;
    s.lines_written = 0;
    s.output_suppressed = false;
    s.commented_out = false;
}

}  // namespace utils::output::streams::debug
