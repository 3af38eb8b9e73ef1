// Input streams that hand out characters from a buffer refilled by
// `read_method`.
#pragma once

#include "utils/input/streams.hpp"

#include <cstddef>
#include <memory>
#include <span>

namespace utils::input::streams::buffered {

class stream : public streams::stream {
public:
    explicit stream(std::size_t buffer_length)
        : buffer_length(buffer_length),
          buffer(new char[buffer_length]),
          last(buffer_length),
          buffer_last(buffer_length) {}

    // Fills `data` from the source; returns the number of characters filled
    // (fewer than asked only at the end of the source).
    virtual std::size_t read_method(std::span<char> data) = 0;

    bool end_of_stream_method() override;
    char get_method() override;
    void take_plain_run(std::string& line) override;
    std::size_t read_block_method(char* items, std::size_t length) override;

    const std::size_t buffer_length;
    std::unique_ptr<char[]> buffer;
    std::size_t last;         // characters handed out of the buffer
    std::size_t buffer_last;  // valid characters in the buffer
};

}  // namespace utils::input::streams::buffered
