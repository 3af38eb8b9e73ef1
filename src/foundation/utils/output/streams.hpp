// Character output streams.
//
// A stream is anything that accepts characters one at a time: files, texts
// built in memory, the console and the formatting filter that adds
// indentation and line counting on top of another stream.  Every stream
// provides `put` of one character and `flush`; everything else (strings,
// lines, numbers) is built on the single-character put and works on any
// stream of the class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace utils::output::streams {

class stream {
public:
    stream() = default;
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;
    virtual ~stream() = default;

    // Puts one character.
    virtual void put(char c) = 0;
    // Hands buffered characters on to where they are going.
    virtual void flush() = 0;

    // Element-wise write: each byte is one character through `put`.
    void write(std::string_view items) { put_chars(items); }

    // Puts every character of `text` in order.  The effect is exactly that of
    // calling `put` for each character.  A text shorter than the room the
    // stream has left is copied there at once, without a call; any other
    // goes to put_chars_beyond_room.
    void put_chars(std::string_view text) {
        if (text.size() < static_cast<std::size_t>(room_end_ - room_next_)) {
            std::memcpy(room_next_, text.data(), text.size());
            room_next_ += text.size();
            return;
        }
        put_chars_beyond_room(text);
    }

protected:
    // The texts that do not fit the room: each character through `put`.
    // Streams that buffer override it to copy whole runs at a time.
    virtual void put_chars_beyond_room(std::string_view text);

    // The room: where the next character goes and the end of the space the
    // stream has for it.  A stream that buffers keeps them on its buffer; a
    // text is copied there only when it leaves room behind it, so a stream
    // that must act when its buffer is full sees that in its own code.  None
    // for a stream that takes every text itself.
    char* room_next_ = nullptr;
    char* room_end_ = nullptr;
};

// A reference to any stream of the class.
using stream_ptr = stream*;

inline void put(stream& s, char c) { s.put(c); }
// Each character of `text` in order.
inline void put(stream& s, std::string_view text) { s.put_chars(text); }
// Each character of `text`, then LF.
void put_line(stream& s, std::string_view text);
// One LF.
inline void new_line(stream& s) { s.put('\n'); }

// Decimal image of a number: '-' in front of a negative value, digits
// grouped by three with `separator` between groups unless it is NUL.
// Built on the stack, never on the heap.
void put(stream& s, std::int32_t x, char separator = '\0');
void put(stream& s, std::int64_t x, char separator = '\0');
void put(stream& s, std::uint32_t x, char separator = '\0');
void put(stream& s, std::uint64_t x, char separator = '\0');

}  // namespace utils::output::streams
