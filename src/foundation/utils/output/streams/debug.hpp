// A formatting stream over standard output for debugging traces, with short
// procedures.  Each procedure also comes with a first `do_it` parameter and
// then does nothing when it is false.
#pragma once

#include "utils/output/streams/formatted.hpp"

#include <cstdint>
#include <string_view>

namespace utils::output::streams::debug {

formatted::stream& debug_output();

void dbg(char c);
void dbg(std::string_view s);
void dbg_line();
void dbg_line(std::string_view s);
inline void dbg_line(const char* s) { dbg_line(std::string_view(s)); }
void dbg_indent(std::int32_t by = formatted::default_indentation);
void dbg_outdent(std::int32_t by = formatted::default_indentation);
// put_line, then indent.
void dbg_ind(std::string_view s, std::int32_t by = formatted::default_indentation);
// outdent, then put_line.
void dbg_outd(std::string_view s, std::int32_t by = formatted::default_indentation);

void dbg(bool do_it, char c);
void dbg(bool do_it, std::string_view s);
void dbg_line(bool do_it);
void dbg_line(bool do_it, std::string_view s);
void dbg_indent(bool do_it, std::int32_t by = formatted::default_indentation);
void dbg_outdent(bool do_it, std::int32_t by = formatted::default_indentation);
void dbg_ind(bool do_it, std::string_view s, std::int32_t by = formatted::default_indentation);
void dbg_outd(bool do_it, std::string_view s, std::int32_t by = formatted::default_indentation);

// Back to a fresh stream (column 1, no indentation), for tests.
void reset();

}  // namespace utils::output::streams::debug
