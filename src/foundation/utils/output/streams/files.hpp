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
    stream() = default;
    // Creates `name`, truncating an existing file.
    explicit stream(std::string_view name) : f(name) {}
    // Flushes and closes, ignoring failures.
    ~stream() override;

    void put(char c) final {
        buffer[buffer_last++] = c;
        if (buffer_last == buffer_length) flush();
    }
    // Writes the buffered characters.  On failure they stay buffered.
    void flush() override;
    void put_chars(std::string_view text) final;
    virtual std::string name() const { return f.name(); }

    utils::output::files::file f;
    char buffer[buffer_length];
    std::size_t buffer_last = 0;  // number of buffered characters
};

// A stream created without a name.
using unopened_stream = stream;

void create(stream& s, std::string_view name, bool must_not_exist = false);
void append(stream& s, std::string_view name);
// Flushes, then closes the file.  Raises when either fails; the file is
// closed in any case.
void close(stream& s);
inline std::string name(const stream& s) { return s.name(); }

}  // namespace utils::output::streams::files
