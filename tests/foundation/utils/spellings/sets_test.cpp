/*
 * Checks when including a spelling in a set adds an element and when a case variant already there
 * prevents it.
 */
#include "utils/spellings/sets.hpp"

#include <gtest/gtest.h>

namespace {

using utils::spellings::intern;

TEST(SpellingSets, IncludeFollowsTheCaseRule) {
    namespace sets = utils::spellings::sets;
    sets::set s;
    sets::insert(s, intern("FOO"));
    sets::include(s, intern("Foo"), true);
    EXPECT_EQ(sets::mappings_inst::tables::number_of_elements(s), 1u);
    // Exact case finds no "Foo" beside "FOO", so the count now rises to 2.
    sets::include(s, intern("Foo"), false);
    EXPECT_EQ(sets::mappings_inst::tables::number_of_elements(s), 2u);
    EXPECT_TRUE(sets::is_present(s, intern("Foo"), false));
    EXPECT_FALSE(sets::is_present(s, intern("foo"), false));
    EXPECT_TRUE(sets::is_present(s, intern("foo"), true));
}

}  // namespace
