/*
 * Checks the Ada lexer from source text to token sequence: kinds, texts, positions, error reports
 * and limits. Most tests pass text to lex_text, which adds the final NUL the lexer demands, runs
 * it with an error callback, and copies the result into a plain outcome that can be compared and
 * printed. Bad source text ends in lexical_error after its errors have been reported, while a
 * broken precondition or an exceeded length limit ends in constraint_error. Tests that need the
 * raw sequence, the message pool overload or the lookup tables call the lexer directly.
 */
#include "st/a/lexical_analysis.hpp"
#include "st/a.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

namespace lex = st::a::lexical_analysis;
using K = lex::token_kind;

// A flat copy of a lexer token. The defaulted comparison lets whole vectors be checked at once, so
// a wrong kind, text, line or column fails the same expectation.
struct token {
    K kind;
    std::string text;
    int line;
    int column;
    bool operator==(const token&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print tokens when
// a comparison fails; without it the report would show raw bytes.
std::ostream& operator<<(std::ostream& os, const token& t) {
    return os << lex::image(t.kind) << " [" << t.text << "] " << t.line << ":" << t.column;
}

struct error {
    std::string text;
    int line;
    int column;
    bool operator==(const error&) const = default;
};

std::ostream& operator<<(std::ostream& os, const error& e) {
    return os << e.line << ":" << e.column << " " << e.text;
}

struct outcome {
    // Stays empty when the text is refused, because the lexer throws before there is a sequence to
    // copy.
    std::vector<token> tokens;  // without the leading placeholder and the end token
    std::vector<error> errors;
    // Set when lexical_error was thrown. The errors reported before the throw are still in the
    // outcome.
    bool refused = false;
};

// Lexes `text` with its final NUL added.
outcome lex_text(std::string text) {
    // The parameter is taken by value, so the NUL goes into a private copy and the test cases can
    // be written without it.
    text.push_back('\0');
    outcome r;
    auto collect = [&r](utils::messages::source_position p, std::string_view t) {
        // The message arrives as a view, so it is copied into a string that the outcome owns.
        r.errors.push_back({std::string(t), p.line(), p.column()});
    };
    try {
        const lex::tokens_type tokens = lex::get_all_tokens(text, collect);
        const auto n = lex::token_seqs::length(tokens);
        // A non-fatal check is needed here, since GoogleTest's ASSERT macros work just in
        // functions returning void.
        EXPECT_GE(n, 2);
        EXPECT_EQ(lex::token_seqs::nth(tokens, 1).kind, K::BOGUS_TOKEN);
        EXPECT_EQ(lex::token_seqs::nth(tokens, n).kind, K::EOF_TOKEN);
        // Positions in the sequence count from 1. Starting at 2 and stopping before n leaves out
        // the placeholder and the end token, so an input of one word yields one entry.
        for (lex::token_index i = 2; i < n; ++i) {
            const lex::token_rec t = lex::token_seqs::nth(tokens, i);
            r.tokens.push_back(
                {t.kind, std::string(lex::token_text(t)), t.srcpos.line(), t.srcpos.column()});
        }
    } catch (const lex::lexical_error&) {
        // Only lexical_error is turned into a flag. A constraint_error passes through to the
        // caller, which the length tests depend on.
        r.refused = true;
    }
    return r;
}

// The tokens of each test are freed with its region.
class Lexer : public ::testing::Test {
    test_support::scratch_region region_{"Lexer_Test_Pool"};
};

std::vector<K> kinds_of(const outcome& r) {
    std::vector<K> k;
    for (const auto& t : r.tokens) k.push_back(t.kind);
    return k;
}

TEST_F(Lexer, InputThatIsOnlyItsEnd) {
    const std::string nul(1, '\0');
    int reported = 0;
    const auto tokens = lex::get_all_tokens(nul, [&](auto, auto) { ++reported; });
    ASSERT_EQ(lex::token_seqs::length(tokens), 2);
    const auto first = lex::token_seqs::nth(tokens, 1);
    const auto last = lex::token_seqs::nth(tokens, 2);
    EXPECT_EQ(first.kind, K::BOGUS_TOKEN);
    EXPECT_EQ(utils::spellings::string_ref(first.value), "");
    // The placeholder has a real spelling, unlike the end token below, whose value is no_spelling.
    EXPECT_NE(first.value, utils::spellings::no_spelling);
    EXPECT_EQ(last.kind, K::EOF_TOKEN);
    EXPECT_EQ(last.value, utils::spellings::no_spelling);
    for (const auto& t : {first, last}) {
        EXPECT_EQ(t.srcpos.line(), 1);
        EXPECT_EQ(t.srcpos.column(), 1);
    }
    EXPECT_EQ(reported, 0);
}

TEST_F(Lexer, TextWithoutItsFinalNulIsRefusedBeforeReading) {
    // The explicit length of 3 keeps the characters after the inner NUL in the view. That NUL does
    // not count as the final one, since the text ends in y.
    for (std::string_view text : {std::string_view(""), std::string_view("abc"),
                                  std::string_view("\"open", 5), std::string_view("x\0y", 3)}) {
        // The unclosed string in the table would be a lexical error if it were read;
        // constraint_error shows that the ending is checked first.
        EXPECT_THROW(lex::get_all_tokens(text, [](auto, auto) {}), utils::constraint_error)
            << '[' << text << ']';
    }
}

TEST_F(Lexer, NumericLiterals) {
    struct numeric_case {
        std::string text;
        std::vector<token> tokens;
    };
    // A point makes a literal real and an exponent alone does not, so 1E6 and 7e-2 stay integers.
    // In 1..10 the first point is followed by another, so the 1 ends at column 1, the double dot
    // takes columns 2 and 3, and 10 starts at column 4.
    const std::vector<numeric_case> cases = {
        {"1..10",
         {{K::INTEGER_LITERAL_TOKEN, "1", 1, 1},
          {K::DOUBLE_DOT_TOKEN, "\"..\"", 1, 2},
          {K::INTEGER_LITERAL_TOKEN, "10", 1, 4}}},
        {"1_000", {{K::INTEGER_LITERAL_TOKEN, "1_000", 1, 1}}},
        {"1.5E+3", {{K::REAL_LITERAL_TOKEN, "1.5E+3", 1, 1}}},
        {"3.14_15", {{K::REAL_LITERAL_TOKEN, "3.14_15", 1, 1}}},
        {"1E6 7e-2",
         {{K::INTEGER_LITERAL_TOKEN, "1E6", 1, 1}, {K::INTEGER_LITERAL_TOKEN, "7e-2", 1, 5}}},
        {"16#FF#", {{K::INTEGER_LITERAL_TOKEN, "16#FF#", 1, 1}}},
        {"16:ff:", {{K::INTEGER_LITERAL_TOKEN, "16:ff:", 1, 1}}},
        {"2#1.1#E2", {{K::REAL_LITERAL_TOKEN, "2#1.1#E2", 1, 1}}},
        // A based literal whose closing character is missing or different.
        {"16#FF ", {{K::INTEGER_LITERAL_TOKEN, "16#FF", 1, 1}}},
        {"16#FF:",
         {{K::INTEGER_LITERAL_TOKEN, "16#FF", 1, 1}, {K::COLON_DELIMITER, "\":\"", 1, 6}}},
        // A point not followed by a digit still makes the literal real; the
        // exponent letter is taken even without digits.
        {"1. x", {{K::REAL_LITERAL_TOKEN, "1.", 1, 1}, {K::IDENTIFIER_TOKEN, "x", 1, 4}}},
        {"5E;", {{K::INTEGER_LITERAL_TOKEN, "5E", 1, 1}, {K::SEMICOLON_DELIMITER, "\";\"", 1, 3}}},
        {"12abc", {{K::INTEGER_LITERAL_TOKEN, "12", 1, 1}, {K::IDENTIFIER_TOKEN, "abc", 1, 3}}},
    };
    for (const auto& c : cases) {
        const outcome r = lex_text(c.text);
        // The malformed forms in the table are accepted too: 16#FF without its closing mark gives
        // a token and no refusal.
        EXPECT_FALSE(r.refused) << c.text;
        EXPECT_EQ(r.tokens, c.tokens) << c.text;
    }
}

TEST_F(Lexer, EveryReservedWordInAnyCaseAndNearMisses) {
    // Walking the enumeration by number requires the reserved words to sit next to each other in
    // it.
    for (int k = int(lex::first_reserved_word); k <= int(lex::last_reserved_word); ++k) {
        const K kind = static_cast<K>(k);
        std::string word = lex::reserved_word_string(kind);
        std::string mixed = word;
        // Raises the first letter by ASCII arithmetic, which holds because the table's words begin
        // with a lower-case letter: begin becomes Begin.
        mixed[0] = static_cast<char>(mixed[0] - 'a' + 'A');
        for (const std::string& written : {word, mixed}) {
            const outcome r = lex_text(written);
            ASSERT_EQ(r.tokens.size(), 1u) << written;
            EXPECT_EQ(r.tokens[0].kind, kind) << written;
            // Reserved words carry no value: their text is the table's.
            EXPECT_EQ(r.tokens[0].text, "\"" + word + "\"");
        }
        // One extra letter must turn the word into an identifier, so the lexer has to match the
        // whole word and not a prefix. The leading space moves the expected column to 2.
        const outcome r = lex_text(" " + word + "x");
        EXPECT_EQ(r.tokens, (std::vector<token>{{K::IDENTIFIER_TOKEN, word + "x", 1, 2}}));
    }
    EXPECT_EQ(lex_text("Beginning").tokens,
              (std::vector<token>{{K::IDENTIFIER_TOKEN, "Beginning", 1, 1}}));
}

TEST_F(Lexer, AttributeTickVersusCharacterLiteral) {
    struct tick_case {
        std::string text;
        std::vector<K> kinds;
    };
    const std::vector<tick_case> cases = {
        {"X'First", {K::IDENTIFIER_TOKEN, K::APOSTROPHE_DELIMITER, K::ATTRIBUTE_NAME_TOKEN}},
        {"F(X)'Length",
         {K::IDENTIFIER_TOKEN, K::LEFT_PAREN_DELIMITER, K::IDENTIFIER_TOKEN,
          K::RIGHT_PAREN_DELIMITER, K::APOSTROPHE_DELIMITER, K::ATTRIBUTE_NAME_TOKEN}},
        {"('a')", {K::LEFT_PAREN_DELIMITER, K::CHARACTER_LITERAL_TOKEN, K::RIGHT_PAREN_DELIMITER}},
        // After a character literal, a string, ALL and ACCESS the apostrophe is a tick.
        {"'a''b'",
         {K::CHARACTER_LITERAL_TOKEN, K::APOSTROPHE_DELIMITER, K::ATTRIBUTE_NAME_TOKEN,
          K::APOSTROPHE_DELIMITER}},
        {"P.all'Size",
         {K::IDENTIFIER_TOKEN, K::DOT_DELIMITER, K::KEY_ALL, K::APOSTROPHE_DELIMITER,
          K::ATTRIBUTE_NAME_TOKEN}},
        {"T'(''')",
         {K::IDENTIFIER_TOKEN, K::APOSTROPHE_DELIMITER, K::LEFT_PAREN_DELIMITER,
          K::CHARACTER_LITERAL_TOKEN, K::RIGHT_PAREN_DELIMITER}},
        {"= ' '", {K::EQUAL_DELIMITER, K::CHARACTER_LITERAL_TOKEN}},
        {"pragma Pack", {K::KEY_PRAGMA, K::PRAGMA_NAME_TOKEN}},
    };
    for (const auto& c : cases) {
        const outcome r = lex_text(c.text);
        EXPECT_FALSE(r.refused) << c.text;
        EXPECT_EQ(kinds_of(r), c.kinds) << c.text;
    }
    const outcome attr = lex_text("X'First");
    EXPECT_EQ(attr.tokens[2], (token{K::ATTRIBUTE_NAME_TOKEN, "First", 1, 3}));
    const outcome quote = lex_text("T'(''')");
    // The literal is a quoted apostrophe. T, the tick and the parenthesis fill columns 1 to 3, so
    // it starts at 4 and takes three characters.
    EXPECT_EQ(quote.tokens[3], (token{K::CHARACTER_LITERAL_TOKEN, "'''", 1, 4}));
}

TEST_F(Lexer, StringLiteralsKeepTheirTextAsWritten) {
    // Doubled quotes stay doubled in the token text and the outer marks are kept. Percent signs
    // can replace the quotes under the same doubling rule, so %50%%% is one literal, in columns 16
    // to 21.
    const outcome r = lex_text("\"say \"\"hi\"\"\" & %50%%% \"\"");
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.tokens, (std::vector<token>{{K::STRING_LITERAL_TOKEN, "\"say \"\"hi\"\"\"", 1, 1},
                                            {K::AMPERSAND_DELIMITER, "\"&\"", 1, 14},
                                            {K::STRING_LITERAL_TOKEN, "%50%%%", 1, 16},
                                            {K::STRING_LITERAL_TOKEN, "\"\"", 1, 23}}));
}

TEST_F(Lexer, DelimitersAreTakenGreedily) {
    // The last group, <<=, must split into << and = rather than < and <=, because the longest
    // match is taken from the left. An exclamation mark gives the same kind as a vertical bar.
    const outcome r = lex_text("=> .. ** := /= >= <= << >> <> & ( ) * + , - . / : ; < = > | ! <<=");
    EXPECT_EQ(kinds_of(r), (std::vector<K>{K::ARROW_TOKEN,
                                           K::DOUBLE_DOT_TOKEN,
                                           K::DOUBLE_STAR_TOKEN,
                                           K::ASSIGNMENT_TOKEN,
                                           K::NOT_EQUAL_TOKEN,
                                           K::GREATER_OR_EQUAL_TOKEN,
                                           K::LESS_OR_EQUAL_TOKEN,
                                           K::LEFT_LABEL_BRACKET_TOKEN,
                                           K::RIGHT_LABEL_BRACKET_TOKEN,
                                           K::BOX_TOKEN,
                                           K::AMPERSAND_DELIMITER,
                                           K::LEFT_PAREN_DELIMITER,
                                           K::RIGHT_PAREN_DELIMITER,
                                           K::STAR_DELIMITER,
                                           K::PLUS_DELIMITER,
                                           K::COMMA_DELIMITER,
                                           K::MINUS_DELIMITER,
                                           K::DOT_DELIMITER,
                                           K::SLASH_DELIMITER,
                                           K::COLON_DELIMITER,
                                           K::SEMICOLON_DELIMITER,
                                           K::LESS_DELIMITER,
                                           K::EQUAL_DELIMITER,
                                           K::GREATER_DELIMITER,
                                           K::BAR_DELIMITER,
                                           K::BAR_DELIMITER,
                                           K::LEFT_LABEL_BRACKET_TOKEN,
                                           K::EQUAL_DELIMITER}));
}

TEST_F(Lexer, LineEndsAndComments) {
    struct line_case {
        std::string text;
        int line;  // of the last token
        int column;
    };
    const std::vector<line_case> cases = {
        {"a -- comment\nb", 2, 1},
        {"a\r\nb", 2, 1},  // CR LF is one line end
        {"a\n\rb", 2, 1},  // so is LF CR
        {"a\r\rb", 3, 1},  // CR CR are two
        {"a\n\nb", 3, 1},
        {"a\v\fb", 3, 1},
        {"a\r\n\r\n  b", 3, 3},
        {"a\t  b", 1, 5},
        {"a -- comment to the end", 1, 1},
        {"a -- comment with $ and \" inside\r\n--\nb", 3, 1},
    };
    for (const auto& c : cases) {
        const outcome r = lex_text(c.text);
        // Must be fatal, since back() on an empty vector is undefined. For a comment that runs to
        // the end of the text, the last token is still the a before it.
        ASSERT_FALSE(r.tokens.empty()) << c.text;
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.tokens.back().line, c.line) << c.text;
        EXPECT_EQ(r.tokens.back().column, c.column) << c.text;
        EXPECT_EQ(r.tokens.back().kind, K::IDENTIFIER_TOKEN) << c.text;
    }
}

TEST_F(Lexer, ErrorsAreAllCollectedThenTheTextIsRefused) {
    struct error_case {
        std::string text;
        std::vector<error> errors;
    };
    const std::string string_line = std::string(lex::string_on_one_line_text);
    // Lexing goes on after an error. With "ab, a line break, then cd" x, the first error is at the
    // break, 1:4. The quote after cd then opens a new string that meets the end of the text at
    // 2:6, which gives the second error.
    const std::vector<error_case> cases = {
        // A run of illegal characters gives one error.
        {"a $#?@ b", {{"Illegal character in input.", 1, 3}}},
        {"a $ b ~", {{"Illegal character in input.", 1, 3}, {"Illegal character in input.", 1, 7}}},
        {std::string("a\0\0b", 4), {{"Illegal character in input.", 1, 2}}},
        {"x \x80\xD7 \xC0", {{"Illegal character in input.", 1, 3}}},  // 192 is a letter
        {"\"ab\ncd\" x", {{string_line, 1, 4}, {"'\"' expected.", 2, 6}}},
        {"\"ab", {{"'\"' expected.", 1, 4}}},
        {"\"a\tb\"", {{"Illegal (non-graphic) character in string literal.", 1, 3}}},
        {"('a", {{"\"'\" expected.", 1, 4}}},
        {"('", {{"\"'\" expected.", 1, 3}}},
        {"('\nx", {{"A character literal must fit on one line; \"'\" expected.", 1, 3}}},
        {"('\x01')", {{"Illegal (non-graphic) character in character literal.", 1, 3}}},
    };
    for (const auto& c : cases) {
        const outcome r = lex_text(c.text);
        EXPECT_TRUE(r.refused) << c.text;
        // Comparing the whole list checks order and number as well, so a run reported once per
        // character would fail.
        EXPECT_EQ(r.errors, c.errors) << c.text;
    }
}

// Uses the overload that writes to a message pool. The pool's file name ends up in the messages,
// and the texts gain an Error prefix that the callback does not receive.
TEST_F(Lexer, ErrorsGoToAMessagePoolAsErrorMessages) {
    utils::messages::message_pool pool(utils::spellings::intern("expect.txt"));
    std::string text = "ok 1 ~~ 2\n\"open";
    text.push_back('\0');
    EXPECT_THROW(lex::get_all_tokens(text, &pool), lex::lexical_error);
    EXPECT_EQ(pool.error_count, 2);
    using seqs = utils::messages::message_seqs;
    ASSERT_EQ(seqs::length(pool.messages), 2);
    const auto first = seqs::nth(pool.messages, 1);
    const auto second = seqs::nth(pool.messages, 2);
    EXPECT_EQ(utils::messages::message_text(first, false), "Error: Illegal character in input.");
    EXPECT_EQ(utils::messages::srcpos_image(first.srcpos), "1:6");
    EXPECT_EQ(utils::messages::message_text(second, false), "Error: '\"' expected.");
    EXPECT_EQ(utils::messages::srcpos_image(second.srcpos), "2:6");
    EXPECT_EQ(utils::spellings::to_string(first.file_name), "expect.txt");

    utils::messages::message_pool clean(utils::spellings::intern("clean.txt"));
    // The length of 8 keeps the NUL inside the string. The count of 6 below is the placeholder,
    // four tokens and the end token.
    const auto tokens = lex::get_all_tokens(std::string("x := 1;\0", 8), &clean);
    EXPECT_EQ(lex::token_seqs::length(tokens), 6);
    EXPECT_EQ(clean.error_count, 0);
    // The text is valid here, so the exception comes from the null pool.
    EXPECT_THROW(lex::get_all_tokens(std::string(1, '\0'), nullptr), utils::constraint_error);
}

TEST_F(Lexer, LongTokensAndLongLines) {
    // 2047 characters is the longest token accepted, and one more throws constraint_error instead
    // of reporting a lexical error. The quotes of a string count too, or the 2047 letters below
    // would fit.
    const std::string longest(2047, 'x');
    const outcome ok = lex_text(longest);
    ASSERT_EQ(ok.tokens.size(), 1u);
    EXPECT_EQ(ok.tokens[0].text.size(), 2047u);
    EXPECT_THROW(lex_text(longest + "x"), utils::constraint_error);
    EXPECT_THROW(lex_text("\"" + std::string(2047, 'a') + "\""), utils::constraint_error);

    // Past column 2047 positions have the unknown column, for tokens and
    // for errors alike.
    const outcome far = lex_text(std::string(2046, ' ') + "a b");
    ASSERT_EQ(far.tokens.size(), 2u);
    EXPECT_EQ(far.tokens[0].column, 2047);
    EXPECT_EQ(far.tokens[1].column, utils::messages::unknown_column_number);
    // The dollar sign would be at column 2048. The column is lost but the line number stays exact.
    const outcome far_error = lex_text("x\n" + std::string(2047, ' ') + "$");
    EXPECT_TRUE(far_error.refused);
    EXPECT_EQ(far_error.errors, (std::vector<error>{{"Illegal character in input.", 2,
                                                     utils::messages::unknown_column_number}}));
}

TEST_F(Lexer, ImagesAndValueTable) {
    EXPECT_EQ(lex::image(K::BOGUS_TOKEN), "BOGUS_TOKEN");
    EXPECT_EQ(lex::image(K::KEY_ABORT), "KEY_ABORT");
    EXPECT_EQ(lex::image(K::KEY_XOR), "KEY_XOR");
    EXPECT_EQ(lex::image(K::BOX_TOKEN), "BOX_TOKEN");
    // Single-character delimiters print as the character in single quotes, while longer ones such
    // as BOX_TOKEN print their enumerator name.
    EXPECT_EQ(lex::image(K::AMPERSAND_DELIMITER), "'&'");
    EXPECT_EQ(lex::image(K::APOSTROPHE_DELIMITER), "'''");
    EXPECT_EQ(lex::image(K::BAR_DELIMITER), "'|'");
    EXPECT_EQ(lex::reserved_word_string(K::KEY_ABORT), "abort");
    EXPECT_EQ(lex::reserved_word_string(K::KEY_XOR), "xor");
    EXPECT_THROW(lex::reserved_word_string(K::IDENTIFIER_TOKEN), utils::constraint_error);
    // Both ends are counted. Adding or removing a reserved word between them changes this number.
    EXPECT_EQ(int(K::KEY_XOR) - int(K::KEY_ABORT) + 1, 69);

    const auto& values = lex::value_table();
    // The table is indexed by the numeric value of the kind, so it has to follow the order of the
    // enumeration.
    const auto text = [&](K k) { return utils::spellings::to_string(values[int(k)]); };
    EXPECT_EQ(text(K::EOF_TOKEN), "\"<end of file>\"");
    EXPECT_EQ(text(K::KEY_BEGIN), "\"begin\"");
    EXPECT_EQ(text(K::BOX_TOKEN), "\"<>\"");
    EXPECT_EQ(text(K::BAR_DELIMITER), "\"|\"");
    EXPECT_EQ(text(K::APOSTROPHE_DELIMITER), "\"'\"");
    // These kinds have no fixed text; what a literal or name says comes from the source, so the
    // table holds no_spelling for them.
    for (K k : {K::BOGUS_TOKEN, K::INTEGER_LITERAL_TOKEN, K::REAL_LITERAL_TOKEN,
                K::CHARACTER_LITERAL_TOKEN, K::STRING_LITERAL_TOKEN, K::IDENTIFIER_TOKEN,
                K::ATTRIBUTE_NAME_TOKEN, K::PRAGMA_NAME_TOKEN})
        EXPECT_EQ(values[int(k)], utils::spellings::no_spelling) << lex::image(k);
    // An operator symbol is interned with its double quotes, so it equals the spelling of the
    // string literal "**" in source.
    EXPECT_EQ(lex::operator_sym("**"), utils::spellings::intern("\"**\""));
}

TEST(AdaNames, CaseOfAsciiLettersOnly) {
    EXPECT_EQ(utils::spellings::to_string(st::a::ada_language_name()), "Ada");
    EXPECT_TRUE(st::a::ada_names_equal("Text_IO", "TEXT_io"));
    EXPECT_FALSE(st::a::ada_names_equal("Text_IO", "Text_I0"));
    // The names differ in the bytes 89 and A9, an upper-case and a lower-case accented letter in
    // UTF-8. Bytes outside ASCII are compared as they are, so the names are unequal.
    EXPECT_FALSE(st::a::ada_names_equal("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(st::a::ada_names_equal("ab", "abc"));
}

}  // namespace
