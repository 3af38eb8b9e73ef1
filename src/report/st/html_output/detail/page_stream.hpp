// The parts of the page stream that its escaping rules do not show: the
// text an escaped value keeps, and the list of a template's holes, found
// when the program is compiled.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace st::html_output::page_stream::detail {

// The text of an escaped value: kept inside the value when it is short (most
// names are), so that a value made for one hole costs no allocation, and in
// a string of its own otherwise.
class value_text {
public:
    value_text() = default;
    value_text(const value_text& other) { *this = other; }
    value_text(value_text&& other) noexcept { *this = std::move(other); }
    value_text& operator=(const value_text& other) {
        if (this == &other) return *this;
        long_ = other.long_;
        length_ = other.length_;
        std::copy_n(other.short_, short_length(), short_);
        return *this;
    }
    value_text& operator=(value_text&& other) noexcept {
        if (this == &other) return *this;
        long_ = std::move(other.long_);
        length_ = other.length_;
        std::copy_n(other.short_, short_length(), short_);
        // A value moved from holds no text rather than a length without one.
        other.length_ = 0;
        return *this;
    }
    // Takes a text that was made elsewhere.
    explicit value_text(std::string text) {
        if (text.size() <= short_capacity) {
            std::copy_n(text.data(), text.size(), short_);
            length_ = text.size();
        } else {
            long_ = std::move(text);
            length_ = long_.size();
        }
    }

    // Room for `length` characters, which the caller fills.
    char* room(std::size_t length) {
        length_ = length;
        if (length <= short_capacity) return short_;
        long_.resize(length);
        return long_.data();
    }
    std::string_view view() const {
        return {length_ <= short_capacity ? short_ : long_.data(), length_};
    }

private:
    static constexpr std::size_t short_capacity = 120;
    std::size_t short_length() const { return length_ <= short_capacity ? length_ : 0; }

    std::string long_;
    std::size_t length_ = 0;
    char short_[short_capacity];
};

// The decimal digits of a number in a hole, kept in the hole, so that a
// number costs no allocation.
struct digits {
    char text[24];
};

// The digits of the number, '-' first for a negative one, written to `d`.
std::string_view digits_of(std::uint64_t magnitude, bool negative, digits& d);
template <std::integral T>
std::string_view digits_of(T n, digits& d) {
    if constexpr (std::signed_integral<T>) {
        if (n < 0)
            return digits_of(static_cast<std::uint64_t>(-(static_cast<std::int64_t>(n) + 1)) + 1,
                             true, d);
    }
    return digits_of(static_cast<std::uint64_t>(n), false, d);
}

// Compiling stops here when a template's holes and its places disagree: the
// throw is not allowed in a constant expression.
consteval void check_holes(std::string_view text, std::size_t places) {
    unsigned used = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || text[i + 1] < '0' || text[i + 1] > '9') continue;
        const std::size_t hole = static_cast<std::size_t>(text[i + 1] - '0');
        if (hole == 0 || hole > places) throw "a hole of the template names no value";
        used |= 1u << (hole - 1);
        ++i;
    }
    if (used != (1u << places) - 1) throw "a value fills no hole of the template";
}

// Where the holes of a template are, found when the program is compiled,
// so that writing a page does not look for them: for each hole in order,
// its place in the text and the value that fills it.
inline constexpr std::size_t max_holes = 24;
struct hole_list {
    struct hole {
        std::uint32_t at = 0;    // the '%' of "%<digit>"
        std::uint8_t value = 0;  // 0 for "%1"
    };
    hole holes[max_holes] = {};
    std::size_t count = 0;
};

consteval hole_list holes_of(std::string_view text) {
    hole_list list;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || text[i + 1] < '1' || text[i + 1] > '9') continue;
        if (list.count == max_holes) throw "a template has more holes than max_holes";
        list.holes[list.count++] = {static_cast<std::uint32_t>(i),
                                    static_cast<std::uint8_t>(text[i + 1] - '1')};
        ++i;
    }
    return list;
}

}  // namespace st::html_output::page_stream::detail
