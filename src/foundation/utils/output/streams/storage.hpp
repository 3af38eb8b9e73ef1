// In-memory output streams: characters collected in a growing buffer, with
// an optional limit on their number.
#pragma once

#include "utils/exceptions.hpp"
#include "utils/output/streams.hpp"
#include "utils/strings.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace utils::output::streams::storage {

// Raised by every put once the limit is reached; the first such put appends
// "..." to the collected characters.
UTILS_DECLARE_EXCEPTION(limit_reached, utils::exceptions::exception,
                        "UTILS.OUTPUT.STREAMS.STORAGE.LIMIT_REACHED");

class stream : public streams::stream {
public:
    void put(char c) final;
    void flush() override {}

    // A copy of the characters collected so far.
    virtual std::string contents() const { return std::string(buffer_ptr()); }
    // The same in a new string in the current pool.
    virtual utils::strings::string_ptr contents_on_heap() const {
        return utils::strings::to_heap(buffer_ptr());
    }
    virtual std::int32_t length() const { return chars::length(buffer); }
    virtual bool is_empty() const { return chars::length(buffer) == 0; }
    // The collected characters themselves, valid until the next put.
    virtual std::string_view buffer_ptr() const {
        auto v = chars::view(buffer);
        return {v.data(), v.size()};
    }
    virtual void set_limit(std::int32_t num_chars) { num_chars_limit = num_chars; }

    using chars = utils::strings::character_seqs;
    // Inline for the first 100 characters.
    chars::temp_seq buffer;
    // -1 once the limit has been reached.
    std::int32_t num_chars_limit = 0x7FFFFFFF;

protected:
    void put_chars_beyond_room(std::string_view text) final;

private:
    // Appends characters that are known to fit under the limit.
    void append_run(std::string_view run);
    // The largest buffer asked for so far: growth stays geometric.
    std::int32_t reserved_ = chars::initial_buffer_length;
};

inline std::string contents(const stream& s) { return s.contents(); }
inline utils::strings::string_ptr contents_on_heap(const stream& s) { return s.contents_on_heap(); }
inline std::int32_t length(const stream& s) { return s.length(); }
inline bool is_empty(const stream& s) { return s.is_empty(); }
inline std::string_view buffer_ptr(const stream& s) { return s.buffer_ptr(); }
inline void set_limit(stream& s, std::int32_t num_chars) { s.set_limit(num_chars); }

}  // namespace utils::output::streams::storage
