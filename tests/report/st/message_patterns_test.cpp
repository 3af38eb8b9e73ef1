/*
 * Checks how a patterns file is read and how its rules give a message its level. Most tests write
 * a small XML file through the fixture, which puts its rules in force for the process, and then
 * ask level_of for the level of a message whose fields have defaults. The rule index is held
 * against level_by_every_rule, which tests the whole table in order: levels and printed error
 * lines must agree. A failed read must throw, say where the fault lies and leave the previous
 * rules in force. Tests that run through many tables call mls::reset() before each read.
 */
#include "st/message_patterns.hpp"

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns/rule_index.hpp"
#include "support/fd_capture.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/subpools.hpp"

namespace {

using namespace st::message_patterns;
namespace mls = st::message_leveling_and_suppression;
namespace config = st::inspection_configuration;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using age = st::message_attributes::message_age_enum;
using flag = st::message_attributes::precomputed_message_attribute_kind;

// Small rule files: rule(level, specifiers...) inside one root element.
std::string rule(std::string_view level, std::string_view specifiers = "",
                 std::string_view counts = "") {
    // The counts text is pasted directly behind the tag name and so has to begin with a blank, as
    // in " Num_Bool_Specifiers=\"0\"". Nothing is escaped: specifiers is XML, and level must be
    // fit for an attribute value.
    return "<Message_Rule Matching_Probability=\"" + std::string(level) + "\"><Message_Pattern" +
           std::string(counts) + ">" + std::string(specifiers) +
           "</Message_Pattern></Message_Rule>";
}
// The presence of Complemented turns the condition round, whatever its value: this helper writes
// it empty and flag_is writes "FALSE", and both are expected to complement.
std::string text_is(std::string_view pattern, std::string_view name = "Text",
                    bool complemented = false) {
    return "<String_Specifier Name_Of_String_Attribute=\"" + std::string(name) +
           "\" String_To_Match=\"" + std::string(pattern) + "\"" +
           (complemented ? " Complemented=\"\"" : "") + "/>";
}
std::string flag_is(std::string_view name, bool complemented = false) {
    return "<Bool_Specifier Name_Of_Boolean_Attribute=\"" + std::string(name) + "\"" +
           (complemented ? " Complemented=\"FALSE\"" : "") + "/>";
}
std::string computed_is(std::string_view name, bool complemented = false) {
    return "<Computed_Specifier Name_Of_Computed_Attribute=\"" + std::string(name) + "\"" +
           (complemented ? " Complemented=\"\"" : "") + "/>";
}

std::string repeated(std::string_view s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}

// The defaults describe a plain check, seen for the first time, that might fail and has no flags
// set. Without a matching rule it levels as LOW, so a test expecting another level shows that a
// rule applied. Tests change only the fields they are about.
struct message {
    S subkind = S::DIVIDE_BY_ZERO_CHECK;
    std::string text = "divide by zero";
    st::message_attributes::precomputed_record flags{};
    be::be_messages::error_likelihood_enum likelihood =
        be::be_messages::error_likelihood_enum::CHECK_MIGHT_FAIL;
    std::string proc = "Compute";
    age message_age = age::ADDED;
};

L level_of(const message& m) {
    return pattern_matching_probability(m.text, m.likelihood, m.subkind, m.flags, m.proc,
                                        m.message_age);
}
// The level that testing every rule in table order gives.
L level_by_every_rule_of(const message& m) {
    return level_by_every_rule(m.text, m.likelihood, m.subkind, m.flags, m.proc, m.message_age);
}

class MessagePatterns : public test_support::report_state_test {
protected:
    // Writes the rules into a patterns file and reads it.
    std::string read(const std::string& rules, const std::string& name = "patterns.xml") {
        const std::string path = dir.write_file(
            name, "<?xml version=\"1.0\"?>\n<Message_Patterns>" + rules + "</Message_Patterns>\n");
        mls::read_message_pattern_configuration_files(path);
        return path;
    }
    // The line a failed read reports.
    std::string failed_read(const std::string& contents, const std::string& name = "bad.xml") {
        // Gives the text "read" when the read unexpectedly succeeds, which equals no real error
        // line.
        return failure(contents, name).message();
    }
    // What a failed read reports.
    mls::message_pattern_error failure(const std::string& contents,
                                       const std::string& name = "bad.xml") {
        // Returns the error instead of letting it pass, so that a test can look at both its
        // message and its reason. A read that succeeds yields a made-up error saying "read", so
        // the comparison in the caller fails rather than being skipped.
        const std::string path = dir.write_file(name, contents);
        try {
            mls::read_message_pattern_configuration_files(path);
        } catch (const mls::message_pattern_error& e) {
            return e;
        }
        return mls::message_pattern_error("read");
    }
    test_support::scratch_directory dir{"patterns"};
};

struct level_case {
    const char* what;
    std::string rules;
    message m;
    // LOW is also the level of a check that no rule matches, so a case for a check that expects
    // LOW shows a rule not applying.
    L expected;
};

TEST_F(MessagePatterns, LevelsByRuleTable) {
    message annotation;
    // An annotation is NOT_AN_ERROR by default. A HIGH rule leaves it so even when it matches,
    // while a SUPPRESSED rule does take effect.
    annotation.subkind = S::PRECONDITION_ANNOTATION;
    message informational;
    informational.subkind = S::UNKNOWN_CALL_WARNING;
    message check;
    message word_text = check;
    word_text.text = "the Index is out of range";
    message exact_word = check;
    exact_word.text = "INDEX";
    message soft = check;
    soft.flags.set(flag::CHECK_IS_SOFT, true);
    message thirteen = check;
    // Thirteen letters for thirteen groups {a,b}, each letter matching its group in the other
    // case. The pattern stands for 2^13 = 8192 texts, which is still within the limit of 10000
    // alternatives that a later test goes beyond.
    thirteen.text = "ABBAABBAABBAB";

    const level_case cases[] = {
        {"no rules: annotation", "", annotation, L::NOT_AN_ERROR},
        {"no rules: informational", "", informational, L::INFORMATIONAL},
        {"no rules: check", "", check, L::LOW},
        {"empty pattern suppresses a check", rule("SUPPRESSED"), check, L::SUPPRESSED},
        {"empty pattern suppresses an annotation", rule("SUPPRESSED"), annotation, L::SUPPRESSED},
        {"HIGH and LOW give HIGH", rule("HIGH") + rule("LOW"), check, L::HIGH},
        {"HIGH and SUPPRESSED give SUPPRESSED", rule("HIGH") + rule("SUPPRESSED"), check,
         L::SUPPRESSED},
        {"SUPPRESSED then HIGH give SUPPRESSED", rule("SUPPRESSED") + rule("HIGH"), check,
         L::SUPPRESSED},
        {"one NOT_AN_ERROR rule", rule("NOT_AN_ERROR"), check, L::NOT_AN_ERROR},
        {"annotation matched only by HIGH", rule("HIGH"), annotation, L::NOT_AN_ERROR},
        {"level in lower case with blanks", rule("  high "), check, L::HIGH},
        {"*word* in another case", rule("HIGH", text_is("*index*")), word_text, L::HIGH},
        {"bare word against a longer text", rule("HIGH", text_is("index")), word_text, L::LOW},
        {"bare word in another case", rule("HIGH", text_is("index")), exact_word, L::HIGH},
        {"attribute name in lower case", rule("HIGH", text_is("*INDEX*", "text")), word_text,
         L::HIGH},
        {"complemented string", rule("HIGH", text_is("*index*", "TEXT", true)), word_text, L::LOW},
        {"likelihood", rule("MEDIUM", text_is("check_might_fail", "Likelihood")), check, L::MEDIUM},
        {"check kind", rule("MEDIUM", text_is("DIVIDE_*", "Check_Kind")), check, L::MEDIUM},
        {"method", rule("MEDIUM", text_is("comp*", "Method")), check, L::MEDIUM},
        {"alternatives", rule("MEDIUM", text_is("{x,compute}", "SUBP")), check, L::MEDIUM},
        {"flag set", rule("HIGH", flag_is("check_is_soft")), soft, L::HIGH},
        {"flag not set", rule("HIGH", flag_is("CHECK_IS_SOFT")), check, L::LOW},
        {"complemented flag", rule("HIGH", flag_is("CHECK_IS_SOFT", true)), check, L::HIGH},
        {"all conditions must hold", rule("HIGH", flag_is("CHECK_IS_SOFT") + text_is("*nothing*")),
         soft, L::LOW},
        {"computed IS_CHECK", rule("HIGH", computed_is("is_check")), check, L::HIGH},
        {"computed IS_CHECK on an annotation", rule("SUPPRESSED", computed_is("IS_CHECK")),
         annotation, L::NOT_AN_ERROR},
        {"Num_Bool_Specifiers 0 ignores both elements",
         rule("HIGH", flag_is("IS_POINTER") + flag_is("IS_BIG_INT"), " Num_Bool_Specifiers=\"0\""),
         check, L::HIGH},
        {"rules at any depth", "<Group>" + rule("HIGH") + "</Group>", check, L::HIGH},
        {"thirteen brace groups", rule("HIGH", text_is(repeated("{a,b}", 13))), thirteen, L::HIGH},
        {"thirteen brace groups, no match", rule("HIGH", text_is(repeated("{a,b}", 13))), check,
         L::LOW},
    };
    for (const level_case& c : cases) {
        // Starts each case without the rules of the one before, so that a case cannot pass on a
        // table left in force.
        mls::reset();
        read(c.rules);
        EXPECT_EQ(level_of(c.m), c.expected) << c.what;
    }
}

// Patterns match a UTF-8 character where they take one ('?', a class or a
// range), and ignore the case of every letter that has one, in the pattern
// and the value alike; the index finds every such rule (each case is also
// leveled by testing every rule).  Bytes that are not UTF-8 are characters
// without case.
TEST_F(MessagePatterns, NonAsciiTextsMatchByCharacterInAnyLetterCase) {
    const struct {
        const char* what;
        const char* attribute;
        std::string pattern;
        std::string value;
        bool matches;
    } cases[] = {
        {"one character, two bytes", "Text", "caf? x", "caf\xc3\xa9 x", true},
        {"one character, as ASCII", "Text", "caf? x", "cafe x", true},
        {"one character, not two", "Text", "caf?? x", "caf\xc3\xa9 x", false},
        {"small pattern, capital text", "Text", "caf\xc3\xa9 y", "CAF\xc3\x89 y", true},
        {"capital pattern, small text", "Text", "CAF\xc3\x89 y", "caf\xc3\xa9 y", true},
        {"a class of small letters", "Text", "caf[\xc3\xa9\xc3\xa8]", "CAF\xc3\x88", true},
        {"a class left out in any case", "Text", "caf[!\xc3\xa9]", "caf\xc3\x89", false},
        {"a range of small letters", "Text", "[\xc3\xa0-\xc3\xbf]lan", "\xc3\x89lan", true},
        {"Greek with accents", "Text", "\xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1",
         "\xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91", true},
        {"final sigma in the pattern", "Text", "*\xcf\x82",
         "\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3", true},
        {"sigma in the pattern, final sigma in the text", "Text",
         "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x83", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82",
         true},
        {"Cyrillic prefix", "Text", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82*",
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80", true},
        {"title case of a digraph", "Text", "\xc7\x86*",
         "\xc7\x85"
         "ak",
         true},
        {"the Kelvin sign is a capital k", "Text", "kelvin",
         "\xe2\x84\xaa"
         "ELVIN",
         true},
        {"capital sharp s", "Text",
         "stra\xc3\x9f"
         "e",
         "STRA\xe1\xba\x9e"
         "E",
         true},
        {"sharp s is not two letters", "Text",
         "stra\xc3\x9f"
         "e",
         "STRASSE", false},
        {"a three-byte character", "Text", "? 5", "\xe2\x82\xac 5", true},
        {"a four-byte character", "Text", "[\xf0\x9d\x90\x80-\xf0\x9d\x90\x99]?",
         "\xf0\x9d\x90\x81x", true},
        {"procedure name", "Method", "\xc3\x84rger*", "\xc3\xa4RGERN", true},
        {"a byte that is not UTF-8 is one character", "Text", "caf?", "caf\xe9", true},
        {"ASCII letters around it fold", "Text", "CAF?", "caf\xe9", true},
        {"a byte that is not UTF-8 is no letter", "Text", "caf\xc3\xa9", "caf\xe9", false},
    };
    for (const auto& c : cases) {
        mls::reset();
        // The pattern travels through an XML document and has to be valid UTF-8 there. That is why
        // the lone byte e9 appears in values and not in patterns.
        read(rule("HIGH", text_is(c.pattern, c.attribute)));
        // The value goes into the text or, for the attribute Method, into the procedure name; the
        // other field keeps its default.
        message m;
        (std::string_view(c.attribute) == "Text" ? m.text : m.proc) = c.value;
        // Both ways of leveling are held against the same expectation, so a rule missed by the
        // index is told apart from a pattern that matches wrongly.
        const L expected = c.matches ? L::HIGH : L::LOW;
        EXPECT_EQ(level_of(m), expected) << c.what;
        EXPECT_EQ(level_by_every_rule_of(m), expected) << c.what;
    }
}

TEST_F(MessagePatterns, WithoutAnyFileEveryMessageHasItsDefault) {
    // No read comes first: leveling must work without a rule table and then depends on the message
    // kind alone.
    message check;
    EXPECT_EQ(level_of(check), L::LOW);
    check.subkind = S::NON_ANALYZED_CALL_WARNING;
    EXPECT_EQ(level_of(check), L::INFORMATIONAL);
    check.subkind = S::MODULE_ANNOTATION;
    EXPECT_EQ(level_of(check), L::NOT_AN_ERROR);
}

TEST_F(MessagePatterns, AgeAndDiffableOutput) {
    read(rule("HIGH", computed_is("MESSAGE_IS_NEW")) +
         rule("MEDIUM", computed_is("MESSAGE_IS_UNCHANGED")) +
         rule("NOT_AN_ERROR", computed_is("MESSAGE_IS_DROPPED")));
    message m;
    const struct {
        age a;
        L plain;
    } cases[] = {
        {age::ADDED, L::HIGH}, {age::UNCHANGED, L::MEDIUM}, {age::DROPPED, L::NOT_AN_ERROR}};
    for (const auto& c : cases) {
        m.message_age = c.a;
        // Set back explicitly, because the previous round of the loop left it switched on.
        config::inspection().diffable_output = false;
        EXPECT_EQ(level_of(m), c.plain);
        config::inspection().diffable_output = true;
        // An unchanged or dropped message now matches the MESSAGE_IS_NEW rule as well, so the
        // output does not depend on what earlier inspections held.
        EXPECT_EQ(level_of(m), L::HIGH) << "every message is new under diffable output";
    }
}

TEST_F(MessagePatterns, UnknownNamesReportSixErrorLinesAtMost) {
    // An unknown computed attribute counts as false. Complemented it holds, so the first rule
    // matches and gives HIGH, while the second, not complemented, does not match.
    read(rule("HIGH", computed_is("NO_SUCH_THING", true)) +
         rule("MEDIUM", computed_is("Nor_This")));
    message m;
    // Descriptor 1 is standard output, where the error lines go. Capturing starts after the read,
    // as the names are reported when a message is leveled and not when the file is read.
    test_capture::fd_capture out(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(level_of(m), L::HIGH);  // two lines per message
    const std::string lines = out.text();
    // Four messages with two unknown names each would make eight lines. Writing stops after six,
    // that is after the third message, while the fourth still gets its level.
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected +=
            "Error in message patterns file: NO_SUCH_THING not a recognized computed attribute.\n"
            "Error in message patterns file: Nor_This not a recognized computed attribute.\n";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pattern_error_count(), 6);
}

TEST_F(MessagePatterns, UnknownStringAttributeMatchesTheEmptyText) {
    // The unknown attribute has the empty text as its value, and the empty pattern matches exactly
    // that. The rule therefore applies, besides the one line that is written.
    read(rule("HIGH", text_is("", "Colour")));
    message m;
    test_capture::fd_capture out(1);
    EXPECT_EQ(level_of(m), L::HIGH);
    EXPECT_EQ(out.text(),
              "Error in message patterns file: Colour not a recognized string attribute.\n");
}

TEST_F(MessagePatterns, SourceLanguageConditionsFollowTheCurrentLanguage) {
    read(rule("HIGH", computed_is("SOURCE_IS_JAVA")) +
         rule("MEDIUM", computed_is("SOURCE_IS_ADA")));
    message m;
    EXPECT_EQ(level_of(m), L::LOW) << "no language set";
    {
        // The scope object sets the language for its block, and its end brings back the one
        // before. The nested block shows that leaving Ada returns to Java and not to the undefined
        // language.
        st::languages::language_scope java(st::languages::all_source_language::JAVA_LANGUAGE);
        EXPECT_EQ(level_of(m), L::HIGH);
        {
            st::languages::language_scope ada(st::languages::all_source_language::ADA_LANGUAGE);
            EXPECT_EQ(level_of(m), L::MEDIUM);
        }
        EXPECT_EQ(level_of(m), L::HIGH);
    }
    EXPECT_EQ(st::languages::get_cur_lang(),
              st::languages::all_source_language::UNDEFINED_LANGUAGE);
}

TEST_F(MessagePatterns, FailedReadsKeepTheRulesAndNameInForce) {
    // This HIGH rule is what must survive. The rules in the broken files are LOW wherever they
    // have a valid level, so a level other than HIGH would show that part of a failed file had
    // been taken over.
    const std::string first = read(rule("HIGH"));
    // Only a path: nothing is written under this name, so the read fails at opening.
    const std::string missing = dir.file("missing.xml");
    const struct {
        const char* what;
        std::string contents;
    } cases[] = {
        {"not well-formed", "<Message_Patterns><Message_Rule>"},
        {"empty file", ""},
        {"Num_Bool_Specifiers 1 with two elements",
         "<P>" +
             rule("LOW", flag_is("IS_POINTER") + flag_is("IS_BIG_INT"),
                  " Num_Bool_Specifiers=\"1\"") +
             "</P>"},
        {"count above the elements of its kind",
         "<P>" + rule("LOW", text_is("*"), " Num_String_Specifiers=\"2\"") + "</P>"},
        {"count above with no element",
         "<P>" + rule("LOW", "", " Num_Computed_Specifiers=\"1\"") + "</P>"},
        {"negative count",
         "<P>" + rule("LOW", flag_is("IS_POINTER"), " Num_Bool_Specifiers=\"-1\"") + "</P>"},
        {"count not a number",
         "<P>" + rule("LOW", flag_is("IS_POINTER"), " Num_Bool_Specifiers=\"one\"") + "</P>"},
        {"unknown level", "<P>" + rule("SEVERE") + "</P>"},
        {"level missing", "<P><Message_Rule><Message_Pattern/></Message_Rule></P>"},
        {"rule without pattern", "<P><Message_Rule Matching_Probability=\"LOW\"/></P>"},
        {"unknown flag", "<P>" + rule("LOW", flag_is("IS_PURPLE")) + "</P>"},
        {"string specifier without pattern",
         "<P>" + rule("LOW", "<String_Specifier Name_Of_String_Attribute=\"Text\"/>") + "</P>"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.xml");
        // The message is the same for each kind of failure and names the path alone. What
        // distinguishes them is in reason(), which the next test checks.
        EXPECT_EQ(failed_read(c.contents),
                  "Cannot open Message Patterns file: " + path + " or malformed XML.")
            << c.what;
        // The name of the file in force must stay as well as its rules; a failed read that changed
        // the name alone would report a file whose rules are not used.
        EXPECT_EQ(utils::spellings::string_ref(mls::prevailing_message_pattern_file()), first)
            << c.what;
        EXPECT_EQ(level_of(message{}), L::HIGH) << c.what;
    }
    try {
        mls::read_message_pattern_configuration_files(missing);
        // Reached only if the read did not throw.
        ADD_FAILURE() << "a missing file was read";
    } catch (const mls::message_pattern_error& e) {
        EXPECT_EQ(e.message(),
                  "Cannot open Message Patterns file: " + missing + " or malformed XML.");
    }
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

// A failed read says, on one line, what is wrong and where: the file, and
// for a fault of the document the line and column of the element (or of the
// parser's finding) and the rule it is in.
TEST_F(MessagePatterns, FailedReadsSayWhatIsWrongAndWhere) {
    // A valid rule put before the faulty one, so that the number in "Message_Rule 2" or
    // "Message_Rule 3" shows that earlier rules are counted.
    const std::string rule_1 = rule("LOW");
    const struct {
        const char* what;
        std::string contents;
        // The columns follow from the lengths: "<P>" has 3 characters, a LOW rule's start tag 41
        // and "<Message_Pattern>" 17. On one line the pattern element thus begins at column 45 and
        // its first specifier at 62; without "<P>" before them these are 42 and 59. In the case
        // with two accented letters the root tag takes 10 characters but 12 bytes, and the rule is
        // reported at column 11.
        std::string reason;  // after the path
    } cases[] = {
        {"not well-formed", "<Message_Patterns><Message_Rule",
         ":1:32: Premature end of data in tag Message_Patterns line 1"},
        {"empty file", "", ":1:1: Document is empty"},
        {"unknown level, tag over two lines",
         "<P>\n" + rule_1 +
             "\n  <Message_Rule\n     "
             "Matching_Probability=\"SEVERE\"><Message_Pattern/></Message_Rule>\n</P>",
         ":3:3: Message_Rule 2: Matching_Probability \"SEVERE\" is not a level"},
        {"level missing", "<P>\n <Message_Rule><Message_Pattern/></Message_Rule></P>",
         ":2:2: Message_Rule 1: Message_Rule without Matching_Probability"},
        {"unknown flag after a tab",
         "<P>" + rule_1 + "<Message_Rule Matching_Probability=\"LOW\"><Message_Pattern>\n\t" +
             flag_is("IS_PURPLE") + "</Message_Pattern></Message_Rule></P>",
         ":2:2: Message_Rule 2: Name_Of_Boolean_Attribute \"IS_PURPLE\" is not a message flag"},
        {"columns count characters, not bytes",
         "<P a=\"\xc3\xa9\xc3\xa9\">" + rule("\xc3\x89") + "</P>",
         ":1:11: Message_Rule 1: Matching_Probability \"\xc3\x89\" is not a level"},
        {"count not a number",
         "<P>" + rule("LOW", flag_is("IS_POINTER"), " Num_Bool_Specifiers=\"one\"") + "</P>",
         ":1:45: Message_Rule 1: Num_Bool_Specifiers \"one\" is not a natural number"},
        {"more elements than the count",
         "<P>" +
             rule("LOW", flag_is("IS_POINTER") + "\n" + flag_is("IS_BIG_INT"),
                  " Num_Bool_Specifiers=\"1\"") +
             "</P>",
         ":2:1: Message_Rule 1: more Bool_Specifier elements than the count 1"},
        {"fewer elements than the count",
         "<P>\n" + rule("LOW", "", " Num_Computed_Specifiers=\"2\"") + "</P>",
         ":2:42: Message_Rule 1: fewer Computed_Specifier elements than the count 2"},
        {"rule without pattern",
         "<P>" + rule_1 + rule_1 + "\n\n     <Message_Rule Matching_Probability=\"LOW\"/></P>",
         ":3:6: Message_Rule 3: no Message_Pattern"},
        {"string specifier without pattern",
         "<P>" + rule("LOW", "<String_Specifier Name_Of_String_Attribute=\"Text\"/>") + "</P>",
         ":1:62: Message_Rule 1: String_Specifier without String_To_Match"},
        {"malformed glob", "<P>" + rule("LOW", text_is("[abc")) + "</P>",
         ":1:62: Message_Rule 1: String_To_Match \"[abc\": malformed pattern"},
        {"26 brace groups",
         "<P>\n" + rule_1 + "\n" + rule_1 + "\n" + rule("LOW", text_is(repeated("{a,B}", 26))) +
             "\n</P>",
         ":4:59: Message_Rule 3: String_To_Match \"" + repeated("{a,B}", 26) +
             "\": braces stand for more than 10000 alternatives"},
        {"alternatives of 1,000,002 characters",
         "<P>" + rule("LOW", text_is("{a,b}" + std::string(500'000, 'c'))) + "</P>",
         ":1:62: Message_Rule 1: String_To_Match \"{a,b}" + std::string(195, 'c') +
             "...\": braces stand for more than 1000000 characters"},
    };
    // Two cases go over the limits for braces. Twenty-six groups of two stand for 2^26 texts, far
    // above 10000. "{a,b}" followed by 500,000 letters stands for two texts of 500,001 characters,
    // 1,000,002 together. The reason quotes the first 200 characters of that long pattern, 5 for
    // the braces and 195 letters, and then "...", while the 130 characters of the other are quoted
    // in full.
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.xml");
        // Holds back the line that a malformed glob prints on standard output. What it caught is
        // not looked at here.
        test_capture::fd_capture out(1);
        const mls::message_pattern_error e = failure(c.contents);
        EXPECT_EQ(e.message(), "Cannot open Message Patterns file: " + path + " or malformed XML.")
            << c.what;
        EXPECT_EQ(e.reason(), path + c.reason) << c.what;
    }
    const std::string missing = dir.file("missing.xml");
    try {
        mls::read_message_pattern_configuration_files(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const mls::message_pattern_error& e) {
        EXPECT_EQ(e.reason(), missing + ": cannot open: No such file or directory");
    }
    try {
        // On a directory it is the reading that fails and not the opening, so the reason says
        // "cannot read" and gives the system's text for it.
        mls::read_message_pattern_configuration_files(dir.path().string());
        ADD_FAILURE() << "a directory was read";
    } catch (const mls::message_pattern_error& e) {
        EXPECT_EQ(e.reason(), dir.path().string() + ": cannot read: Is a directory");
    }
}

// Every rule of a large file is read, in order, each with its own pattern.
TEST_F(MessagePatterns, ManyPlainRulesAreAllRead) {
    // The levels repeat every five rules, so rule i has levels[i % 5]. A rule that is lost or out
    // of order shifts the levels and the texts of those after it, which the samples at both ends
    // and at 77,777 would show.
    constexpr int rules = 100'000;
    static const char* const levels[] = {"LOW", "MEDIUM", "HIGH", "NOT_AN_ERROR", "SUPPRESSED"};
    std::string text;
    for (int i = 0; i < rules; ++i)
        text += rule(levels[i % 5], text_is("*(w" + std::to_string(i) + ")*")) + "\n";
    read(text);
    const rule_array* table = input_rules();
    // Stops the test here, as the checks below go through the pointer.
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rules.size(), static_cast<std::size_t>(rules));
    // 77,777 % 5 is 2, so that rule is HIGH; the last, 99,999, has remainder 4 and is SUPPRESSED.
    for (int i : {0, 1, 4, 77'777, rules - 1}) {
        const rule_type& r = table->rules[static_cast<std::size_t>(i)];
        EXPECT_EQ(be::be_messages::image(r.probability), levels[i % 5]) << i;
        ASSERT_EQ(r.pattern->string_attrs.size(), 1u) << i;
        EXPECT_EQ(utils::spellings::string_ref(r.pattern->string_attrs[0].string_to_match),
                  "*(w" + std::to_string(i) + ")*")
            << i;
    }
    // The parentheses around each number keep rule 1 from matching a text with (w10). Where two
    // rules match, the stronger decides: MEDIUM of w1 against HIGH of w77777 gives HIGH, and HIGH
    // against SUPPRESSED of w99999 gives SUPPRESSED. No rule names w100000, so that text keeps the
    // default.
    const std::pair<const char*, L> texts[] = {
        {"(w3)", L::NOT_AN_ERROR},      {"only (w77777)", L::HIGH},
        {"(w1) and (w77777)", L::HIGH}, {"(w77777), then the last rule (w99999)", L::SUPPRESSED},
        {"(w100000)", L::LOW},
    };
    for (const auto& [text, level] : texts) {
        message m;
        m.text = text;
        EXPECT_EQ(level_of(m), level) << text;
    }
}

// Hands out xmlMalloc's memory until `allowed` allocations are made, and
// none after; the parser's own allocators are put back on destruction.
class failing_parser_allocations {
public:
    // The allocators are process-wide settings of libxml2, so one object at a time may be alive: a
    // second would save the failing functions as the real ones, and they would then call
    // themselves.
    explicit failing_parser_allocations(int allowed) {
        // The allocators in force are fetched first, since they are needed twice: in the members
        // for the destructor and in the statics for the replacements.
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        remaining() = allowed;
        real_malloc() = malloc_;
        real_realloc() = realloc_;
        real_strdup() = strdup_;
        // Set last, when the count and the real functions are in place, because the parser may
        // allocate from here on. The free function is kept, as each block handed out still comes
        // from the real allocators.
        xmlMemSetup(free_, &failing_malloc, &failing_realloc, &failing_strdup);
    }
    ~failing_parser_allocations() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    // A copy would put the allocators back when it is destroyed, while the original is still meant
    // to be in effect.
    failing_parser_allocations(const failing_parser_allocations&) = delete;
    failing_parser_allocations& operator=(const failing_parser_allocations&) = delete;

private:
    // libxml2 calls plain functions without a pointer to an object, so the count and the real
    // allocators have to be static to be reached from them.
    static int& remaining() {
        static int n = 0;
        return n;
    }
    // Malloc, realloc and strdup draw on one count. With allowed = 2 the first two calls succeed,
    // the third finds 0 and fails, and later ones find negative numbers and fail too.
    static bool take() { return remaining()-- > 0; }
    static xmlMallocFunc& real_malloc() {
        static xmlMallocFunc f = nullptr;
        return f;
    }
    static xmlReallocFunc& real_realloc() {
        static xmlReallocFunc f = nullptr;
        return f;
    }
    static xmlStrdupFunc& real_strdup() {
        static xmlStrdupFunc f = nullptr;
        return f;
    }
    static void* failing_malloc(std::size_t size) { return take() ? real_malloc()(size) : nullptr; }
    // Returning null without calling the real function leaves the old block as it was, which is
    // what a caller of realloc expects on failure.
    static void* failing_realloc(void* p, std::size_t size) {
        return take() ? real_realloc()(p, size) : nullptr;
    }
    static char* failing_strdup(const char* s) { return take() ? real_strdup()(s) : nullptr; }

    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

// Memory that runs out while a file is read says so: it is no file that
// cannot be opened or is malformed, and the rules in force stay.  Both the
// rules' own pool at its limit (MEMORY_LIMIT) and the XML parser's
// allocations failing from any one on (std::bad_alloc).
TEST_F(MessagePatterns, MemoryThatRunsOutIsNotAMalformedFile) {
    namespace sp = utils::storage_management::subpools;
    const std::string first = read(rule("HIGH"));
    std::string rules;
    // Five hundred patterns, each with a text of its own, so that storing them needs more than the
    // room left in the blocks the pool already has.
    for (int i = 0; i < 500; ++i) rules += rule("LOW", text_is("zz" + std::to_string(i) + "*"));
    const std::string many = dir.write_file("many.xml", "<P>" + rules + "</P>");
    // Run after each failure below: the first file's name and its HIGH rule must still be in
    // force.
    const auto rules_in_force = [&](const std::string& what) {
        EXPECT_EQ(utils::spellings::string_ref(mls::prevailing_message_pattern_file()), first)
            << what;
        EXPECT_EQ(level_of(message{}), L::HIGH) << what;
    };
    // The limit is put at what is in use now, so the next block the pool asks for is refused.
    sp::reset_limits(sp::block_bytes_in_use());
    try {
        mls::read_message_pattern_configuration_files(many);
        ADD_FAILURE() << "the rules were read beyond the pool's limit";
    } catch (const utils::storage_management::memory_limit&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not MEMORY_LIMIT: " << e.what();
    }
    // Lifted before the checks, which level a message and should not run under the limit.
    sp::reset_limits();
    rules_in_force("pool at its limit");

    const std::string small =
        dir.write_file("small.xml", "<?xml version=\"1.0\"?>\n<P>" + rule("LOW", text_is("a*")) +
                                        rule("MEDIUM", flag_is("IS_POINTER")) + "</P>\n");
    int failed_reads = 0;
    bool read_at_last = false;
    // Each round lets one more allocation succeed than the last, so the failure moves through the
    // read from its first allocation to its last, until a read gets through. The bound of 10,000
    // ends the loop should that not happen.
    for (int allowed = 0; !read_at_last && allowed < 10'000; ++allowed) {
        try {
            // Lives inside the try block, so it is destroyed before a handler runs. The parser's
            // own allocators are back in place when rules_in_force makes its checks.
            const failing_parser_allocations failing(allowed);
            mls::read_message_pattern_configuration_files(small);
            read_at_last = true;
        } catch (const std::bad_alloc&) {
            ++failed_reads;
            rules_in_force("parser allocation " + std::to_string(allowed) + " failed");
        } catch (const mls::message_pattern_error& e) {
            // Running out of memory must not be turned into the error for a file that cannot be
            // read.
            ADD_FAILURE() << "parser allocation " << allowed << " failed: " << e.reason();
        }
    }
    EXPECT_TRUE(read_at_last);
    // Makes sure that the replaced allocators were really used: had the parser gone past them, the
    // first round would have read the file and nothing would have been tested.
    EXPECT_GT(failed_reads, 5);
    EXPECT_EQ(utils::spellings::string_ref(mls::prevailing_message_pattern_file()), small);
}

TEST_F(MessagePatterns, SecondFileReplacesTheFirst) {
    // HIGH would win over MEDIUM if the rules of the two files were put together, so MEDIUM below
    // shows that the first table is gone.
    read(rule("HIGH"), "first.xml");
    const std::string second = read(rule("MEDIUM"), "second.xml");
    EXPECT_EQ(level_of(message{}), L::MEDIUM);
    EXPECT_EQ(utils::spellings::string_ref(mls::prevailing_message_pattern_file()), second);
}

TEST_F(MessagePatterns, MalformedGlobPatternIsReportedAndFailsTheRead) {
    read(rule("HIGH"));
    // Made before the failing read, because the glob is compiled, and its error line written,
    // during the read.
    test_capture::fd_capture out(1);
    const std::string result = failed_read("<P>" + rule("LOW", text_is("[abc")) + "</P>");
    EXPECT_EQ(out.text(), "Compilation of regular expression [abc failed.\n");
    EXPECT_NE(result, "read");
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

TEST_F(MessagePatterns, NoDocumentTypeIsFetched) {
    // The document type names a server that is not there; it is never asked.
    const std::string path = dir.write_file(
        "dtd.xml",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE P SYSTEM \"http://127.0.0.1:9/none.dtd\">\n<P>" +
            rule("HIGH") + "</P>\n");
    // The read succeeds without the external document type, and the rule in the document is in
    // force.
    mls::read_message_pattern_configuration_files(path);
    EXPECT_EQ(level_of(message{}), L::HIGH);
}

// The index finds every rule a message can match: over a table of rule
// shapes (plain texts, literal prefixes, suffixes, braces, brackets,
// escapes, wildcards first, complemented and further conditions, every
// string attribute), each message gets the level that testing every rule in
// table order gives, with several rules matching most messages.
TEST_F(MessagePatterns, IndexedRulesLevelAsEveryRuleInOrder) {
    // A fixed seed gives the same tables on each run. The numbers are reduced with % and not with
    // a standard distribution, whose results may differ between libraries, so a failure can be
    // repeated elsewhere. The slight unevenness of % does no harm here.
    std::mt19937 random(20240611);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // A literal of 0 to 2 letters, some in upper case, ASCII or not: e-acute
    // and E-acute, and the Kelvin sign, three bytes that fold to a one-byte
    // k.
    const auto literal = [&] {
        static const char* letters[] = {"a",        "b",        "A", "B",
                                        "\xc3\xa9", "\xc3\x89", "k", "\xe2\x84\xaa"};
        std::string text;
        // Zero letters are possible, so shapes also turn up with an empty part: "X*" may become
        // "*", which has no literal prefix to be filed by.
        for (std::size_t n = pick(3); n > 0; --n) text += letters[pick(std::size(letters))];
        return text;
    };
    // The shapes of a text pattern, X and Y standing for two literals.
    static const char* const shapes[] = {
        "X",                      // a plain text
        "X*",                     // a literal prefix
        "*X",                     // a suffix
        "X*Y",                    // a prefix and a suffix
        "X*Y*",                   // a prefix and a text inside
        "{X,Y}*",                 // braces: two prefixes
        "X{Y,ab}",                // braces: two plain texts
        "{X,*Y}",                 // braces: one alternative begins with a wildcard
        "{X,X}*",                 // braces: one text twice
        "[ab]X*",                 // brackets first
        "X[!a]*",                 // brackets after the prefix
        "[\xc3\xa9K]X",           // brackets of letters of either case first
        "X[\xc3\x80-\xc3\x8a]*",  // a range of upper-case letters after the prefix
        "X?",                     // any one character after the prefix
        "?X",                     // a wildcard first
        "X\\**",                  // an escaped '*' in the prefix
        "",                       // the empty text alone
        "*",                      // every text
    };
    const auto text_pattern = [&] {
        // Both literals are drawn whether or not the shape uses them. X and Y in a shape are
        // replaced and its other bytes copied: with x = "a" and y = "Bk", "{X,Y}*" becomes
        // "{a,Bk}*".
        const std::string x = literal();
        const std::string y = literal();
        std::string pattern;
        for (const char* c = shapes[pick(std::size(shapes))]; *c != '\0'; ++c)
            pattern += *c == 'X' ? x : *c == 'Y' ? y : std::string(1, *c);
        return pattern;
    };
    static const char* const levels[] = {"NOT_AN_ERROR", "INFORMATIONAL", "LOW",
                                         "MEDIUM",       "HIGH",          "SUPPRESSED"};
    // Half of the conditions are on the text (four of eight draws), the rest are spread evenly
    // over Method, subp, Check_Kind and Likelihood. One in six or so is complemented, a condition
    // the index cannot file by.
    const auto condition = [&]() -> std::string {
        const bool complemented = pick(6) == 0;
        switch (pick(8)) {
            case 0:
                return text_is(text_pattern(), "Method", complemented);
            case 1:
                return text_is(text_pattern(), "subp", complemented);
            case 2: {
                static const char* kinds[] = {"divide_by_zero_check", "DIVIDE_*", "*_CHECK",
                                              "{tag,raise}_check", "non_*"};
                return text_is(kinds[pick(5)], "Check_Kind", complemented);
            }
            case 3: {
                static const char* likelihoods[] = {"check_will_fail", "CHECK_M*", "*fail",
                                                    "check_{will,cannot}_fail"};
                return text_is(likelihoods[pick(4)], "Likelihood", complemented);
            }
            default:
                return text_is(text_pattern(), "Text", complemented);
        }
    };
    // Every text of up to three of these characters, as texts and names.
    std::vector<std::string> texts = {""};
    // Grows the list by length: the texts between from and to are those of the last length, and
    // each is extended by each of the six characters. That makes 1 + 6 + 36 + 216 = 259 texts, the
    // empty one included.
    for (std::size_t from = 0, length = 1; length <= 3; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t t = from; t < to; ++t)
            for (const char* c : {"a", "b", "B", "*", "\xc3\xa9", "\xe2\x84\xaa"})
                texts.push_back(texts[t] + c);
        from = to;
    }
    const S kinds[] = {S::DIVIDE_BY_ZERO_CHECK, S::TAG_CHECK, S::NON_NEG_CHECK,
                       S::UNKNOWN_CALL_WARNING, S::PRECONDITION_ANNOTATION};
    const be::be_messages::error_likelihood_enum likelihoods[] = {
        be::be_messages::error_likelihood_enum::CHECK_WILL_FAIL,
        be::be_messages::error_likelihood_enum::CHECK_MIGHT_FAIL,
        be::be_messages::error_likelihood_enum::CHECK_CANNOT_FAIL};
    std::vector<message> messages;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        for (std::size_t variant = 0; variant < 4; ++variant) {
            message m;
            m.text = texts[t];
            // Pairs each text with four different procedure names from the same list, since the
            // offsets 0, 13, 26 and 39 stay distinct modulo 259. With four variants there are 1036
            // messages.
            m.proc = texts[(t * 7 + variant * 13) % texts.size()];
            m.subkind = kinds[pick(5)];
            m.likelihood = likelihoods[pick(3)];
            m.flags.set(flag::CHECK_IS_SOFT, pick(2) == 0);
            messages.push_back(m);
        }
    }

    // Small tables, so that a message is matched by a few rules, each of
    // which can decide its level.
    std::size_t leveled_by_a_rule = 0;
    std::size_t rules_in_all = 0;
    // Adds up, over the tables, the rules that the index cannot file and must test for every
    // message.
    std::size_t unfiled = 0;
    for (int table = 0; table < 80; ++table) {
        std::string rules;
        const int count = 1 + static_cast<int>(pick(8));
        for (int i = 0; i < count; ++i) {
            std::string conditions = condition();
            // Further conditions come after the first, and they are joined by "and". A flag or a
            // computed attribute can therefore make a rule fail that the index rightly offers as a
            // candidate.
            if (pick(4) == 0) conditions += condition();
            if (pick(6) == 0) conditions += flag_is("CHECK_IS_SOFT", pick(2) == 0);
            if (pick(10) == 0) conditions += computed_is("IS_CHECK");
            rules += rule(levels[pick(6)], conditions) + "\n";
        }
        // The table is replaced for each round, and the index built below is made from the rules
        // just read.
        mls::reset();
        read(rules);
        rules_in_all += static_cast<std::size_t>(count);
        unfiled += rule_index::index(*input_rules()).unfiled_count();
        for (const message& m : messages) {
            const L expected = level_by_every_rule_of(m);
            // ASSERT and not EXPECT: the first difference ends the test, as one failure prints the
            // whole rule table and many would bury it.
            ASSERT_EQ(level_of(m), expected)
                << "text \"" << m.text << "\" procedure \"" << m.proc << "\" kind "
                << be::be_messages::image(m.subkind) << " rules\n"
                << rules;
            // Counts a message only where its level differs from the default, so a rule that
            // happens to give the default is not counted.
            if (expected != level_without_rules(m.subkind)) ++leveled_by_a_rule;
        }
    }
    // Guards against a comparison that means nothing because hardly a rule matched. Of the 80 x
    // 1036 = 82,880 levels computed, more than 10,360 must come from a rule.
    EXPECT_GT(leveled_by_a_rule, messages.size() * 10) << "the rules should level many messages";
    // Most rules are filed by a text, so most are not tested for a message.
    EXPECT_LT(unfiled, rules_in_all / 2);
}

// A rule is filed by a condition that must hold and whose pattern begins
// with a literal text in every alternative; the others are tested for
// every message.
TEST_F(MessagePatterns, RulesFiledByTheirLiteralText) {
    // Some borders: "{,a}*" stands for "*" and "a*", and the first has no literal start, so the
    // rule is not filed. Six groups {a,b} make 64 alternatives and are filed, seven make 128 and
    // are not. Order counts too: an unknown attribute before the text condition keeps a rule from
    // being filed, because testing it writes an error line that must not be lost; after the text
    // condition it does not.
    const struct {
        std::string conditions;
        bool filed;
    } cases[] = {
        {text_is("abc"), true},
        {text_is("abc*"), true},
        {text_is(""), true},
        {text_is("{abc,de}*"), true},
        {text_is("a[bc]*"), true},
        {text_is("A\\*"), true},
        {text_is("x", "Method"), true},
        {text_is("x*", "SUBP"), true},
        {text_is("tag_check", "Check_Kind"), true},
        {text_is("check_*", "Likelihood"), true},
        {text_is("*abc"), false},
        {text_is("?abc"), false},
        {text_is("[ab]c"), false},
        {text_is("{abc,*de}"), false},
        {text_is("{,a}*"), false},
        {text_is("abc*", "Text", true), false},
        {flag_is("CHECK_IS_SOFT"), false},
        {computed_is("IS_CHECK"), false},
        {"", false},
        {text_is("*") + text_is("abc*"), true},
        {text_is("abc*", "Text", true) + text_is("abc", "Method"), true},
        {text_is("abc*", "Colour") + text_is("abc"), false},
        {text_is("abc") + text_is("x", "Colour"), true},
        {flag_is("CHECK_IS_SOFT") + text_is("abc"), true},
        {text_is("abc") + computed_is("NO_SUCH_THING"), true},
        {text_is(repeated("{a,b}", 6) + "*"), true},
        {text_is(repeated("{a,b}", 7) + "*"), false},
    };
    for (const auto& c : cases) {
        mls::reset();
        read(rule("HIGH", c.conditions));
        const rule_index::index index(*input_rules());
        // The table has a single rule, so the count is 0 if it was filed and 1 if not.
        EXPECT_EQ(index.unfiled_count(), c.filed ? 0u : 1u) << c.conditions;
    }
}

// A look-up fills the storage its caller gives it, so a look-up made while
// another's candidates are visited leaves the other's candidates alone.
TEST_F(MessagePatterns, ALookUpWithinALookUpKeepsItsOwnCandidates) {
    // Rules are numbered from 0 in the order of the file. The text abcd can match rule 0 by its
    // prefix, rule 3 by the plain text and rule 2, whose pattern begins with a wildcard and so is
    // offered for each text. The text xyz has rules 1 and 2.
    read(rule("HIGH", text_is("abc*")) + rule("LOW", text_is("xy*")) +
         rule("MEDIUM", text_is("*")) + rule("LOW", text_is("abcd")));
    const rule_index::index index(*input_rules());
    const auto text = [](std::string_view value) {
        rule_index::slot_values values;
        values[rule_index::slot_of(string_attribute_enum::TEXT)] = value;
        return values;
    };
    std::vector<std::uint32_t> outer;
    std::vector<std::vector<std::uint32_t>> inner;
    // Must live as long as the visit that uses it; the inner look-up has its own object, made anew
    // in each call of the visitor.
    rule_index::lookup outer_storage;
    index.for_each_candidate(text("abcd"), outer_storage, [&](std::uint32_t r) {
        outer.push_back(r);
        rule_index::lookup inner_storage;
        // Adds the list for this visit before the inner look-up runs, since its visitor writes to
        // inner.back().
        inner.emplace_back();
        index.for_each_candidate(text("xyz"), inner_storage,
                                 [&](std::uint32_t i) { inner.back().push_back(i); });
    });
    // Candidates arrive in table order, although rule 2 is found in another way than rules 0 and
    // 3. The outer look-up visits three rules, hence three equal inner lists.
    EXPECT_EQ(outer, (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(inner, (std::vector<std::vector<std::uint32_t>>(3, {1, 2})));
}

// Skipping a rule whose filed condition cannot hold writes nothing that
// testing it would have written: the error lines of unknown attribute names
// are the same, in the same order, as when every rule is tested.
TEST_F(MessagePatterns, IndexedRulesWriteTheSameErrorLines) {
    // The rules put unknown names in different places. The second begins with one, so it writes
    // its line for each text; the first and third write theirs only if the text begins with abc or
    // zz. For "zz" the index may pass over the first rule, as testing it would stop at the text
    // condition and write nothing, but not over the third.
    const std::string rules = rule("HIGH", text_is("abc*") + computed_is("No_Such_Thing")) +
                              rule("LOW", text_is("x", "Colour") + text_is("abc")) +
                              rule("MEDIUM", text_is("zz*") + text_is("y", "Shade")) +
                              rule("HIGH", text_is("*") + computed_is("Nor_This", true));
    for (const char* text : {"abc", "abcd", "zz", "q", ""}) {
        message m;
        m.text = text;
        std::string lines[2];
        L levels[2];
        for (int indexed = 0; indexed < 2; ++indexed) {
            // Reset and read again before each of the two runs: error lines stop after six, and
            // the second run has to start from the same count as the first.
            mls::reset();
            read(rules);
            test_capture::fd_capture out(1);
            // Round 0 tests every rule and round 1 goes through the index. Capturing starts after
            // the read, so that only lines from leveling are compared.
            levels[indexed] = indexed == 1 ? level_of(m) : level_by_every_rule_of(m);
            lines[indexed] = out.text();
        }
        EXPECT_EQ(levels[1], levels[0]) << text;
        EXPECT_EQ(lines[1], lines[0]) << text;
        // Two empty outputs would be equal as well and show nothing, so the reference output must
        // contain at least one line.
        EXPECT_NE(lines[0], "") << text;
    }
}

}  // namespace

namespace {

// What the reader takes from the document: elements by their local names,
// rules at any depth below the root (a rule inside a rule too, both with
// the first pattern below them), specifiers at any depth below the pattern,
// attributes without a namespace, their values with references resolved
// as the document declares them, and Complemented also when the document
// type gives it a default.
TEST_F(MessagePatterns, ReadsTheDocumentAsItIsWritten) {
    // Holds the two characters that XML must escape, so a pattern matches in full only if the
    // references in it have been resolved.
    message m;
    m.text = "a<b&c";
    // The prefix q is declared on the root, so that cases can use it for elements and attributes.
    // The document type goes between the XML declaration and the root, where XML wants it.
    const auto file = [](const std::string& doctype, const std::string& body) {
        return "<?xml version=\"1.0\"?>\n" + doctype + "<P xmlns:q=\"urn:q\">" + body + "</P>\n";
    };
    // Two cases in steps: "&#97;&#x3C;b&#38;*" is read as "a<b&*". The entity lt-b is declared as
    // "&#38;lt;b", becomes "&lt;b" when declared and "<b" when used, so that pattern is "a<b*".
    // With two patterns side by side the first, asking for zz, is taken, and the empty second one,
    // which would match, is not.
    const struct {
        const char* what;
        std::string contents;
        // LOW, the default of a check, means here that the rule was not read or did not match. The
        // HIGH rules hidden in comments, instructions, character data and entities would show up
        // at once if one of them were taken.
        L expected;
    } cases[] = {
        {"references in a value", file("", rule("HIGH", text_is("a&lt;b&amp;c"))), L::HIGH},
        {"character references", file("", rule("HIGH", text_is("&#97;&#x3C;b&#38;*"))), L::HIGH},
        {"an entity of the document type",
         file("<!DOCTYPE P [<!ENTITY lt-b \"&#38;lt;b\">]>\n", rule("HIGH", text_is("a&lt-b;*"))),
         L::HIGH},
        {"an attribute in a namespace is not Complemented",
         file("", rule("HIGH",
                       "<String_Specifier Name_Of_String_Attribute=\"Text\" "
                       "String_To_Match=\"a*\" q:Complemented=\"\"/>")),
         L::HIGH},
        {"Complemented by default of the document type",
         file("<!DOCTYPE P [<!ATTLIST String_Specifier Complemented CDATA \"yes\">]>\n",
              rule("HIGH", text_is("a*"))),
         L::LOW},
        {"a default level of the document type is not read",
         file("<!DOCTYPE P [<!ATTLIST Message_Rule Matching_Probability CDATA \"HIGH\">]>\n",
              rule("MEDIUM", text_is("a*"))),
         L::MEDIUM},
        {"elements in a namespace",
         file("",
              "<q:Message_Rule Matching_Probability=\"HIGH\"><q:Message_Pattern>"
              "<q:String_Specifier Name_Of_String_Attribute=\"Text\" String_To_Match=\"a*\"/>"
              "</q:Message_Pattern></q:Message_Rule>"),
         L::HIGH},
        {"a specifier deeper below the pattern",
         file("", rule("HIGH", "<Group><Group>" + text_is("zz") + "</Group></Group>")), L::LOW},
        {"a rule inside a rule shares its pattern",
         file("",
              "<Message_Rule Matching_Probability=\"HIGH\"><Message_Rule "
              "Matching_Probability=\"MEDIUM\"><Message_Pattern>" +
                  text_is("a*") + "</Message_Pattern></Message_Rule></Message_Rule>"),
         L::HIGH},
        {"the first pattern below a rule, not the second",
         file("", "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern>" + text_is("zz") +
                      "</Message_Pattern><Message_Pattern/></Message_Rule>"),
         L::LOW},
        {"a pattern inside the pattern adds its specifiers",
         file("", "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern>" + text_is("a*") +
                      "<Message_Pattern>" + text_is("zz") +
                      "</Message_Pattern></Message_Pattern>"
                      "</Message_Rule>"),
         L::LOW},
        {"the root element is not a rule",
         "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern/></Message_Rule>", L::LOW},
        {"rules inside an entity are not read",
         file("<!DOCTYPE P [<!ENTITY r '" + rule("HIGH") + "'>]>\n", "&r;&r;"), L::LOW},
        {"comments, text and instructions between",
         file("", "<!-- " + rule("HIGH") + " -->text<?pi " + rule("HIGH") + "?><![CDATA[" +
                      rule("HIGH") + "]]>" + rule("MEDIUM", text_is("*c"))),
         L::MEDIUM},
    };
    for (const auto& c : cases) {
        mls::reset();
        mls::read_message_pattern_configuration_files(dir.write_file("doc.xml", c.contents));
        EXPECT_EQ(level_of(m), c.expected) << c.what;
    }
}

// The document is read whole before any rule: a document that is not
// well-formed fails as such, also after a faulty rule, and prints nothing;
// a document whose rules hold several faults names the first in document
// order.
TEST_F(MessagePatterns, AFaultOfTheDocumentComesBeforeAFaultOfARule) {
    const struct {
        const char* what;
        std::string contents;
        std::string reason;  // after the path
        // Empty where the glob is not reached: in the first case the document fails as a whole
        // before its rule is looked at, so the malformed pattern is not compiled and nothing is
        // printed.
        std::string printed;
    } cases[] = {
        {"malformed glob, then not well-formed",
         "<P>" + rule("LOW", text_is("[abc")) + "\n<Message_Rule>",
         ":2:15: Premature end of data in tag Message_Rule line 2", ""},
        {"unknown level, then not well-formed", "<P>" + rule("SEVERE") + "\n</Q>",
         ":2:5: Opening and ending tag mismatch: P line 1 and Q", ""},
        {"two faulty rules", "<P>" + rule("LOW", text_is("[abc")) + "\n" + rule("SEVERE") + "</P>",
         ":1:62: Message_Rule 1: String_To_Match \"[abc\": malformed pattern",
         "Compilation of regular expression [abc failed.\n"},
        {"a faulty rule inside a rule",
         "<P><Message_Rule Matching_Probability=\"LOW\">\n<Message_Rule "
         "Matching_Probability=\"X\"><Message_Pattern/></Message_Rule></Message_Rule></P>",
         ":2:1: Message_Rule 2: Matching_Probability \"X\" is not a level", ""},
        {"the outer rule's pattern is the inner rule's",
         "<P><Message_Rule Matching_Probability=\"X\">\n<Message_Rule "
         "Matching_Probability=\"LOW\"><Message_Pattern/></Message_Rule></Message_Rule></P>",
         ":1:4: Message_Rule 1: Matching_Probability \"X\" is not a level", ""},
    };
    // Rules are numbered by where their start tags stand, so an outer rule comes before the one
    // inside it. In the last case the outer rule is reported for its level and not for lacking a
    // pattern, since the inner rule's pattern counts as its own.
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.xml");
        // Started before the read, because a malformed glob prints its line while the file is
        // being read.
        test_capture::fd_capture out(1);
        const mls::message_pattern_error e = failure(c.contents);
        EXPECT_EQ(e.reason(), path + c.reason) << c.what;
        EXPECT_EQ(out.text(), c.printed) << c.what;
    }
}

}  // namespace
