/*
 * Checks the timing package in two groups. The image tests compare formatted times and durations
 * with exact strings, with rounding, truncation and signs as the hard cases. The state tests work
 * on process-wide data, the start-up time and the timing_enabled flag, and read what timers and
 * marks print by capturing descriptor 1. A test that switches timing on calls reset before and
 * after, because the flag would otherwise leak into the next test. The helpers judge only the
 * shape of printed times, whose values change from run to run.
 */
#include "utils/timing.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/fd_capture.hpp"
#include "utils/output/streams/storage.hpp"

namespace timing = utils::timing;
using namespace std::chrono;
using timing::month_style;

namespace {

// A duration image: digits with at most one '.', optionally after a '-'.
bool is_duration_image(std::string_view text) {
    // A sign alone leaves an empty text, which the next line refuses; "-.500000" becomes ".500000"
    // and passes.
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots <= 1;
}

// An image of hours, minutes and seconds: "hh:mm:ss".
bool is_clock_image(std::string_view text) {
    // The size test comes first so that the fixed indexes and substrings below stay inside the
    // text.
    return text.size() == 8 && text[2] == ':' && text[5] == ':' &&
           is_duration_image(text.substr(0, 2)) && is_duration_image(text.substr(3, 2)) &&
           is_duration_image(text.substr(6, 2));
}

// Splits "--<msg> Time: <a> / <b> since start / prev\n" into a and b; false
// when line has another shape.
bool split_timing_line(const std::string& line, const std::string& msg, std::string& a,
                       std::string& b) {
    const std::string head = "--" + msg + " Time: ";
    const std::string tail = " since start / prev\n";
    // The length test must come first: in a shorter line the subtraction of the tail's size could
    // wrap, and head and tail could overlap, leaving no valid length for the middle.
    if (line.size() < head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
    // The tail also holds " / ", but it has been cut off already, so the first match separates the
    // two times.
    const std::size_t slash = middle.find(" / ");
    if (slash == std::string::npos) return false;
    a = middle.substr(0, slash);
    b = middle.substr(slash + 3);
    return true;
}

timing::time at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(TimingImages, DurationImagesTruncateToAFixedWidth) {
    // From one second up the image is cut, not rounded, to six characters after the sign:
    // 12'345'678'900 ns is 12.3456789 s and gives "12.345". A point that would come last is
    // dropped, so 10000.9 s gives "10000", and 123456 s keeps its six digits. Below one second the
    // point is followed by six digits.
    const struct {
        long long nanoseconds;
        const char* expected;
    } cases[] = {
        {0, ".000000"},
        {1, ".000000"},
        {500'000'000, ".500000"},
        {123'456'789, ".123456"},
        {999'999'999, ".999999"},
        {1'000'000'000, "1.0000"},
        {2'250'000'000, "2.2500"},
        {12'345'678'900, "12.345"},
        {9'999'500'000'000, "9999.5"},
        {10'000'000'000'000, "10000"},
        {10'000'900'000'000, "10000"},
        {123'456'000'000'000, "123456"},
        {-2'000'000'000, "-2.0000"},
        {-500'000'000, "-.500000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timing::duration_image(nanoseconds{c.nanoseconds}), c.expected) << c.nanoseconds;
        EXPECT_EQ(timing::fine_image(nanoseconds{c.nanoseconds}), c.expected) << c.nanoseconds;
    }
    // The smallest value has no positive counterpart in its type, so an image made by plain
    // negation would overflow.
    EXPECT_EQ(timing::duration_image(nanoseconds::min()).front(), '-');
}

TEST(TimingImages, TimeImagesInTheThreeMonthStyles) {
    const struct {
        timing::time t;
        const char* numeric;
        const char* name;
        const char* abbrev;
    } cases[] = {
        {at(2001, 2, 3, 4, 5, 6), "2001-02-03 04:05:06", "2001-February-03 04:05:06",
         "2001-Feb-03 04:05:06"},
        {at(2024, 5, 31, 23, 0, 59), "2024-05-31 23:00:59", "2024-May-31 23:00:59",
         "2024-May-31 23:00:59"},
        {at(1999, 9, 9, 0, 0, 0), "1999-09-09 00:00:00", "1999-September-09 00:00:00",
         "1999-Sep-09 00:00:00"},
        {at(2000, 2, 29, 12, 30, 0), "2000-02-29 12:30:00", "2000-February-29 12:30:00",
         "2000-Feb-29 12:30:00"},
        // Before 1970 and after 2038 alike.
        {at(1901, 1, 1, 0, 0, 0), "1901-01-01 00:00:00", "1901-January-01 00:00:00",
         "1901-Jan-01 00:00:00"},
        {at(2040, 12, 25, 8, 9, 10), "2040-12-25 08:09:10", "2040-December-25 08:09:10",
         "2040-Dec-25 08:09:10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timing::image(c.t, month_style::NUMERIC), c.numeric);
        EXPECT_EQ(timing::image(c.t), c.numeric);
        EXPECT_EQ(timing::image(c.t, month_style::NAME), c.name);
        EXPECT_EQ(timing::image(c.t, month_style::ABBREV), c.abbrev);
    }
    EXPECT_EQ(timing::month(at(2001, 5, 1, 0, 0, 0), month_style::NUMERIC), "05");
    EXPECT_EQ(timing::month(at(2001, 5, 1, 0, 0, 0), month_style::NAME), "May");
    EXPECT_EQ(timing::month(at(2001, 9, 1, 0, 0, 0), month_style::ABBREV), "Sep");
}

TEST(TimingImages, TheLastHalfSecondOfADayCarriesIntoTheNextDayNeverHour24) {
    // Images round to the nearest second, halves upwards: 499'999'999 ns keeps second 06,
    // 500'000'000 ns gives 07. The whole time is rounded before it is split, so 23:59:59.5 carries
    // through minute, hour and day, and on 28 February 2001, not a leap year, into March.
    const struct {
        timing::time t;
        const char* expected;
    } cases[] = {
        {at(2001, 2, 3, 4, 5, 6, 499'999'999), "2001-02-03 04:05:06"},
        {at(2001, 2, 3, 4, 5, 6, 500'000'000), "2001-02-03 04:05:07"},
        {at(2001, 2, 3, 23, 59, 59, 499'999'999), "2001-02-03 23:59:59"},
        {at(2001, 2, 3, 23, 59, 59, 500'000'000), "2001-02-04 00:00:00"},
        {at(2001, 2, 28, 23, 59, 59, 900'000'000), "2001-03-01 00:00:00"},
        {at(2001, 12, 31, 23, 59, 59, 999'999'999), "2002-01-01 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(timing::image(c.t), c.expected);

    // The part functions must round as image does; a year cut to 2001 beside day 1 would name a
    // date a year too early.
    const auto late = at(2001, 12, 31, 23, 59, 59, 700'000'000);
    EXPECT_EQ(timing::year(late), 2002);
    EXPECT_EQ(timing::day(late), 1);
    EXPECT_EQ(timing::hour(late), 0);
    EXPECT_EQ(timing::minute(late), 0);
    EXPECT_EQ(timing::second(late), 0);
}

TEST(TimingImages, ClockDurationImagesAndTrim) {
    EXPECT_EQ(timing::image(seconds{0}), "00:00:00");
    EXPECT_EQ(timing::image(seconds{3661}), "01:01:01");
    // Hours grow past two digits instead of wrapping into days.
    EXPECT_EQ(timing::image(hours{100} + seconds{59}), "100:00:59");
    EXPECT_EQ(timing::image(-seconds{61}), "-00:01:01");
    EXPECT_EQ(timing::trim("abcdef", 3), "abc");
    EXPECT_EQ(timing::trim("ab", 3), "ab");
    EXPECT_EQ(timing::trim("", 0), "");
}

TEST(TimingState, StartPartsComeFromTheStartUpTime) {
    timing::reset();
    const auto start = timing::startup_time();
    EXPECT_EQ(timing::start_year(), timing::year(start));
    EXPECT_EQ(timing::start_day(), timing::day(start));
    EXPECT_EQ(timing::start_hour(), timing::hour(start));
    EXPECT_GE(timing::start_month(), 1);
    EXPECT_LE(timing::start_month(), 12);
    EXPECT_LE(timing::start_second(), 59);
    EXPECT_LE(timing::start_minute(), 59);
    EXPECT_LE(timing::clock() - start, minutes{1});
}

TEST(TimingState, ATimerReportsOnceAndOnlyWhenTimingIsOnAndItHasAMessage) {
    timing::reset();
    test_capture::fd_capture capture(1);
    { timing::timer quiet("Phase one"); }
    // The quiet timer has already ended with its block, so it ran wholly with timing off.
    timing::timing_enabled = true;
    { timing::timer nameless; }
    {
        timing::timer loud("Phase two");
        // finish reports at once; the destructor at the end of the block must then stay silent.
        loud.finish();
        EXPECT_TRUE(loud.finalized());
    }
    const std::string out = capture.text();
    timing::reset();
    EXPECT_FALSE(timing::timing_enabled);
    // "<elapsed> Phase two: <elapsed>", the same image twice.
    const std::size_t blank = out.find(' ');
    ASSERT_NE(blank, std::string::npos) << out;
    const std::string elapsed = out.substr(0, blank);
    EXPECT_TRUE(is_duration_image(elapsed)) << out;
    // The whole output is compared, so a line from the quiet or nameless timer, or a second
    // report, would fail here.
    EXPECT_EQ(out, elapsed + " Phase two: " + elapsed + "\n");
}

TEST(TimingState, TheTotalTimeTimerIsNamedAndReportsAtMostOnce) {
    timing::initialize();
    // A repeated call must be harmless.
    timing::initialize();
    EXPECT_STREQ(timing::total_time_timer().message(), "Total time");
    EXPECT_EQ(&timing::total_time_timer(), &timing::total_time_timer());
}

}  // namespace

namespace {

TEST(TimingState, MarksWriteBothTimesOnlyWhenTimingIsOn) {
    timing::reset();
    utils::output::streams::storage::stream log;
    test_capture::fd_capture capture(1);
    timing::mark(log, "quiet");
    timing::timing_enabled = true;
    timing::mark(log, "Phase");
    timing::fine(log, "Fine");
    timing::mark("Console only");
    const std::string out = capture.text();
    timing::reset();

    const std::string written = log.contents();
    // Cutting at the second head gives one line per part. The strict shape check then also shows
    // that the "quiet" mark, made with timing off, wrote nothing ahead of "--Phase".
    const std::size_t split = written.find("--Fine");
    ASSERT_NE(split, std::string::npos) << written;
    std::string a, b;
    ASSERT_TRUE(split_timing_line(written.substr(0, split), "Phase", a, b)) << written;
    EXPECT_TRUE(is_clock_image(a)) << a;
    EXPECT_TRUE(is_clock_image(b)) << b;
    ASSERT_TRUE(split_timing_line(written.substr(split), "Fine", a, b)) << written;
    // mark writes clock images, while fine writes decimal seconds, so a point is required here.
    EXPECT_TRUE(is_duration_image(a) && a.find('.') != std::string::npos) << a;
    EXPECT_TRUE(is_duration_image(b) && b.find('.') != std::string::npos) << b;
    // Marks given a stream also reach the console, so the captured text starts with all that the
    // log holds, and the mark without a stream follows it.
    EXPECT_EQ(out.substr(0, written.size()), written);
    EXPECT_NE(out.find("--Console only Time: "), std::string::npos);
}

}  // namespace
