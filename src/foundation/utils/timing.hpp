// Wall-clock time images, short duration texts and the scoped phase timer.
//
// Times are calendar times with nanosecond resolution; durations are signed
// nanosecond counts shown in seconds.  All calendar parts are taken in UTC
// from the time rounded to the nearest whole second, so an image is always a
// valid clock reading (a time in the last half second of a day shows the
// next day at 00:00:00, never hour 24).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace utils::output::streams {
class stream;
}

namespace utils::timing {

using time = std::chrono::sys_time<std::chrono::nanoseconds>;
using duration = std::chrono::nanoseconds;

enum class month_style { NUMERIC, NAME, ABBREV };

// The current time of day.
time clock();

// "YYYY-MM-DD hh:mm:ss" with the month in the given style
// (05, May, May; 09, September, Sep).
std::string image(time t, month_style style = month_style::NUMERIC);
std::string month(time t, month_style style = month_style::NUMERIC);

int year(time t);
int day(time t);
int hour(time t);
int minute(time t);
int second(time t);

// The same parts of the start-up time.
int start_year();
int start_month();
int start_day();
int start_hour();
int start_minute();
int start_second();

// Seconds with a few decimals: ".500000", "2.2500", "12.345", "10000",
// "-2.0000".
std::string duration_image(duration x);
std::string fine_image(duration x);

// hours:minutes:seconds, each at least 2 digits.
std::string image(duration x);

// s cut to its first max_len characters when longer.
std::string trim(std::string_view s, std::size_t max_len);

// Whether timers and marks write their lines; off unless a caller turns it on.
extern bool timing_enabled;

// The time the module started (set by initialize()).
time startup_time();

// When timing is enabled: the line
//   "--<msg> Time: <since start-up> / <since previous mark> since start / prev"
// on standard output and to f (f is flushed), and now becomes the previous
// mark.  mark shows hh:mm:ss, fine seconds with decimals; the forms without
// f write on standard output only.
void mark(output::streams::stream& f, std::string_view msg);
void fine(output::streams::stream& f, std::string_view msg);
void mark(std::string_view msg);
void fine(std::string_view msg);

// Scoped timer: records the time at creation; at scope end (or at an
// explicit finish()) writes "<elapsed> <message>: <elapsed>" on standard
// output when timing is enabled and the timer has a message.  Reports at
// most once.
class timer {
public:
    explicit timer(const char* message = nullptr);
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    void finish();
    bool finalized() const { return finalized_; }
    time start_time() const { return start_time_; }
    const char* message() const { return message_; }

private:
    const char* message_;
    time start_time_;
    bool finalized_ = false;
};

// The "Total time" timer created at start-up; it reports at the program's
// normal end (finish()) or, through an exit handler, when the process exits.
timer& total_time_timer();

// Records the start-up time, resets the previous mark, creates the total
// time timer and registers its exit handler.  Idempotent.
void initialize();

// For tests: start-up time and previous mark become now, timing is off.
void reset();

}  // namespace utils::timing
