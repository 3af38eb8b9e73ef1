// Regression guard for whole runs: the statistics a run measured are
// compared with the values recorded in an expected-statistics file.  Every
// difference is reported on standard output; a run that got worse, or whose
// error count dropped suspiciously far, fails with an exception.  The
// measured values are always recorded in "new-expect/<name>", and also in
// "improved-expect/<name>" for a run that improved on the expectation, both
// relative to the current directory.
//
// The file is a list of pairs, an integer literal and a statistic's name
// ("1234 seconds"), split into tokens by the Ada lexer, so blanks, line ends
// and "--" comments separate pairs freely.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"

namespace st::expected_statistics {

UTILS_DECLARE_EXCEPTION(measured_stats_got_worse, utils::exceptions::exception,
                        "ST.EXPECTED_STATISTICS.MEASURED_STATS_GOT_WORSE");
UTILS_DECLARE_EXCEPTION(measured_stats_too_good_to_be_true, utils::exceptions::exception,
                        "ST.EXPECTED_STATISTICS.MEASURED_STATS_TOO_GOOD_TO_BE_TRUE");

enum class measured_stats_enum : std::uint8_t {
    SECONDS,
    KBYTES,
    ERRORS,
    FILE_SKIPS,
    PROC_SKIPS,
    INCLUDES,
    PARTITIONS,
    PARTITIONS_SKIPPED,
    ESTIMATED_SOURCE_LINES,
};
inline constexpr int number_of_measured_stats = 9;

// The name in lower case ("file_skips").
std::string_view name(measured_stats_enum s);

using measured_stats_map = std::array<std::uint32_t, number_of_measured_stats>;

inline std::uint32_t& at(measured_stats_map& m, measured_stats_enum s) {
    return m[static_cast<int>(s)];
}
inline std::uint32_t at(const measured_stats_map& m, measured_stats_enum s) {
    return m[static_cast<int>(s)];
}

// The expected-statistics file of the run; no_spelling (the start value)
// switches the check off.
utils::spellings::spelling& expected_stats_file_name();

// The whole check.  Returns when nothing got worse; otherwise raises
// measured_stats_got_worse or measured_stats_too_good_to_be_true.  Every
// failure, those two included, raises the exit status to 123, writes
// "-dbg-expect: " and the failure's name and message, and propagates.
void check_expected_stats(const measured_stats_map& actual);

// Reads and parses the file into `expected`; statistics that do not appear
// are 0.  A failure while parsing writes "Error parsing <file>" and the text
// as read before it propagates.
void read_expected_stats(utils::spellings::spelling file_name, measured_stats_map& expected);

// The parsing step alone, on a text already read (with its final NUL).
void parse_expected_stats(std::string_view file_name, std::string_view contents,
                          measured_stats_map& expected);

// Nine lines "<value> <name>", one per statistic in order.
void write_expected_stats(std::string_view file_name, const measured_stats_map& actual);

// Reads an integer literal as written in the file (single underscores
// between digits, a based form such as 16#FF#, a non-negative exponent such
// as 1E3) as an unsigned 64-bit number; CONSTRAINT_ERROR for any other text
// or a value that does not fit.
std::uint64_t integer_literal_value(std::string_view literal);

// For tests: the file name back to no_spelling.
void reset();

}  // namespace st::expected_statistics
