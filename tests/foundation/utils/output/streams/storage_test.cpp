/*
 * Exercises the in-memory stream that collects output in a growing buffer, with an optional limit
 * on its length. Single characters and whole strings take different entry points but must leave
 * the same contents. Reading does not empty the buffer, so a stream can be read, extended and read
 * again.
 */
#include "utils/output/streams.hpp"
#include "utils/output/streams/storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

namespace streams = utils::output::streams;
namespace storage = utils::output::streams::storage;

TEST(StorageStream, LimitAppendsMarkerOnceAndEveryLaterPutRaises) {
    // One character at a time and in one string: same result.
    for (bool whole : {false, true}) {
        storage::stream s;
        s.set_limit(3);
        if (whole) {
            EXPECT_THROW(streams::put(s, "abcd"), storage::limit_reached);
        } else {
            streams::put(s, "abc");
            EXPECT_THROW(s.put('d'), storage::limit_reached);
        }
        EXPECT_EQ(s.contents(), "abc...");
        EXPECT_THROW(s.put('e'), storage::limit_reached);
        EXPECT_EQ(s.contents(), "abc...");
        // Three characters plus the three of the marker: the marker counts in the length although
        // it lies beyond the limit.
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
        // Odd and even positions use different entry points, so growth is met by both; the cycling
        // alphabet makes a lost or moved character visible.
        if (i % 2 == 0)
            s.put(c);
        else
            streams::put(s, std::string_view(&c, 1));
    }
    EXPECT_EQ(s.contents(), expected);
    EXPECT_EQ(s.length(), 1000);
    // The heap copy belongs to the caller, who reads it before dispose.
    utils::strings::string_ptr p = s.contents_on_heap();
    EXPECT_EQ(utils::strings::text(p), expected);
    utils::strings::dispose(p);
}

// Runs of every size, put in a row, come out whole however the buffer grows
// under them; a run that crosses a limit past the inline buffer keeps what
// fits, then marks and raises.
TEST(StorageStream, RunsOfAnySizeGrowTheBufferAndMeetTheLimit) {
    for (std::size_t run : {1u, 7u, 99u, 100u, 101u, 250u, 5000u}) {
        storage::stream s;
        std::string expected;
        // Each run has another letter than the one before, so a run copied to the wrong place
        // shows. The loop stops at the first total of at least 20000, for example 20006 with runs
        // of 7.
        for (int i = 0; expected.size() < 20000; ++i) {
            const std::string text(run, static_cast<char>('a' + i % 26));
            expected += text;
            streams::put(s, text);
        }
        EXPECT_EQ(s.buffer_ptr(), expected) << run;
        EXPECT_EQ(s.length(), static_cast<std::int32_t>(expected.size())) << run;
    }
    storage::stream s;
    s.set_limit(1000);
    streams::put(s, std::string(400, 'x'));
    streams::put(s, std::string(400, 'y'));
    // 400 + 400 leaves room for 200 of the 1000, so the third run is cut in the middle before the
    // marker is added.
    EXPECT_THROW(streams::put(s, std::string(400, 'z')), storage::limit_reached);
    EXPECT_EQ(s.contents(),
              std::string(400, 'x') + std::string(400, 'y') + std::string(200, 'z') + "...");
}

}  // namespace
