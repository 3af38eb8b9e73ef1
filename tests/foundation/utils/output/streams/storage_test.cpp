#include "utils/output/streams.hpp"
#include "utils/output/streams/storage.hpp"

#include <gtest/gtest.h>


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
        if (i % 2 == 0)
            s.put(c);
        else
            streams::put(s, std::string_view(&c, 1));
    }
    EXPECT_EQ(s.contents(), expected);
    EXPECT_EQ(s.length(), 1000);
    utils::strings::string_ptr p = s.contents_on_heap();
    EXPECT_EQ(utils::strings::text(p), expected);
    utils::strings::dispose(p);
}

}  // namespace
