/*
 * Turns nanosecond wall-clock times and durations into text and writes optional timing lines on
 * standard output. Calendar images and single date parts share one rounding step, so they agree
 * for the same time. The start-up time, the previous mark and the total timer live in one lazily
 * created state; the functions that need it call initialize() first, and the first such call fixes
 * the start-up time. Marks and timers test timing_enabled at the moment they would write, so the
 * switch may change while a timer runs.
 */
#include "utils/timing.hpp"

#include <array>
#include <cstdlib>

#include "std_output/impure.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/streams/stand.hpp"

namespace utils::timing {

namespace {

using namespace std::chrono;

constexpr std::array<const char*, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The calendar and clock parts of a time, taken from the time rounded to
// the nearest whole second (halves up), so the clock never reads 24:00:00.
struct parts {
    int year, month, day, hour, minute, second;
};

// floor also holds for times before 1970, where truncation would move up: 0.7 s before the epoch
// becomes -0.2 s once the half second is added, floors to -1 s and reads 1969-12-31 23:59:59.
parts split(time t) {
    const auto secs = floor<seconds>(t + milliseconds(500));
    const auto date = floor<days>(secs);
    const year_month_day ymd{date};
    const hh_mm_ss<seconds> clock_part{secs - date};
    return {int(ymd.year()),
            int(unsigned(ymd.month())),
            int(unsigned(ymd.day())),
            int(clock_part.hours().count()),
            int(clock_part.minutes().count()),
            int(clock_part.seconds().count())};
}

// The width is a minimum: 7 at width 2 gives "07", while 123 at width 2 stays "123".
std::string pad(long long value, int width) {
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// month must be 1 to 12, since the name styles use month - 1 as an unchecked index.
std::string month_text(int month, month_style style) {
    switch (style) {
        case month_style::NUMERIC:
            return pad(month, 2);
        case month_style::NAME:
            return month_names[month - 1];
        case month_style::ABBREV:
            // Three characters can be taken from every name: the shortest, May, has exactly three.
            return std::string(month_names[month - 1], 3);
    }
    return pad(month, 2);
}

struct module_state {
    bool initialized = false;
    time startup{};
    time previous_mark{};
    timer* total = nullptr;
};

// Allocated once and never freed, so the exit handler can still use it while static objects are
// being destroyed.
module_state& state() {
    static module_state& s = *new module_state();
    return s;
}

// The total timer is never deleted, so its destructor does not run and this handler makes the last
// report. An exception leaving an exit handler would end in std::terminate, so a failed write is
// dropped.
void end_total_time_at_exit() {
    module_state& s = state();
    if (s.total == nullptr) return;
    try {
        s.total->finish();
    } catch (...) {
    }
}

}  // namespace

bool timing_enabled = false;

time clock() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::string image(time t, month_style style) {
    const parts p = split(t);
    std::string text = pad(p.year, 4);
    text += '-';
    text += month_text(p.month, style);
    text += '-';
    text += pad(p.day, 2);
    text += ' ';
    text += pad(p.hour, 2);
    text += ':';
    text += pad(p.minute, 2);
    text += ':';
    text += pad(p.second, 2);
    return text;
}

std::string month(time t, month_style style) { return month_text(split(t).month, style); }

int year(time t) { return split(t).year; }
int day(time t) { return split(t).day; }
int hour(time t) { return split(t).hour; }
int minute(time t) { return split(t).minute; }
int second(time t) { return split(t).second; }

int start_year() { return split(startup_time()).year; }
int start_month() { return split(startup_time()).month; }
int start_day() { return split(startup_time()).day; }
int start_hour() { return split(startup_time()).hour; }
int start_minute() { return split(startup_time()).minute; }
int start_second() { return split(startup_time()).second; }

std::string duration_image(duration x) {
    if (x < duration::zero()) {
        // The magnitude of the most negative count has no signed form;
        // one nanosecond less shows the same text.
        if (x == duration::min()) x += duration(1);
        std::string text(1, '-');
        text += duration_image(-x);
        return text;
    }
    const long long whole = x.count() / 1'000'000'000;
    const long long nanos = x.count() % 1'000'000'000;
    if (whole >= 10'000) return std::to_string(whole);
    // Nine digits keep the leading zeros of the fraction: 5 ms is 5000000 ns, padded to
    // "005000000" and shown as ".005000".
    const std::string decimals = pad(nanos, 9);
    // The text is cut to six characters, not rounded, so decimals shrink as the whole part grows:
    // 1.99999 s gives "1.9999" and 9999.87 s gives "9999.8".
    if (whole >= 1) return (std::to_string(whole) + "." + decimals).substr(0, 6);
    return ("." + decimals).substr(0, 7);
}

std::string fine_image(duration x) { return duration_image(x); }

std::string image(duration x) {
    std::string sign;
    if (x < duration::zero()) {
        sign = "-";
        x = x == duration::min() ? duration::max() : -x;
    }
    // The fraction is dropped and hours do not wrap at 24: 3725.9 s counts as 3725, which gives
    // "01:02:05".
    const long long total = duration_cast<seconds>(x).count();
    return sign + pad(total / 3600, 2) + ":" + pad(total / 60 % 60, 2) + ":" + pad(total % 60, 2);
}

std::string trim(std::string_view s, std::size_t max_len) {
    return std::string(s.substr(0, max_len));
}

time startup_time() {
    initialize();
    return state().startup;
}

namespace {

template <class Image>
void timing_line(output::streams::stream& f, std::string_view msg, Image&& image_of) {
    if (!timing_enabled) return;
    initialize();
    module_state& s = state();
    // One reading serves both intervals and later becomes the previous mark, so the time spent
    // writing counts towards the next interval. If a write throws, the previous mark stays as it
    // was.
    const time now = clock();
    std::string line = "--";
    line += msg;
    line += " Time: ";
    line += image_of(now - s.startup);
    line += " / ";
    line += image_of(now - s.previous_mark);
    line += " since start / prev";
    std_output::impure::put_line(line);
    output::streams::put_line(f, line);
    f.flush();
    s.previous_mark = now;
}

}  // namespace

void mark(output::streams::stream& f, std::string_view msg) {
    timing_line(f, msg, [](duration d) { return image(d); });
}

void fine(output::streams::stream& f, std::string_view msg) {
    timing_line(f, msg, [](duration d) { return duration_image(d); });
}

void mark(std::string_view msg) { mark(output::streams::stand::bit_bucket(), msg); }

void fine(std::string_view msg) { fine(output::streams::stand::bit_bucket(), msg); }

timer::timer(const char* message) : message_(message), start_time_(clock()) {}

timer::~timer() {
    // Best effort at scope end: a console that cannot be written to must not
    // turn the end of a scope into a failure.
    try {
        finish();
    } catch (...) {
    }
}

void timer::finish() {
    if (finalized_) return;
    // Set before the write and even when nothing is written: a timer finished while timing is off
    // stays silent for good, and the destructor does not retry a failed write.
    finalized_ = true;
    if (timing_enabled && message_ != nullptr) {
        const std::string elapsed = duration_image(clock() - start_time_);
        std_output::impure::put_line(elapsed + " " + message_ + ": " + elapsed);
    }
}

timer& total_time_timer() {
    initialize();
    return *state().total;
}

void initialize() {
    module_state& s = state();
    if (s.initialized) return;
    s.initialized = true;
    s.startup = clock();
    s.previous_mark = s.startup;
    s.total = new timer("Total time");
    std::atexit(end_total_time_at_exit);
}

// initialize() runs first so that a later first use cannot overwrite the values set here. The
// total timer keeps its own start time and finished state.
void reset() {
    initialize();
    module_state& s = state();
    s.startup = clock();
    s.previous_mark = s.startup;
    timing_enabled = false;
}

}  // namespace utils::timing
