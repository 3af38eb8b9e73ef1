/*
 * Pins the exact text that name() returns for a default-constructed syntax_error.
 */
#include "st/syntax_trees.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SyntaxTrees, SyntaxErrorName) {
    const st::syntax_trees::syntax_error e;
    EXPECT_STREQ(e.name(), "ST.SYNTAX_TREES.SYNTAX_ERROR");
}

}  // namespace
