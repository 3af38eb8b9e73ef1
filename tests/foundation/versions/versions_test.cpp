/*
 * Checks the version strings against the raw keyword text they are cut from, so the tests hold
 * whatever the current revision is. The layout of both keywords is asserted first, because the
 * fixed offsets used afterwards fit no other layout. With the argument true, both functions give
 * one fixed placeholder instead.
 */
#include "versions/versions.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

// Whether text matches shape, where '9' in shape stands for any digit and
// every other character for itself.
bool has_shape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

TEST(Versions, RevisionAndDateAreCutFromTheGeneratedKeywords) {
    const std::string revision_keyword = versions::revision_keyword();
    const std::string date_keyword = versions::date_keyword();
    ASSERT_TRUE(has_shape(revision_keyword, "$Revision: 9.9999 $")) << revision_keyword;
    ASSERT_NE(revision_keyword[11], '0') << revision_keyword;
    ASSERT_TRUE(has_shape(date_keyword, "$Date: 9999/99/99 99:99:99 $")) << date_keyword;

    // "$Revision: " is 11 characters long, so the number is the six from index 11; "$Date: " is 7,
    // and its timestamp 19.
    EXPECT_EQ(versions::rcs_revision(), revision_keyword.substr(11, 6));
    EXPECT_EQ(versions::rcs_revision(false), versions::rcs_revision());
    EXPECT_EQ(versions::rcs_timestamp(), date_keyword.substr(7, 19));
    EXPECT_EQ(versions::rcs_timestamp(false), versions::rcs_timestamp());

    std::string tag = versions::rcs_revision();
    // Index 1 holds the dot: "1.2345" gives the tag "rel-1-2345".
    tag[1] = '-';
    EXPECT_EQ(versions::cvs_tag(), "rel-" + tag);
}

TEST(Versions, DiffableOutputShowsThePlaceholder) {
    EXPECT_EQ(versions::rcs_revision(true), "?.???");
    EXPECT_EQ(versions::rcs_timestamp(true), "?.???");
}

}  // namespace
