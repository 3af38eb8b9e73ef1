/*
 * Checks the language state behind the wording of messages and comments. Two values are kept: the
 * current language, which selects the words, and the first one set through the enum overload,
 * which default_language() reports. The word functions need a current language to be set first and
 * throw constraint_error otherwise.
 */
#include "st/languages.hpp"

#include <gtest/gtest.h>

#include "utils/exceptions.hpp"

namespace {

using namespace st::languages;

// The language state is shared by all tests in the process, so it is reset on both sides of each
// one.
class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

// get_cur_lang() returns the undefined value as it is, whereas current_language() and the
// functions that depend on a language refuse it.
TEST_F(LanguagesTest, UndefinedAtStartFailsLanguageWords) {
    EXPECT_EQ(get_cur_lang(), all_source_language::UNDEFINED_LANGUAGE);
    EXPECT_THROW(current_language(), utils::constraint_error);
    EXPECT_THROW(default_language(), utils::constraint_error);
    EXPECT_THROW(module_display_string(), utils::constraint_error);
    EXPECT_THROW(comment_prefix(comment_type::LINE_COMMENT, comment_location_type::START),
                 utils::constraint_error);
}

// Java is set first and Ada second, so the default stays Java while the current language moves on.
// Unsetting clears the current language only.
TEST_F(LanguagesTest, FirstLanguageSeenIsKept) {
    set_current_language(all_source_language::JAVA_LANGUAGE);
    set_current_language(all_source_language::ADA_LANGUAGE);
    EXPECT_EQ(default_language(), all_source_language::JAVA_LANGUAGE);
    EXPECT_EQ(current_language(), all_source_language::ADA_LANGUAGE);
    unset_current_language();
    EXPECT_THROW(current_language(), utils::constraint_error);
    EXPECT_EQ(default_language(), all_source_language::JAVA_LANGUAGE);
}

// The comparison is exact, dot and case included: ".JAVA" and "java" both give Ada, as does every
// other suffix here, even the empty one.
TEST_F(LanguagesTest, SuffixSelectsJavaOnlyForExactDotJava) {
    struct {
        const char* suffix;
        all_source_language expected;
    } cases[] = {
        {".java", all_source_language::JAVA_LANGUAGE}, {".JAVA", all_source_language::ADA_LANGUAGE},
        {"java", all_source_language::ADA_LANGUAGE},   {".adb", all_source_language::ADA_LANGUAGE},
        {"", all_source_language::ADA_LANGUAGE},
    };
    for (const auto& c : cases) {
        set_current_language(std::string_view(c.suffix));
        EXPECT_EQ(current_language(), c.expected) << c.suffix;
    }
    // The suffix form leaves the first language alone.
    EXPECT_THROW(default_language(), utils::constraint_error);
}

// Ada has no block comments, so all three positions of a block give the same "-- ". In Java the
// start, middle and ending markers differ, and the ending one has no trailing space.
TEST_F(LanguagesTest, WordsAndCommentMarkers) {
    struct {
        all_source_language lang;
        const char* module;
        const char* proc;
        const char* thr;
        const char* start;
        const char* middle;
        const char* ending;
        const char* line;
    } cases[] = {
        {all_source_language::JAVA_LANGUAGE, "Class", "Method", "throw", "/* ", " * ", " */",
         "// "},
        {all_source_language::ADA_LANGUAGE, "Module", "Subp", "raise", "-- ", "-- ", "-- ", "-- "},
    };
    for (const auto& c : cases) {
        set_current_language(c.lang);
        EXPECT_EQ(module_display_string(), c.module);
        EXPECT_EQ(procedure_keyword_string(), c.proc);
        EXPECT_EQ(throw_display_string(), c.thr);
        EXPECT_EQ(comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::START),
                  c.start);
        EXPECT_EQ(comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::MIDDLE),
                  c.middle);
        EXPECT_EQ(comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::ENDING),
                  c.ending);
        // Asking for the middle of a line comment shows that the comment type decides before the
        // position: Java gives "// " here, not " * ".
        EXPECT_EQ(comment_prefix(comment_type::LINE_COMMENT, comment_location_type::MIDDLE),
                  c.line);
    }
}

// Names are matched without regard to case. The result comes back through the second argument, and
// the return value tells whether the name was known.
TEST_F(LanguagesTest, LiteralNames) {
    all_source_language l{};
    EXPECT_TRUE(value("java_language", l));
    EXPECT_EQ(l, all_source_language::JAVA_LANGUAGE);
    EXPECT_TRUE(value("ADA_LANGUAGE", l));
    EXPECT_EQ(l, all_source_language::ADA_LANGUAGE);
    EXPECT_FALSE(value("COBOL_LANGUAGE", l));
    EXPECT_EQ(
        utils::spellings::to_string(language_spelling(all_source_language::UNDEFINED_LANGUAGE)),
        "UNDEFINED_LANGUAGE");
}

}  // namespace
