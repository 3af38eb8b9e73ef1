// Statistics objects of the arithmetic modules: each prints a text its
// module builds, through the console writer.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "std_output/impure.hpp"
#include "utils/statistics.hpp"

namespace utils::arithmetic::detail {

class text_statistics final : public statistics::statistics_object {
public:
    text_statistics(int min_verbosity, std::function<std::string(int)> text)
        : statistics_object(min_verbosity), text_(std::move(text)) {}
    void print_stats_method(int verbosity) override {
        std_output::impure::put_string(text_(verbosity));
    }

private:
    std::function<std::string(int)> text_;
};

// Registers a never-destroyed statistics object.
inline void register_statistics(int min_verbosity, std::function<std::string(int)> text) {
    (void)*new text_statistics(min_verbosity, std::move(text));
}

}  // namespace utils::arithmetic::detail
