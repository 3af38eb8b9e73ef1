// Input streams over a string in memory, which must outlive the stream.
#pragma once

#include "utils/input/streams.hpp"

#include <string>
#include <string_view>

namespace utils::input::streams::storage {

class stream : public streams::stream {
public:
    explicit stream(std::string_view contents) : contents(contents) {}

    char get_method() override { return contents[last++]; }
    bool end_of_stream_method() override { return last >= contents.size(); }
    // "<Storage stream containing "...">" with the first 40 characters.
    std::string name() const override;
    void take_plain_run(std::string& line) override;
    std::size_t read_block_method(char* items, std::size_t length) override;

    std::string_view contents;
    std::size_t last = 0;  // characters handed out
};

}  // namespace utils::input::streams::storage
