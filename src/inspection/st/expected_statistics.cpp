/*
 * Checks the measured statistics of a run against an expected text of number and name pairs, and
 * raises when the run got worse or had far fewer errors than expected. check_expected_stats drives
 * this: it reads the expected text, writes the actual numbers to new-expect, then parses the text
 * and hands both maps to compare, which may write a second file to improved-expect. The expected
 * file's name is process-wide state, and while it is no_spelling the check does nothing. Numbers
 * in the text are split off by the Ada lexer and evaluated here.
 */
#include "st/expected_statistics.hpp"

#include <cmath>
#include <exception>
#include <limits>

#include "st/a/lexical_analysis.hpp"
#include "std_output/impure.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/whole.hpp"
#include "utils/messages.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

namespace st::expected_statistics {

namespace {

namespace lex = st::a::lexical_analysis;
namespace impure = std_output::impure;
using M = measured_stats_enum;

// Indexed by the value of measured_stats_enum, so the order must follow the enumeration. The same
// names are written to files and looked up when parsing, so renaming one makes existing expected
// files fail.
constexpr std::array<std::string_view, number_of_measured_stats> names = {"seconds",
                                                                          "kbytes",
                                                                          "errors",
                                                                          "file_skips",
                                                                          "proc_skips",
                                                                          "includes",
                                                                          "partitions",
                                                                          "partitions_skipped",
                                                                          "estimated_source_lines"};

// Names the place of a raise in the exception's message: the defaults are
// taken where the call is written, so they give the caller's file and line.
template <class E>
[[noreturn]] void raise_here(const char* where_file = __builtin_FILE(),
                             int where_line = __builtin_LINE()) {
    std::string_view file = where_file;
    const auto slash = file.find_last_of('/');
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    utils::exceptions::raise_exception<E>(std::string(file) + ":" + utils::image(where_line));
}

// The statistic named (ignoring ASCII case); CONSTRAINT_ERROR for a name
// that is none of them.
measured_stats_enum stat_named(std::string_view text) {
    for (int s = 0; s < number_of_measured_stats; ++s)
        if (utils::strings::equal_ignoring_case(names[s], text))
            return static_cast<measured_stats_enum>(s);
    throw utils::constraint_error();
}

// The name and message of a failure as reported in the "-dbg-expect: " line.
std::string description(const std::exception& e) {
    std::string name;
    std::string message;
    // The pointer form of dynamic_cast gives null on a mismatch, so the tests fall through to the
    // general case.
    if (auto named = dynamic_cast<const utils::exceptions::exception*>(&e)) {
        name = named->name();
        message = named->message();
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        name = "STORAGE_ERROR";
    } else {
        name = "std::exception";
        message = e.what();
    }
    // Gives "NAME: text" whether or not the message brings its own leading space, and the bare
    // name without a colon when there is no message.
    if (message.empty()) return name;
    if (message.front() != ' ') message.insert(message.begin(), ' ');
    return name + ":" + message;
}

std::string count_image(std::uint32_t x) { return utils::image(x, ','); }

void report(std::string_view prefix, std::string_view rest) {
    impure::put_string(prefix);
    impure::put_line(rest);
}

// The increase from e to a as a fraction of e; an expected
// value of 0 counts as 1 here, and only here.
double increase(std::uint32_t a, std::uint32_t e) {
    const std::uint32_t divisor = e == 0 ? 1 : e;
    // Both operands become double before the subtraction, since the unsigned difference would wrap
    // for a below e.
    return (double(a) - double(e)) / double(divisor);
}

std::string percent_image(double fraction) {
    // Rounds to the nearest whole percent: 0.056 gives 6.
    return utils::image(static_cast<long long>(std::llround(fraction * 100.0)), 2);
}

// The tolerated increase of the run time.  Build hosts with tighter
// tolerances are not distinguished: every host allows 1.0.
constexpr double tolerable_time_increase = 1.0;
constexpr double tolerable_size_increase = 0.05;

void compare(const measured_stats_map& a, const measured_stats_map& e,
             std::string_view better_file_name) {
    // Set instead of raising at once, so that the remaining comparisons are still reported.
    bool got_worse = false;

    const std::uint32_t a_seconds = at(a, M::SECONDS), e_seconds = at(e, M::SECONDS);
    // Runs of up to 99 seconds never count as slower. With 60 expected, 120 measured is an
    // increase of exactly 1.0 and passes, while 150 gives 1.5 and is reported as 150% slower.
    if (a_seconds > e_seconds && a_seconds > 99) {
        const double inc = increase(a_seconds, e_seconds);
        if (inc > tolerable_time_increase) {
            report("Got_Worse: ", "Auditra got " + percent_image(inc) +
                                      "% slower: " + count_image(e_seconds) + " seconds ==> " +
                                      count_image(a_seconds));
            got_worse = true;
        }
    }

    const std::uint32_t a_kbytes = at(a, M::KBYTES), e_kbytes = at(e, M::KBYTES);
    // Sizes up to 1,999 never count as bigger. With 100,000 expected, 104,000 passes at 0.04 and
    // 106,000 is reported at 0.06.
    if (a_kbytes > e_kbytes && a_kbytes > 1999) {
        const double inc = increase(a_kbytes, e_kbytes);
        if (inc > tolerable_size_increase) {
            report("Got_Worse: ", "Auditra got " + percent_image(inc) +
                                      "% bigger: " + count_image(e_kbytes) + "K" + " bytes ==> " +
                                      count_image(a_kbytes) + "K");
            got_worse = true;
        }
    }

    // More is worse for these.
    const auto more_is_worse = [&](M s, std::string_view what) {
        const std::uint32_t av = at(a, s), ev = at(e, s);
        // Comparing first keeps both unsigned differences from wrapping.
        if (av > ev) {
            report("Got_Worse: ", count_image(av - ev) + " more " + std::string(what) + ".");
            got_worse = true;
        } else if (av < ev) {
            report("Got_Better: ", count_image(ev - av) + " fewer " + std::string(what) + ".");
        }
    };
    more_is_worse(M::ERRORS, "errors");

    // A changed partition count is only mentioned; it is neither better nor worse.
    if (at(a, M::PARTITIONS) != at(e, M::PARTITIONS)) {
        impure::put_line(
            "Number of Partitions has changed. Was: " + count_image(at(e, M::PARTITIONS)) +
            " now: " + count_image(at(a, M::PARTITIONS)));
    }

    more_is_worse(M::FILE_SKIPS, "file skips");
    more_is_worse(M::PROC_SKIPS, "procedure skips");

    const std::uint32_t a_includes = at(a, M::INCLUDES), e_includes = at(e, M::INCLUDES);
    // Here less is worse, and the raise comes at once, whatever got_worse holds.
    if (a_includes < e_includes) {
        report("Got_Worse: ", count_image(e_includes - a_includes) + " fewer files included.");
        raise_here<measured_stats_got_worse>();
    }
    if (a_includes > e_includes) {
        report("Got_Better: ", count_image(a_includes - e_includes) + " more files included.");
    }

    // Must stay ahead of the write below, so that a run reported as worse leaves no improved file.
    if (got_worse) raise_here<measured_stats_got_worse>();

    bool differ = false;
    bool no_worse = true;
    // Stricter than the reports above, as no tolerance applies: 51 seconds against 50 raises
    // nothing but clears no_worse. Statistics without a report of their own, such as
    // partitions_skipped, count here too. A changed partition count makes the maps differ but does
    // not affect no_worse.
    for (int s = 0; s < number_of_measured_stats; ++s) {
        differ = differ || a[s] != e[s];
        const auto stat = static_cast<M>(s);
        if (stat == M::PARTITIONS) continue;
        no_worse = no_worse && (stat == M::INCLUDES ? a[s] >= e[s] : a[s] <= e[s]);
    }
    // Written before the test for too few errors, so the file exists even when that test raises.
    if (differ && no_worse) write_expected_stats(better_file_name, a);

    const std::uint32_t a_errors = at(a, M::ERRORS), e_errors = at(e, M::ERRORS);
    // a_errors below e_errors implies a nonzero divisor. With 100 expected, 60 errors pass and 59
    // raise.
    if (a_errors < e_errors && double(a_errors) / double(e_errors) < 0.6) {
        impure::put_line(count_image(e_errors - a_errors) + " fewer errors.");
        raise_here<measured_stats_too_good_to_be_true>();
    }
}

// Reads one run of decimal or extended digits below `base`, with single
// underscores between digits.
std::uint64_t numeral(std::string_view s, std::size_t& i, unsigned base) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    // True at the start and after an underscore, where a digit has to follow: "1_000" gives 1000,
    // "1__0" is refused.
    bool digit_expected = true;
    std::size_t digits = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '_') {
            if (digit_expected) throw utils::constraint_error();  // leading or doubled
            digit_expected = true;
            continue;
        }
        int d = utils::char_to_hex_digit(utils::strings::to_upper(c));
        // A character that is no digit of this base ends the run without an error and stays at i
        // for the caller. In base 10 an 'E' stops here and can start an exponent; in base 16 it is
        // a digit.
        if (d < 0 || unsigned(d) >= base) break;
        // Tests for overflow before multiplying; value * base + d fits exactly when value is at
        // most (top - d) / base.
        if (value > (top - unsigned(d)) / base) throw utils::constraint_error();
        value = value * base + unsigned(d);
        digit_expected = false;
        ++digits;
    }
    if (digits == 0 || digit_expected) throw utils::constraint_error();  // none, or a trailing '_'
    return value;
}

}  // namespace

// at() checks the index, so a value beyond the table raises std::out_of_range.
std::string_view name(measured_stats_enum s) { return names.at(static_cast<int>(s)); }

utils::spellings::spelling& expected_stats_file_name() {
    // Allocated on first use and never freed, so the reference stays valid during static
    // destruction too. Callers set the name by assigning through it.
    static utils::spellings::spelling& name = *new utils::spellings::spelling();
    return name;
}

void reset() { expected_stats_file_name() = utils::spellings::no_spelling; }

// Evaluates a whole Ada integer literal: "1E3" gives 1000, and "16#FF#E1" gives 255 * 16 = 4080,
// as the exponent scales by the literal's base.
std::uint64_t integer_literal_value(std::string_view s) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::size_t i = 0;
    std::uint64_t value = numeral(s, i, 10);
    std::uint64_t base = 10;
    if (i < s.size() && (s[i] == '#' || s[i] == ':')) {
        const char delimiter = s[i++];
        // The base itself is read as decimal and must lie in 2 .. 16, the range numeral's digits
        // can serve. The closing delimiter must be the same character as the opening one.
        if (value < 2 || value > 16) throw utils::constraint_error();
        base = value;
        value = numeral(s, i, unsigned(base));
        if (i >= s.size() || s[i] != delimiter) throw utils::constraint_error();
        ++i;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && s[i] == '+') ++i;
        // A minus sign is refused here, because numeral finds no digit.
        std::uint64_t exponent = numeral(s, i, 10);
        // Zero ends the loop at once, however large the exponent. Any other value at least doubles
        // each time, so the overflow test stops a huge exponent after at most 63 multiplications.
        for (; exponent > 0 && value != 0; --exponent) {
            if (value > top / base) throw utils::constraint_error();
            value *= base;
        }
    }
    // Characters left over make the literal invalid.
    if (i != s.size()) throw utils::constraint_error();
    return value;
}

// Statistics that the text does not name stay 0, and a repeated name takes its last number. On
// failure expected may be partly filled.
void parse_expected_stats(std::string_view file_name, std::string_view contents,
                          measured_stats_map& expected) {
    namespace sm = utils::storage_management;
    try {
        // Declared before in_tokens_pool and tokens, so it is destroyed after them; get_all_tokens
        // allocates in the pool that is current.
        sm::subpools::subpool tokens_pool("tokens");
        sm::varying_pools::within_pool in_tokens_pool(tokens_pool);
        expected.fill(0);
        // The lexer's messages are only counted: any error refuses the text.
        utils::messages::message_pool messages(utils::spellings::intern(file_name));
        const lex::tokens_type tokens = lex::get_all_tokens(contents, &messages);
        // Token 1 is the lexer's placeholder. A number right before the end meets EOF_TOKEN where
        // an identifier is required and fails there, so i never passes the last token.
        lex::token_index i = 2;
        while (lex::token_seqs::nth(tokens, i).kind != lex::token_kind::EOF_TOKEN) {
            const lex::token_rec number = lex::token_seqs::nth(tokens, i);
            utils::assert_that(number.kind == lex::token_kind::INTEGER_LITERAL_TOKEN);
            std::uint64_t value = integer_literal_value(lex::token_text(number));
            ++i;
            const lex::token_rec word = lex::token_seqs::nth(tokens, i);
            utils::assert_that(word.kind == lex::token_kind::IDENTIFIER_TOKEN);
            std::string_view stat_name = lex::token_text(word);
            // Two further names are accepted, in exactly this spelling, whereas stat_named ignores
            // case.
            if (stat_name == "skips") {
                stat_name = "file_skips";
            } else if (stat_name == "bytes") {
                stat_name = "kbytes";
                // Divides by 1,024 and drops the remainder: 5,000,000 bytes become 4882. Doing
                // this before the range check lets byte counts beyond 32 bits through when their
                // kbytes fit.
                value >>= 10;
            }
            const measured_stats_enum stat = stat_named(stat_name);
            // The cast below would silently drop the upper bits.
            if (value > std::numeric_limits<std::uint32_t>::max()) throw utils::constraint_error();
            at(expected, stat) = static_cast<std::uint32_t>(value);
            ++i;
        }
    } catch (const std::exception&) {
        impure::put_line("Error parsing " + std::string(file_name));
        impure::put_string(contents);
        throw;
    }
}

// Reads and parses in one step; check_expected_stats keeps the two apart because it writes files
// in between.
void read_expected_stats(utils::spellings::spelling file_name, measured_stats_map& expected) {
    const std::string_view name = utils::spellings::string_ref(file_name);
    const std::string contents = utils::input::whole::read_file(name, true);
    parse_expected_stats(name, contents, expected);
}

void write_expected_stats(std::string_view file_name, const measured_stats_map& actual) {
    utils::output::streams::files::stream f(file_name);
    // One "number name" pair per line, the order parse_expected_stats requires. Unlike
    // count_image, no comma is asked for, since it would split the number into several tokens.
    for (int s = 0; s < number_of_measured_stats; ++s)
        utils::messages::format(f, "%1 %2%n", utils::image(actual[s]), names[s]);
    utils::output::streams::files::close(f);
}

void check_expected_stats(const measured_stats_map& actual) {
    const utils::spellings::spelling file = expected_stats_file_name();
    if (file == utils::spellings::no_spelling) return;
    try {
        const std::string file_name = utils::spellings::to_string(file);
        const std::string name = utils::files::get_file_name(file_name);
        const std::string new_file_name = "new-expect/" + name;
        const std::string better_file_name = "improved-expect/" + name;

        // The expected text is taken before anything is written: the
        // expected file may well be the one that new-expect receives.
        std::string contents;
        std::exception_ptr read_failure;
        try {
            contents = utils::input::whole::read_file(file_name, true);
        } catch (const std::exception&) {
            // Held back so that new-expect still receives the actual numbers when the expected
            // file cannot be read.
            read_failure = std::current_exception();
        }

        // Both folders lie outside the message directory and the database,
        // in the current directory: written only when they, and every
        // folder below them, are real folders.
        utils::output::guarded_folders::guard_folder("new-expect", true);
        utils::output::guarded_folders::guard_folder("improved-expect", true);
        utils::files::make_directory_if_nonexistent("new-expect");
        utils::files::make_directory_if_nonexistent("improved-expect");
        // Removes results of an earlier run; otherwise an old improved file would remain when this
        // run is no improvement.
        utils::files::delete_file_if_exists(new_file_name);
        utils::files::delete_file_if_exists(better_file_name);
        write_expected_stats(new_file_name, actual);

        // From here on a failure no longer costs the new-expect file, which is already written.
        if (read_failure) std::rethrow_exception(read_failure);
        measured_stats_map expected{};
        parse_expected_stats(file_name, contents, expected);
        compare(actual, expected, better_file_name);
    } catch (const std::exception& e) {
        // The status is set before the exception goes on, for failures of reading and writing as
        // well as for those raised by compare.
        utils::program_exit::update_error_status(utils::program_exit::errors::fatal_internal_error);
        impure::put_line("-dbg-expect: " + description(e));
        throw;
    }
}

}  // namespace st::expected_statistics
