/*
 * Writes small XML rule files, has them read into the global rule set, and checks the severity
 * level that a message then receives. The helpers at the top build rule text, the fixture writes
 * and reads the file, and level_of passes one message to the matcher. Tests cover how matching
 * rules combine, how attributes are compared, and which files are refused. Rules, the name of the
 * file in force and the error count live outside the fixture, so they are reset around each test.
 */
#include "st/message_patterns.hpp"

#include <gtest/gtest.h>

#include <string>

#include "st/inspection_configuration.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"

namespace {

using namespace st::message_patterns;
namespace leveling = st::message_leveling_and_suppression;
namespace config = st::inspection_configuration;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using age = st::message_attributes::message_age_enum;
using flag = st::message_attributes::precomputed_message_attribute_kind;

// Small rule files: rule(level, specifiers...) inside one root element.
std::string rule(std::string_view level, std::string_view specifiers = "", std::string_view counts = "") {
    // The counts text is placed directly after the element name, so a non-empty value must begin
    // with a blank, as in " Num_Bool_Specifiers=\"0\"".
    return "<Message_Rule Matching_Probability=\"" + std::string(level) + "\"><Message_Pattern" +
           std::string(counts) + ">" + std::string(specifiers) + "</Message_Pattern></Message_Rule>";
}
std::string text_is(std::string_view pattern, std::string_view name = "Text", bool complemented = false) {
    // Name and pattern go into the attributes unescaped; a quote, ampersand or opening angle
    // bracket in them would change the XML itself.
    return "<String_Specifier Name_Of_String_Attribute=\"" + std::string(name) + "\" String_To_Match=\"" +
           std::string(pattern) + "\"" + (complemented ? " Complemented=\"\"" : "") + "/>";
}
std::string flag_is(std::string_view name, bool complemented = false) {
    // The presence of Complemented is what negates the condition, not its value: even with "FALSE"
    // the rule matches a message whose flag is unset, as the "complemented flag" case expects.
    return "<Bool_Specifier Name_Of_Boolean_Attribute=\"" + std::string(name) + "\"" +
           (complemented ? " Complemented=\"FALSE\"" : "") + "/>";
}
std::string computed_is(std::string_view name, bool complemented = false) {
    return "<Computed_Specifier Name_Of_Computed_Attribute=\"" + std::string(name) + "\"" +
           (complemented ? " Complemented=\"\"" : "") + "/>";
}

// The defaults describe a check that gets LOW when no rule matches. Rules in the tests therefore
// mostly use HIGH or MEDIUM, so that a match can be told from the default.
struct message {
    S subkind = S::DIVIDE_BY_ZERO_CHECK;
    std::string text = "divide by zero";
    st::message_attributes::precomputed_record flags{};
    be::be_messages::error_likelihood_enum likelihood = be::be_messages::error_likelihood_enum::CHECK_MIGHT_FAIL;
    std::string proc = "Compute";
    age message_age = age::ADDED;
};

L level_of(const message& m) {
    return pattern_matching_probability(m.text, m.likelihood, m.subkind, m.flags, m.proc, m.message_age);
}

// Rules and configuration are process-wide, so they are reset before a test as well as after it;
// otherwise a rule read by one test would decide the levels in the next.
class MessagePatterns : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset();
        leveling::reset();
    }
    void TearDown() override {
        leveling::reset();
        config::reset();
    }
    // Writes the rules into a patterns file and reads it.
    std::string read(const std::string& rules, const std::string& name = "patterns.xml") {
        // The rules are wrapped in a single root element, so callers can pass none, one or
        // several. The returned path is what the prevailing file name is later compared with.
        const std::string path = dir.write_file(name, "<?xml version=\"1.0\"?>\n<Message_Patterns>" + rules +
                                                          "</Message_Patterns>\n");
        leveling::read_message_pattern_configuration_files(path);
        return path;
    }
    // The line a failed read reports.
    std::string failed_read(const std::string& contents, const std::string& name = "bad.xml") {
        // Contents are written as given, with no root element added, so that a case can supply
        // malformed or empty files. An exception of another type is not caught and fails the test.
        const std::string path = dir.write_file(name, contents);
        try {
            leveling::read_message_pattern_configuration_files(path);
        } catch (const leveling::message_pattern_error& e) {
            return e.message();
        }
        // This marks a read that did not throw, which lets callers tell it from an error line.
        return "read";
    }
    test_support::scratch_directory dir{"patterns"};
};

struct level_case {
    const char* what;
    std::string rules;
    message m;
    L expected;
};

TEST_F(MessagePatterns, LevelsByRuleTable) {
    message annotation;
    annotation.subkind = S::PRECONDITION_ANNOTATION;
    message informational;
    informational.subkind = S::UNKNOWN_CALL_WARNING;
    message check;
    // The variants are copies of check, so each differs from it in one field only, and a changed
    // level can be put down to that field.
    message word_text = check;
    word_text.text = "the Index is out of range";
    message exact_word = check;
    exact_word.text = "INDEX";
    message soft = check;
    soft.flags.set(flag::CHECK_IS_SOFT, true);

    // Several matching rules combine by level, not by file order: SUPPRESSED wins over HIGH
    // whichever comes first, and HIGH wins over LOW. An annotation is not raised by a HIGH rule
    // but can be suppressed. String patterns must cover the whole text, so "index" fails on "the
    // Index is out of range" while "*index*" matches it, and letter case is ignored.
    const level_case cases[] = {
        {"no rules: annotation", "", annotation, L::NOT_AN_ERROR},
        {"no rules: informational", "", informational, L::INFORMATIONAL},
        {"no rules: check", "", check, L::LOW},
        {"empty pattern suppresses a check", rule("SUPPRESSED"), check, L::SUPPRESSED},
        {"empty pattern suppresses an annotation", rule("SUPPRESSED"), annotation, L::SUPPRESSED},
        {"HIGH and LOW give HIGH", rule("HIGH") + rule("LOW"), check, L::HIGH},
        {"HIGH and SUPPRESSED give SUPPRESSED", rule("HIGH") + rule("SUPPRESSED"), check, L::SUPPRESSED},
        {"SUPPRESSED then HIGH give SUPPRESSED", rule("SUPPRESSED") + rule("HIGH"), check, L::SUPPRESSED},
        {"one NOT_AN_ERROR rule", rule("NOT_AN_ERROR"), check, L::NOT_AN_ERROR},
        {"annotation matched only by HIGH", rule("HIGH"), annotation, L::NOT_AN_ERROR},
        {"level in lower case with blanks", rule("  high "), check, L::HIGH},
        {"*word* in another case", rule("HIGH", text_is("*index*")), word_text, L::HIGH},
        {"bare word against a longer text", rule("HIGH", text_is("index")), word_text, L::LOW},
        {"bare word in another case", rule("HIGH", text_is("index")), exact_word, L::HIGH},
        {"attribute name in lower case", rule("HIGH", text_is("*INDEX*", "text")), word_text, L::HIGH},
        {"complemented string", rule("HIGH", text_is("*index*", "TEXT", true)), word_text, L::LOW},
        {"likelihood", rule("MEDIUM", text_is("check_might_fail", "Likelihood")), check, L::MEDIUM},
        {"check kind", rule("MEDIUM", text_is("DIVIDE_*", "Check_Kind")), check, L::MEDIUM},
        {"method", rule("MEDIUM", text_is("comp*", "Method")), check, L::MEDIUM},
        {"alternatives", rule("MEDIUM", text_is("{x,compute}", "SUBP")), check, L::MEDIUM},
        {"flag set", rule("HIGH", flag_is("check_is_soft")), soft, L::HIGH},
        {"flag not set", rule("HIGH", flag_is("CHECK_IS_SOFT")), check, L::LOW},
        {"complemented flag", rule("HIGH", flag_is("CHECK_IS_SOFT", true)), check, L::HIGH},
        {"all conditions must hold", rule("HIGH", flag_is("CHECK_IS_SOFT") + text_is("*nothing*")), soft, L::LOW},
        {"computed IS_CHECK", rule("HIGH", computed_is("is_check")), check, L::HIGH},
        {"computed IS_CHECK on an annotation", rule("SUPPRESSED", computed_is("IS_CHECK")), annotation,
         L::NOT_AN_ERROR},
        {"Num_Bool_Specifiers 0 ignores both elements",
         rule("HIGH", flag_is("IS_POINTER") + flag_is("IS_BIG_INT"), " Num_Bool_Specifiers=\"0\""), check, L::HIGH},
        {"rules at any depth", "<Group>" + rule("HIGH") + "</Group>", check, L::HIGH},
    };
    for (const level_case& c : cases) {
        // Each case starts without rules, so the level cannot come from the rules of the case
        // before.
        leveling::reset();
        read(c.rules);
        EXPECT_EQ(level_of(c.m), c.expected) << c.what;
    }
}

TEST_F(MessagePatterns, WithoutAnyFileEveryMessageHasItsDefault) {
    message check;
    // The defaults depend on the kind of message: LOW for a check, INFORMATIONAL for a warning
    // about a call that was not analyzed, NOT_AN_ERROR for an annotation.
    EXPECT_EQ(level_of(check), L::LOW);
    check.subkind = S::NON_ANALYZED_CALL_WARNING;
    EXPECT_EQ(level_of(check), L::INFORMATIONAL);
    check.subkind = S::MODULE_ANNOTATION;
    EXPECT_EQ(level_of(check), L::NOT_AN_ERROR);
}

TEST_F(MessagePatterns, AgeAndDiffableOutput) {
    read(rule("HIGH", computed_is("MESSAGE_IS_NEW")) + rule("MEDIUM", computed_is("MESSAGE_IS_UNCHANGED")) +
         rule("NOT_AN_ERROR", computed_is("MESSAGE_IS_DROPPED")));
    message m;
    const struct {
        age a;
        L plain;
    } cases[] = {{age::ADDED, L::HIGH}, {age::UNCHANGED, L::MEDIUM}, {age::DROPPED, L::NOT_AN_ERROR}};
    for (const auto& c : cases) {
        m.message_age = c.a;
        // The setting is changed between two calls without reading the file again, so it must be
        // consulted when a message is matched, not when the rules are read. A DROPPED message, for
        // example, goes from NOT_AN_ERROR to HIGH.
        config::inspection().diffable_output = false;
        EXPECT_EQ(level_of(m), c.plain);
        config::inspection().diffable_output = true;
        EXPECT_EQ(level_of(m), L::HIGH) << "every message is new under diffable output";
    }
}

TEST_F(MessagePatterns, UnknownNamesReportSixErrorLinesAtMost) {
    // An unknown computed attribute counts as false. Complemented, the first rule therefore
    // matches and gives HIGH; the second does not match, or both would apply.
    read(rule("HIGH", computed_is("NO_SUCH_THING", true)) + rule("MEDIUM", computed_is("Nor_This")));
    message m;
    test_capture::fd_capture out(1);
    // Four messages would report 4 * 2 = 8 lines, but reporting stops at 6, so the fourth message
    // prints nothing. Its level is still HIGH, because the limit affects only the output.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(level_of(m), L::HIGH);  // two lines per message
    const std::string lines = out.text();
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += "Error in message patterns file: NO_SUCH_THING not a recognized computed attribute.\n"
                    "Error in message patterns file: Nor_This not a recognized computed attribute.\n";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pattern_error_count(), 6);
}

TEST_F(MessagePatterns, UnknownStringAttributeMatchesTheEmptyText) {
    // An unknown string attribute does not fail the read, unlike an unknown flag. Its error line
    // comes when the rule is applied to a message, which is why the capture starts after the read.
    read(rule("HIGH", text_is("", "Colour")));
    message m;
    test_capture::fd_capture out(1);
    EXPECT_EQ(level_of(m), L::HIGH);
    EXPECT_EQ(out.text(), "Error in message patterns file: Colour not a recognized string attribute.\n");
}

TEST_F(MessagePatterns, SourceLanguageConditionsFollowTheCurrentLanguage) {
    read(rule("HIGH", computed_is("SOURCE_IS_JAVA")) + rule("MEDIUM", computed_is("SOURCE_IS_ADA")));
    message m;
    // The test relies on no language being in force when it begins; neither condition then holds
    // and the default is left.
    EXPECT_EQ(level_of(m), L::LOW) << "no language set";
    {
        // The scopes are nested to show that leaving one restores the language before it: Java
        // again after the inner block, undefined after the outer one.
        st::languages::language_scope java(st::languages::all_source_language::JAVA_LANGUAGE);
        EXPECT_EQ(level_of(m), L::HIGH);
        {
            st::languages::language_scope ada(st::languages::all_source_language::ADA_LANGUAGE);
            EXPECT_EQ(level_of(m), L::MEDIUM);
        }
        EXPECT_EQ(level_of(m), L::HIGH);
    }
    EXPECT_EQ(st::languages::get_cur_lang(), st::languages::all_source_language::UNDEFINED_LANGUAGE);
}

TEST_F(MessagePatterns, FailedReadsKeepTheRulesAndNameInForce) {
    const std::string first = read(rule("HIGH"));
    const std::string missing = dir.file("missing.xml");
    // A specifier count must agree with the elements of its kind: 1 with two elements is refused,
    // and so is 1 with none. A count of 0 is the exception, since the level table expects it to
    // ignore the elements present.
    const struct {
        const char* what;
        std::string contents;
    } cases[] = {
        {"not well-formed", "<Message_Patterns><Message_Rule>"},
        {"empty file", ""},
        {"Num_Bool_Specifiers 1 with two elements",
         "<P>" + rule("LOW", flag_is("IS_POINTER") + flag_is("IS_BIG_INT"), " Num_Bool_Specifiers=\"1\"") + "</P>"},
        {"count above the elements of its kind",
         "<P>" + rule("LOW", text_is("*"), " Num_String_Specifiers=\"2\"") + "</P>"},
        {"count above with no element", "<P>" + rule("LOW", "", " Num_Computed_Specifiers=\"1\"") + "</P>"},
        {"negative count", "<P>" + rule("LOW", flag_is("IS_POINTER"), " Num_Bool_Specifiers=\"-1\"") + "</P>"},
        {"count not a number", "<P>" + rule("LOW", flag_is("IS_POINTER"), " Num_Bool_Specifiers=\"one\"") + "</P>"},
        {"unknown level", "<P>" + rule("SEVERE") + "</P>"},
        {"level missing", "<P><Message_Rule><Message_Pattern/></Message_Rule></P>"},
        {"rule without pattern", "<P><Message_Rule Matching_Probability=\"LOW\"/></P>"},
        {"unknown flag", "<P>" + rule("LOW", flag_is("IS_PURPLE")) + "</P>"},
        {"string specifier without pattern",
         "<P>" + rule("LOW", "<String_Specifier Name_Of_String_Attribute=\"Text\"/>") + "</P>"},
    };
    for (const auto& c : cases) {
        // This must be the default file name of failed_read, because the expected error line
        // contains the path.
        const std::string path = dir.file("bad.xml");
        EXPECT_EQ(failed_read(c.contents), "Cannot open Message Patterns file: " + path + " or malformed XML.")
            << c.what;
        EXPECT_EQ(utils::spellings::string_ref(leveling::prevailing_message_pattern_file()), first) << c.what;
        // The refused rules use LOW, which is also the default of this message. HIGH thus shows
        // both that the first file's rule survived and that nothing of the bad file took its
        // place.
        EXPECT_EQ(level_of(message{}), L::HIGH) << c.what;
    }
    try {
        leveling::read_message_pattern_configuration_files(missing);
        // Without this, a read that wrongly succeeded would pass through the block without any
        // expectation being checked.
        ADD_FAILURE() << "a missing file was read";
    } catch (const leveling::message_pattern_error& e) {
        EXPECT_EQ(e.message(), "Cannot open Message Patterns file: " + missing + " or malformed XML.");
    }
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

TEST_F(MessagePatterns, SecondFileReplacesTheFirst) {
    read(rule("HIGH"), "first.xml");
    const std::string second = read(rule("MEDIUM"), "second.xml");
    // If the rules of both files were merged, HIGH would win over MEDIUM here, so MEDIUM proves
    // that the first set is gone.
    EXPECT_EQ(level_of(message{}), L::MEDIUM);
    EXPECT_EQ(utils::spellings::string_ref(leveling::prevailing_message_pattern_file()), second);
}

TEST_F(MessagePatterns, MalformedGlobPatternIsReportedAndFailsTheRead) {
    read(rule("HIGH"));
    test_capture::fd_capture out(1);
    const std::string result = failed_read("<P>" + rule("LOW", text_is("[abc")) + "</P>");
    // A bad glob gives two reports: this line on standard output, naming the pattern, and the
    // exception that failed_read turns into its result. The earlier HIGH rule stays in force.
    EXPECT_EQ(out.text(), "Compilation of regular expression [abc failed.\n");
    EXPECT_NE(result, "read");
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

TEST_F(MessagePatterns, NoDocumentTypeIsFetched) {
    // The document type names a server that is not there; it is never asked.
    const std::string path = dir.write_file(
        "dtd.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE P SYSTEM \"http://127.0.0.1:9/none.dtd\">\n<P>" +
                       rule("HIGH") + "</P>\n");
    // The read must finish without an exception although the external document type cannot be
    // loaded, and the rule after it must take effect.
    leveling::read_message_pattern_configuration_files(path);
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

}  // namespace
