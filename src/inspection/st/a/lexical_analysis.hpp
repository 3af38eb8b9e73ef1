// Lexer for texts in the token syntax of the Ada language.
//
// get_all_tokens turns a NUL-terminated text into a frozen sequence of
// tokens with their kinds, source positions and texts.  Lexical errors are
// reported one by one and lexing goes on, so that every error of the text is
// collected; the result is then refused with LEXICAL_ERROR.  The scanner
// never reads past the end of its input: a text that does not end in its NUL
// is refused before anything is read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"
#include "utils/messages.hpp"
#include "utils/messages/format.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"

namespace st::a::lexical_analysis {

UTILS_DECLARE_EXCEPTION(lexical_error, utils::exceptions::exception,
                        "ST.A.LEXICAL_ANALYSIS.LEXICAL_ERROR");

enum class token_kind : std::uint8_t {
    BOGUS_TOKEN,
    EOF_TOKEN,
    INTEGER_LITERAL_TOKEN,
    REAL_LITERAL_TOKEN,
    CHARACTER_LITERAL_TOKEN,
    STRING_LITERAL_TOKEN,
    IDENTIFIER_TOKEN,
    ATTRIBUTE_NAME_TOKEN,
    PRAGMA_NAME_TOKEN,
    // Reserved words, alphabetical.
    KEY_ABORT,
    KEY_ABS,
    KEY_ABSTRACT,
    KEY_ACCEPT,
    KEY_ACCESS,
    KEY_ALIASED,
    KEY_ALL,
    KEY_AND,
    KEY_ARRAY,
    KEY_AT,
    KEY_BEGIN,
    KEY_BODY,
    KEY_CASE,
    KEY_CONSTANT,
    KEY_DECLARE,
    KEY_DELAY,
    KEY_DELTA,
    KEY_DIGITS,
    KEY_DO,
    KEY_ELSE,
    KEY_ELSIF,
    KEY_END,
    KEY_ENTRY,
    KEY_EXCEPTION,
    KEY_EXIT,
    KEY_FOR,
    KEY_FUNCTION,
    KEY_GENERIC,
    KEY_GOTO,
    KEY_IF,
    KEY_IN,
    KEY_IS,
    KEY_LIMITED,
    KEY_LOOP,
    KEY_MOD,
    KEY_NEW,
    KEY_NOT,
    KEY_NULL,
    KEY_OF,
    KEY_OR,
    KEY_OTHERS,
    KEY_OUT,
    KEY_PACKAGE,
    KEY_PRAGMA,
    KEY_PRIVATE,
    KEY_PROCEDURE,
    KEY_PROTECTED,
    KEY_RAISE,
    KEY_RANGE,
    KEY_RECORD,
    KEY_REM,
    KEY_RENAMES,
    KEY_REQUEUE,
    KEY_RETURN,
    KEY_REVERSE,
    KEY_SELECT,
    KEY_SEPARATE,
    KEY_SUBTYPE,
    KEY_TAGGED,
    KEY_TASK,
    KEY_TERMINATE,
    KEY_THEN,
    KEY_TYPE,
    KEY_UNTIL,
    KEY_USE,
    KEY_WHEN,
    KEY_WHILE,
    KEY_WITH,
    KEY_XOR,
    // Compound delimiters.
    ARROW_TOKEN,                // =>
    DOUBLE_DOT_TOKEN,           // ..
    DOUBLE_STAR_TOKEN,          // **
    ASSIGNMENT_TOKEN,           // :=
    NOT_EQUAL_TOKEN,            // /=
    GREATER_OR_EQUAL_TOKEN,     // >=
    LESS_OR_EQUAL_TOKEN,        // <=
    LEFT_LABEL_BRACKET_TOKEN,   // <<
    RIGHT_LABEL_BRACKET_TOKEN,  // >>
    BOX_TOKEN,                  // <>
    // Single delimiters; their images are the characters in apostrophes.
    AMPERSAND_DELIMITER,    // &
    APOSTROPHE_DELIMITER,   // ' (an attribute tick)
    LEFT_PAREN_DELIMITER,   // (
    RIGHT_PAREN_DELIMITER,  // )
    STAR_DELIMITER,         // *
    PLUS_DELIMITER,         // +
    COMMA_DELIMITER,        // ,
    MINUS_DELIMITER,        // -
    DOT_DELIMITER,          // .
    SLASH_DELIMITER,        // /
    COLON_DELIMITER,        // :
    SEMICOLON_DELIMITER,    // ;
    LESS_DELIMITER,         // <
    EQUAL_DELIMITER,        // =
    GREATER_DELIMITER,      // >
    BAR_DELIMITER,          // | (also written '!')
};

inline constexpr int number_of_token_kinds = 104;
inline constexpr token_kind first_reserved_word = token_kind::KEY_ABORT;
inline constexpr token_kind last_reserved_word = token_kind::KEY_XOR;

constexpr bool is_reserved_word(token_kind k) {
    return k >= first_reserved_word && k <= last_reserved_word;
}

// The enumeration image: "KEY_ABORT", "EOF_TOKEN", "'&'".
std::string image(token_kind kind);
// A reserved word in lower case without its prefix ("abort" for KEY_ABORT);
// CONSTRAINT_ERROR for any other kind.
std::string reserved_word_string(token_kind kind);
// op between double-quote characters, interned.
utils::spellings::spelling operator_sym(std::string_view op);

// The text of the kinds whose tokens carry no value: "\"<end of file>\"",
// each reserved word and delimiter between double-quote characters; the
// other entries are no_spelling.
const std::array<utils::spellings::spelling, number_of_token_kinds>& value_table();

struct token_rec {
    token_kind kind;
    utils::messages::source_position srcpos;
    // The text as written for literals, identifiers, attribute and pragma
    // names; no_spelling for reserved words and delimiters.
    utils::spellings::spelling value;
};

using token_seqs = utils::sequences::instance<token_rec, sizeof(token_rec), 16, "Token_Seqs">;
using tokens_type = token_seqs::seq;
using token_index = std::int32_t;  // 1 .. 2147483647

// The text of a token: its value, or the value_table entry of its kind.
std::string_view token_text(const token_rec& t);

// Receives each lexical error with the position of the offending character
// and the error text.
using error_reporter =
    std::function<void(utils::messages::source_position srcpos, std::string_view text)>;

// The error texts.
inline constexpr std::string_view illegal_character_text = "Illegal character in input.";
inline constexpr std::string_view illegal_in_string_text =
    "Illegal (non-graphic) character in string literal.";
inline constexpr std::string_view illegal_in_character_text =
    "Illegal (non-graphic) character in character literal.";
inline constexpr std::string_view string_on_one_line_text =
    "A string literal must fit on one line; '\"' expected.";
inline constexpr std::string_view string_unclosed_text = "'\"' expected.";
inline constexpr std::string_view character_on_one_line_text =
    "A character literal must fit on one line; \"'\" expected.";
inline constexpr std::string_view character_unclosed_text = "\"'\" expected.";

// Lexes the whole text, which must end in one NUL character marking its end
// (CONSTRAINT_ERROR otherwise, before anything is read).  Token 1 is a
// BOGUS_TOKEN placeholder at 1:1 whose value is the empty text; the last is
// the EOF_TOKEN.  Tokens are allocated in the current pool.  When any error
// was reported, LEXICAL_ERROR is raised after the whole text was read.  A
// token longer than 2,047 characters raises CONSTRAINT_ERROR.  Positions
// past column 2047 (or past the last line) are given as unknown.
tokens_type get_all_tokens(std::string_view input_string, const error_reporter& report_error);

// The same with the errors given to a message pool as error messages; the
// text is refused when the pool counts any error at the end (a null pool is
// a CONSTRAINT_ERROR).
tokens_type get_all_tokens(std::string_view input_string, utils::messages::message_pool* messages);

// Start-up (idempotent): the value table and the reserved-word table with
// its pool "Reserved_Words-Spellings_Mappings_Pool".
void initialize();

}  // namespace st::a::lexical_analysis
