// The formatting filter: a stream on top of another stream that indents
// lines, counts lines and columns, stops runaway output with a line limit,
// comments lines out and can suppress output altogether.
#pragma once

#include "utils/exceptions.hpp"
#include "utils/output/streams.hpp"

#include <cstdint>

namespace utils::output::streams::formatted {

// Raised, without a message, after the line "...." when more line feeds were
// written than the limit allows.  The limit is lifted by then.
UTILS_DECLARE_EXCEPTION(line_limit_exceeded, utils::exceptions::exception,
                        "UTILS.OUTPUT.STREAMS.FORMATTED.LINE_LIMIT_EXCEEDED");

inline constexpr std::int32_t default_indentation = 2;
// The line limit when none is set.
inline constexpr std::int32_t no_line_limit = 0x7FFFFFFF;

class stream : public streams::stream {
public:
    // `underlying` receives the characters; a null one makes the first put
    // raise CONSTRAINT_ERROR.
    explicit stream(stream_ptr underlying) : underlying(underlying) {}

    void put(char c) override;
    void flush() override;

    virtual void indent(std::int32_t by);
    // Never below column 1.
    virtual void outdent(std::int32_t by);
    virtual std::int32_t cur_line() const { return line; }
    virtual std::int32_t cur_column() const { return column; }
    // Allows `num_lines` more line feeds; the one after them raises.
    virtual void set_line_limit(std::int32_t num_lines);

    stream_ptr underlying;
    std::int32_t start_column = 1;  // 1 + indentation
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::int32_t line_limit = no_line_limit;
    std::int32_t lines_written = 0;
    bool output_suppressed = false;
    bool commented_out = false;  // each line begins with "--"
};

// Scoped guards: each sets its stream up when created and restores it when
// its scope ends, also when an exception leaves the scope.

class indented_by {
public:
    indented_by(stream& s, std::int32_t by) : s(s), by(by) { s.indent(by); }
    ~indented_by() { s.outdent(by); }
    indented_by(const indented_by&) = delete;
    indented_by& operator=(const indented_by&) = delete;

private:
    stream& s;
    std::int32_t by;
};

class indented {
public:
    explicit indented(stream& s) : guard(s, default_indentation) {}

private:
    indented_by guard;
};

// Limits the lines written in its scope; at the end the limit is lifted and
// the indentation is what it was at the start.
class limit_lines {
public:
    limit_lines(stream& s, std::int32_t num_lines) : s(s), old_start_column(s.start_column) {
        s.set_line_limit(num_lines);
    }
    ~limit_lines() {
        s.set_line_limit(no_line_limit);
        s.start_column = old_start_column;
    }
    limit_lines(const limit_lines&) = delete;
    limit_lines& operator=(const limit_lines&) = delete;

private:
    stream& s;
    std::int32_t old_start_column;
};

class with_commenting_out {
public:
    explicit with_commenting_out(stream& s) : s(s), old_commented_out(s.commented_out) {
        s.commented_out = true;
    }
    ~with_commenting_out() { s.commented_out = old_commented_out; }
    with_commenting_out(const with_commenting_out&) = delete;
    with_commenting_out& operator=(const with_commenting_out&) = delete;

private:
    stream& s;
    bool old_commented_out;
};

// Nothing is written or counted in its scope.
class suppress_output {
public:
    explicit suppress_output(stream& s) : s(s), old_suppressed(s.output_suppressed) {
        s.output_suppressed = true;
    }
    ~suppress_output() { s.output_suppressed = old_suppressed; }
    suppress_output(const suppress_output&) = delete;
    suppress_output& operator=(const suppress_output&) = delete;

private:
    stream& s;
    bool old_suppressed;
};

}  // namespace utils::output::streams::formatted
