/*
 * Checks that append and character_at are inverses, both for valid code points and for bytes that
 * are not valid UTF-8. The first test goes from code point to bytes and back; the second goes from
 * bytes to characters and back, so that damaged text survives unchanged.
 */
#include "utils/strings/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace utf8 = utils::strings::utf8;

// Every code point (surrogates are none) is written and read back whole.
TEST(Utf8, EveryCodePointRoundTrips) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        utf8::append(text, c);
        // The length grows at 0x80, 0x800 and 0x10000: 0x7FF takes two bytes and 0x800 takes
        // three.
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(text.size(), length) << std::hex << static_cast<unsigned>(c);
        // The added "x" shows that reading stops at the end of the sequence and takes nothing from
        // the byte after it.
        const utf8::character read = utf8::character_at(text + "x", 0);
        ASSERT_EQ(read.value, c) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(read.length, length) << std::hex << static_cast<unsigned>(c);
    }
}

// A byte that begins no well-formed sequence is one character, which
// stands for that byte and is written back as it.
TEST(Utf8, IllFormedBytesAreCharactersOfTheirOwn) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::size_t> lengths;  // of the characters in turn
    } cases[] = {
        {"stray continuation", "\x80\xbf", {1, 1}},
        {"lead byte cut short by the end", "a\xe2\x82", {1, 1, 1}},
        {"lead byte cut short by ASCII", "\xc3(", {1, 1}},
        {"overlong two bytes", "\xc0\xaf", {1, 1}},
        {"overlong three bytes", "\xe0\x80\xaf", {1, 1, 1}},
        {"surrogate", "\xed\xa0\x80", {1, 1, 1}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {1, 1, 1, 1}},
        {"no lead byte above F4", "\xf5\x80", {1, 1}},
        {"well-formed between", "\xff\xc3\xa9\xfe", {1, 2, 1}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> lengths;
        std::string written;
        // The loop header has no step: the position moves by the length of the character just
        // read, so that length must never be 0.
        for (std::size_t at = 0; at < c.text.size();) {
            const utf8::character ch = utf8::character_at(c.text, at);
            // A valid character of one byte is below 0x80, so a single byte from 0x80 up must be
            // ill-formed. Byte 0x80 reads as ill_formed_base + 0x80, a value append turns back
            // into that byte.
            if (ch.length == 1 && static_cast<unsigned char>(c.text[at]) >= 0x80) {
                EXPECT_EQ(ch.value, utf8::ill_formed_base + static_cast<unsigned char>(c.text[at]))
                    << c.what;
            }
            utf8::append(written, ch.value);
            lengths.push_back(ch.length);
            at += ch.length;
        }
        EXPECT_EQ(lengths, c.lengths) << c.what;
        EXPECT_EQ(written, c.text) << c.what;
    }
}

}  // namespace
