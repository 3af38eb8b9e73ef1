/*
 * Checks how a raised exception carries its name and message, how text is squeezed onto one line,
 * and how exc_message renders an exception handed over directly or as an exception_ptr. Root
 * failures get one prefix, other exceptions a second one with a question mark.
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

TEST(Exceptions, SingleLineCutsAndFlattensLineEnds) {
    using utils::exceptions::single_line;
    EXPECT_EQ(single_line("a\nb\rc", 100), "a b c");
    // The limit applies to the flattened text too: the four characters kept are "abc" and the line
    // feed, which becomes a blank.
    EXPECT_EQ(single_line("abc\ndef", 4), "abc ");
    EXPECT_EQ(single_line("abc", 0), "");
}

TEST(Exceptions, ExcMessageTellsRootFailuresFromOthers) {
    using utils::exceptions::exc_message;
    EXPECT_EQ(exc_message(utils::file_not_found(" x: file not found")),
              " -- failed:  x: file not found");
    EXPECT_EQ(exc_message(utils::failed(" mkdir d")), " -- failed:  mkdir d");
    EXPECT_EQ(exc_message(std::make_exception_ptr(utils::command_failed(" c"))), " -- failed:  c");

    // Not one of the eight: name and message on one line.
    const std::string other = exc_message(utils::constraint_error(" index\nout"));
    EXPECT_EQ(other.rfind(" -- failed?: ", 0), 0u) << other;
    EXPECT_NE(other.find("CONSTRAINT_ERROR"), std::string::npos);
    EXPECT_NE(other.find(" index out"), std::string::npos);
    EXPECT_EQ(other.find('\n'), std::string::npos);
    EXPECT_EQ(exc_message(utils::simulate_abort("s")).rfind(" -- failed?: ", 0), 0u);
    // An int is no exception class, so this covers a pointer whose content offers neither name nor
    // message.
    EXPECT_EQ(exc_message(std::make_exception_ptr(42)).rfind(" -- failed?: ", 0), 0u);
    EXPECT_NE(exc_message(std::bad_alloc()).find("STORAGE_ERROR"), std::string::npos);
}
