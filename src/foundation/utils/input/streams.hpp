// Character input streams with one character of look-ahead, from which
// lines are read.  A line ends at LF, CR, CR LF or LF CR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils::input::streams {

class stream {
public:
    stream() = default;
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;
    virtual ~stream() = default;

    // The next character; only called when not at the end.
    virtual char get_method() = 0;
    virtual bool end_of_stream_method() = 0;
    virtual std::string name() const = 0;

    // Appends to `line` the characters up to (not including) the next CR or
    // LF, stopping wherever that is cheap; the stream's position moves past
    // them.  Streams that hold their characters in a buffer override it so
    // lines are taken a run at a time; the default takes nothing.
    virtual void take_plain_run(std::string& line);

    // Copies the next characters into `items`, up to `length` of them, and
    // returns how many; fewer than `length` only at the end of the stream.
    // The look-ahead character is not consulted.  The default takes them
    // one at a time through get_method; streams that hold their characters
    // in a buffer override it to copy whole runs.
    virtual std::size_t read_block_method(char* items, std::size_t length);

    char char_to_ignore = '#';  // not consulted here
    bool look_ahead = false;
    char look_ahead_char = '\0';
};

// The look-ahead character if there is one, else raw_get.
char get(stream& s);
// UTILS.READ_PAST_EOF with name & ": read past EOF" at the end, else the
// next character.
char raw_get(stream& s);
// False while a look-ahead character is pending.
bool end_of_stream(stream& s);
// The next line without its terminator; a last line may lack one.  Raises
// UTILS.READ_PAST_EOF when the stream is already at its end.
std::string get_line(stream& s);
// Fills `items` as from get until it is full or the stream ends; returns
// the number of characters filled.  Characters are copied a block at a time
// where the stream can.
std::size_t read(stream& s, char* items, std::size_t length);
inline void prevent_warning(stream&) {}

}  // namespace utils::input::streams
