// The characters of UTF-8 text, for code that matches text character by
// character.  Text is bytes: a byte that does not begin a well-formed
// sequence (a stray continuation byte, a lead byte whose sequence is cut
// short, overlong or out of range, a surrogate) is a character of its own,
// so every text splits into characters and nothing is lost or merged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils::strings::utf8 {

// A byte that is no part of a well-formed sequence stands for the value
// ill_formed_base + the byte: above every code point, so it equals no
// character of well-formed text, and two such bytes are equal only when
// they are the same byte.
inline constexpr char32_t ill_formed_base = 0x110000;

struct character {
    char32_t value;      // the code point, or ill_formed_base + the byte
    std::size_t length;  // in bytes, from 1 to 4
};

// The character that begins at byte `at` (below s.size()).
inline character character_at(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return {b, 1};
    const character ill_formed{ill_formed_base + b, 1};
    // The length of the sequence and the range its second byte must lie in,
    // which rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0Fu;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07u;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return ill_formed;
    }
    if (s.size() - at < length) return ill_formed;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        if (i == 1 ? (c < low || c > high) : (c & 0xC0u) != 0x80u) return ill_formed;
        value = (value << 6) | (c & 0x3Fu);
    }
    return {value, length};
}

// Appends the character: the UTF-8 form of a code point, or the byte itself
// for a value that stands for an ill-formed byte.
inline void append(std::string& out, char32_t value) {
    if (value >= ill_formed_base) {
        out += static_cast<char>(value - ill_formed_base);
    } else if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace utils::strings::utf8
