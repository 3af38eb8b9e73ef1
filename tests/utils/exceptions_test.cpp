/*
 * Checks that a raised exception carries its upper-case dotted name and that the message gains one
 * blank in front.
 */
#include "utils/exceptions.hpp"

#include <gtest/gtest.h>

TEST(Exceptions, RaiseExceptionPutsOneBlankInFrontAndKeepsTheName) {
    try {
        utils::exceptions::raise_exception<utils::file_not_found>("a.xml: file not found");
        FAIL() << "nothing raised";
    } catch (const utils::exceptions::exception& e) {
        EXPECT_STREQ(e.name(), "UTILS.FILE_NOT_FOUND");
        EXPECT_EQ(e.message(), " a.xml: file not found");
    }
}
