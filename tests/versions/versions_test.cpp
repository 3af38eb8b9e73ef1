/*
 * Checks the revision and timestamp texts against the keyword strings they are cut from, so the
 * tests hold for whichever revision was generated.
 */
#include "versions/versions.hpp"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Versions, RevisionAndDateAreCutFromTheGeneratedKeywords) {
    const std::string revision_keyword = versions::revision_keyword();
    const std::string date_keyword = versions::date_keyword();
    // The shape is asserted first, because the fixed positions used below depend on it.
    ASSERT_TRUE(std::regex_match(revision_keyword, std::regex(R"(\$Revision: [1-9]\.[0-9]{4} \$)")))
        << revision_keyword;
    ASSERT_TRUE(std::regex_match(
        date_keyword, std::regex(R"(\$Date: [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \$)")))
        << date_keyword;

    // "$Revision: " is 11 characters long and a revision such as 1.2345 has 6; "$Date: " is 7 long
    // and the date with its time 19.
    EXPECT_EQ(versions::rcs_revision(), revision_keyword.substr(11, 6));
    EXPECT_EQ(versions::rcs_revision(false), versions::rcs_revision());
    EXPECT_EQ(versions::rcs_timestamp(), date_keyword.substr(7, 19));
    EXPECT_EQ(versions::rcs_timestamp(false), versions::rcs_timestamp());

    std::string tag = versions::rcs_revision();
    // The dot stands at index 1 because the major number is one digit, so 1.2345 gives
    // "rel-1-2345".
    tag[1] = '-';
    EXPECT_EQ(versions::cvs_tag(), "rel-" + tag);
}

TEST(Versions, DiffableOutputShowsThePlaceholder) {
    EXPECT_EQ(versions::rcs_revision(true), "?.???");
    EXPECT_EQ(versions::rcs_timestamp(true), "?.???");
}

}  // namespace
