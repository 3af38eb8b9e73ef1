// Input file streams: a file read through a 4096-character buffer.
#pragma once

#include "utils/input/files.hpp"
#include "utils/input/streams/buffered.hpp"

#include <string>
#include <string_view>

namespace utils::input::streams::files {

inline constexpr std::size_t buffer_length = 4096;

class stream : public buffered::stream {
public:
    // An unopened stream.
    stream() : buffered::stream(files::buffer_length) {}
    // Opens `name`; UTILS.FILE_NOT_FOUND when that fails.
    explicit stream(std::string_view name) : buffered::stream(files::buffer_length), f(name) {}

    std::size_t read_method(std::span<char> data) override { return f.read(data); }
    std::string name() const override { return f.name(); }

    utils::input::files::file f;
};

void open(stream& s, std::string_view name);
void close(stream& s);

}  // namespace utils::input::streams::files
