/*
 * Checks the in-memory output stream: its length limit, its growth, and the text that the shared
 * put functions produce for numbers. Characters and strings go in through either the stream's own
 * put or the free functions in streams, and both must append to the same contents. Reading the
 * contents does not empty the stream, so a test can read, write more and read again.
 */
#include "utils/output/streams.hpp"
#include "utils/output/streams/storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

namespace streams = utils::output::streams;
namespace storage = utils::output::streams::storage;

TEST(StorageStream, LimitAppendsMarkerOnceAndEveryLaterPutRaises) {
    // One character at a time and in one string: same result.
    for (bool whole : {false, true}) {
        // A fresh stream for each round, since a stream that has hit its limit keeps raising.
        storage::stream s;
        s.set_limit(3);
        if (whole) {
            // The three characters that fit are kept even though the string as a whole is too
            // long.
            EXPECT_THROW(streams::put(s, "abcd"), storage::limit_reached);
        } else {
            streams::put(s, "abc");
            EXPECT_THROW(s.put('d'), storage::limit_reached);
        }
        EXPECT_EQ(s.contents(), "abc...");
        EXPECT_THROW(s.put('e'), storage::limit_reached);
        EXPECT_EQ(s.contents(), "abc...");
        // The marker is not counted against the limit: 3 characters plus 3 dots give 6.
        EXPECT_EQ(s.length(), 6);
    }
    try {
        storage::stream s;
        s.set_limit(0);
        s.put('x');
    } catch (const storage::limit_reached& e) {
        EXPECT_STREQ(e.name(), "UTILS.OUTPUT.STREAMS.STORAGE.LIMIT_REACHED");
    }
}

TEST(StorageStream, KeepsContentsAcrossReads) {
    storage::stream s;
    EXPECT_TRUE(s.is_empty());
    streams::put_line(s, "one");
    EXPECT_EQ(s.contents(), "one\n");
    streams::put(s, "two");
    EXPECT_EQ(s.buffer_ptr(), "one\ntwo");
    EXPECT_FALSE(s.is_empty());
}

TEST(StorageStream, GrowsPastItsInlineBufferAndCopiesToTheHeap) {
    storage::stream s;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        expected += c;
        // Even positions use the stream's own put and odd ones the string version, so growth is
        // crossed by both in turn.
        if (i % 2 == 0)
            s.put(c);
        else
            streams::put(s, std::string_view(&c, 1));
    }
    EXPECT_EQ(s.contents(), expected);
    EXPECT_EQ(s.length(), 1000);
    // The heap copy belongs to the caller, who gives it back with dispose.
    utils::strings::string_ptr p = s.contents_on_heap();
    EXPECT_EQ(utils::strings::text(p), expected);
    utils::strings::dispose(p);
}

TEST(OutputStreams, NumberImages) {
    struct number_case {
        std::int64_t value;
        char separator;
        const char* expected;
    };
    // 999 and 1000 sit on either side of the first separator, and '\0' asks for no grouping. The
    // smallest 64-bit value has no positive counterpart in its type, so negating it before
    // printing would overflow.
    const number_case cases[] = {
        {0, ',', "0"},
        {999, ',', "999"},
        {1000, ',', "1,000"},
        {1234567, ',', "1,234,567"},
        {-1234567, '\0', "-1234567"},
        {std::numeric_limits<std::int64_t>::min(), ',', "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        storage::stream s;
        streams::put(s, c.value, c.separator);
        EXPECT_EQ(s.contents(), c.expected);
    }
    // The same edges for other widths; leaving out the separator gives plain digits.
    storage::stream s;
    streams::put(s, std::numeric_limits<std::int32_t>::min(), ',');
    streams::put(s, ' ');
    streams::put(s, std::numeric_limits<std::uint64_t>::max(), ',');
    streams::put(s, ' ');
    streams::put(s, std::uint32_t{4294967295u});
    EXPECT_EQ(s.contents(), "-2,147,483,648 18,446,744,073,709,551,615 4294967295");
}

}  // namespace
