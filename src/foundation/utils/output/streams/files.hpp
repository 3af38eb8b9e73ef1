// Output file streams: characters for a file, buffered in blocks of 64 KB.
// A page or listing of ordinary size thus goes out in one write.
//
// Creating a stream with a name creates (or truncates) the file at once.
// `close` flushes and closes and reports any failure; the end of the
// stream's scope does the same on a best-effort basis, so a stream left by
// an exception never raises from its destructor.
#pragma once

#include "utils/output/files.hpp"
#include "utils/output/streams.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace utils::output::streams::files {

inline constexpr std::size_t buffer_length = 65536;

class stream : public streams::stream {
public:
    // An unopened stream.
    stream() { empty_buffer(); }
    // Creates `name`, truncating an existing file.
    explicit stream(std::string_view name) : f(name) { empty_buffer(); }
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;
    // Flushes and closes, ignoring failures.
    ~stream() override;

    void put(char c) final {
        *room_next_++ = c;
        if (room_next_ == room_end_) flush();
    }
    // Writes the buffered characters.  On failure they stay buffered.
    void flush() override;
    // Closes the file once its characters are written (`close`).
    virtual void close_file() { utils::output::files::close(f); }
    virtual std::string name() const { return f.name(); }
    // The number of buffered characters.
    std::size_t buffered() const { return static_cast<std::size_t>(room_next_ - buffer); }
    // Drops the buffered characters.
    void empty_buffer() {
        room_next_ = buffer;
        room_end_ = buffer + buffer_length;
    }

    utils::output::files::file f;
    char buffer[buffer_length];

protected:
    void put_chars_beyond_room(std::string_view text) final;
};

// A stream created without a name.
using unopened_stream = stream;

// Opens `name` as utils::output::files::create does.
void create(stream& s, std::string_view name,
            utils::output::files::opening how = utils::output::files::opening::REPLACE);
void append(stream& s, std::string_view name);
// Flushes, then closes the file.  Raises when either fails; the file is
// closed in any case.
void close(stream& s);
inline std::string name(const stream& s) { return s.name(); }

}  // namespace utils::output::streams::files
