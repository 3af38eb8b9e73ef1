/*
 * Scans Ada source text into a frozen sequence of tokens, each with its kind, its source position
 * and, where the kind does not fix the text, an interned spelling. Both forms of get_all_tokens
 * check the closing NUL, run one scanner over the text and refuse the result at the end if errors
 * were counted, so one run can report several errors. The scanner picks a branch by the current
 * character and uses the previous token's kind to settle what apostrophes and words mean. Constant
 * tables laid out in the order of token_kind link kinds to their texts in both directions.
 */
#include "st/a/lexical_analysis.hpp"

#include "utils/spellings/mappings.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

namespace st::a::lexical_analysis {

namespace {

using utils::messages::column_number;
using utils::messages::line_number;
using utils::messages::source_position;
using utils::messages::unknown_column_number;
using utils::messages::unknown_line_number;
using utils::spellings::spelling;

// The order must follow token_kind: the word at index i has kind first_reserved + i, so "abs" at 1
// is kind 10.
constexpr std::array<std::string_view, 69> reserved_words = {
    "abort",    "abs",     "abstract",  "accept",    "access",    "aliased",  "all",
    "and",      "array",   "at",        "begin",     "body",      "case",     "constant",
    "declare",  "delay",   "delta",     "digits",    "do",        "else",     "elsif",
    "end",      "entry",   "exception", "exit",      "for",       "function", "generic",
    "goto",     "if",      "in",        "is",        "limited",   "loop",     "mod",
    "new",      "not",     "null",      "of",        "or",        "others",   "out",
    "package",  "pragma",  "private",   "procedure", "protected", "raise",    "range",
    "record",   "rem",     "renames",   "requeue",   "return",    "reverse",  "select",
    "separate", "subtype", "tagged",    "task",      "terminate", "then",     "type",
    "until",    "use",     "when",      "while",     "with",      "xor"};

// Indexed directly by the kind's number, 0 to 8.
constexpr std::array<std::string_view, 9> leading_images = {"BOGUS_TOKEN",
                                                            "EOF_TOKEN",
                                                            "INTEGER_LITERAL_TOKEN",
                                                            "REAL_LITERAL_TOKEN",
                                                            "CHARACTER_LITERAL_TOKEN",
                                                            "STRING_LITERAL_TOKEN",
                                                            "IDENTIFIER_TOKEN",
                                                            "ATTRIBUTE_NAME_TOKEN",
                                                            "PRAGMA_NAME_TOKEN"};

// This array and compound_images run in step, and both follow token_kind from first_compound: "**"
// at index 2 is kind 80, DOUBLE_STAR_TOKEN.
constexpr std::array<std::string_view, 10> compound_delimiters = {
    "=>", "..", "**", ":=", "/=", ">=", "<=", "<<", ">>", "<>"};
constexpr std::array<std::string_view, 10> compound_images = {"ARROW_TOKEN",
                                                              "DOUBLE_DOT_TOKEN",
                                                              "DOUBLE_STAR_TOKEN",
                                                              "ASSIGNMENT_TOKEN",
                                                              "NOT_EQUAL_TOKEN",
                                                              "GREATER_OR_EQUAL_TOKEN",
                                                              "LESS_OR_EQUAL_TOKEN",
                                                              "LEFT_LABEL_BRACKET_TOKEN",
                                                              "RIGHT_LABEL_BRACKET_TOKEN",
                                                              "BOX_TOKEN"};

// The index of a character here is its kind's distance from first_single: '(' at 2 is kind 90. The
// scanner and image both rely on this order.
constexpr std::string_view single_delimiters = "&'()*+,-./:;<=>|";

constexpr int first_reserved = static_cast<int>(token_kind::KEY_ABORT);
constexpr int first_compound = static_cast<int>(token_kind::ARROW_TOKEN);
constexpr int first_single = static_cast<int>(token_kind::AMPERSAND_DELIMITER);

// The group starts must agree with the table sizes: 9 leading kinds, 9 + 69 = 78, 78 + 10 = 88.
// These checks fix where the groups start and which kind is last, but not the order inside a
// group.
static_assert(first_reserved == 9 && first_compound == 78 && first_single == 88);
static_assert(static_cast<int>(token_kind::BAR_DELIMITER) == number_of_token_kinds - 1);

constexpr token_kind kind_at(int position) { return static_cast<token_kind>(position); }

// Counts characters of the token as stored, including a literal's quotes; a longer one raises
// constraint_error.
constexpr std::size_t max_token_length = 2047;

using reserved_word_mappings = utils::spellings::mappings::instance<token_kind, "Reserved_Words">;

// The two directions of lookup: values goes from a kind to its quoted text, reserved from the
// spelling of a bare word to its kind.
struct tables {
    std::array<spelling, number_of_token_kinds> values{};
    reserved_word_mappings::mapping reserved{};
};

// The value table: every kind without a value gets its text between
// double-quote characters.
void make_value_table(std::array<spelling, number_of_token_kinds>& values) {
    // The other kinds below first_reserved keep the array's initial value, because the scanner
    // gives their tokens a spelling of their own.
    values[static_cast<int>(token_kind::EOF_TOKEN)] = operator_sym("<end of file>");
    for (std::size_t i = 0; i < reserved_words.size(); ++i)
        values[first_reserved + i] = operator_sym(reserved_words[i]);
    for (std::size_t i = 0; i < compound_delimiters.size(); ++i)
        values[first_compound + i] = operator_sym(compound_delimiters[i]);
    for (std::size_t i = 0; i < single_delimiters.size(); ++i)
        values[first_single + i] = operator_sym(single_delimiters.substr(i, 1));
}

// Builds the tables on the first call; the local static makes that happen once even with several
// threads. The object is never deleted, so references to it stay good during program exit. Words
// are interned here without quotes, to match what identifier() looks up, while the value table
// holds them quoted.
tables& the_tables() {
    static tables& t = []() -> tables& {
        auto& made = *new tables();
        make_value_table(made.values);
        for (std::size_t i = 0; i < reserved_words.size(); ++i)
            reserved_word_mappings::insert(made.reserved,
                                           utils::spellings::intern(reserved_words[i]),
                                           kind_at(first_reserved + static_cast<int>(i)));
        return made;
    }();
    return t;
}

// ------------------------------------------------------ character classes

constexpr unsigned char NUL = 0;
constexpr unsigned char HT = 9;
constexpr unsigned char LF = 10;
constexpr unsigned char VT = 11;
constexpr unsigned char FF = 12;
constexpr unsigned char CR = 13;

// A vertical tab or form feed ends a line too, so each one advances the line count and ends a
// comment or an unclosed string.
constexpr bool is_line_end(unsigned char c) { return c == LF || c == VT || c == FF || c == CR; }

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Beyond ASCII these are the Latin-1 letters, 192 to 255 without the multiplication sign 215 and
// the division sign 247. The parameter is unsigned, so the last test stops at 255.
constexpr bool is_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 214) ||
           (c >= 216 && c <= 246) || c >= 248;
}

constexpr bool is_word_char(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Characters that can start no token (NUL, which ends the text at its last
// position, is handled apart).
constexpr bool is_illegal(unsigned char c) {
    // Takes in the control characters other than 9 to 13, which are the tab and the line ends, and
    // everything from 127 up. The inner test then lets the Latin-1 letters through: 233 is legal,
    // 215 is not.
    if ((c >= 1 && c <= 8) || (c >= 14 && c <= 31) || c >= 127) {
        return c < 192 || c == 215 || c == 247;
    }
    // '!', '"' and '%' are left out because run() accepts them: '!' as another form of '|', the
    // other two as string delimiters.
    switch (c) {
        case '#':
        case '$':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '`':
        case '{':
        case '}':
        case '~':
            return true;
        default:
            return false;
    }
}

// Applied only inside string and character literals, where more is allowed than between tokens:
// 215 is graphic here but illegal outside a literal. A tab is not graphic.
constexpr bool is_graphic(unsigned char c) { return (c >= 32 && c <= 126) || c >= 160; }

// ------------------------------------------------------------- the scanner

class scanner {
public:
    // The text must end with NUL, which check_end_marker makes sure of first; an empty text would
    // make last_ wrap. That NUL belongs to no character class, so it stops the loops that have no
    // bounds test. The reporter is held by reference and must outlive the scanner.
    scanner(std::string_view text, const error_reporter& report)
        : text_(text), last_(text.size() - 1), report_(report) {}

    tokens_type run();
    int errors() const { return errors_; }

private:
    // The cast matters where char is signed: without it, codes from 128 up would be negative and
    // miss their class ranges.
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
    // The character after position i, which is never the last position when
    // called: only a non-NUL character is looked past.
    unsigned char after(std::size_t i) const { return at(i + 1); }

    // Valid only for an index on the current line, so a token's position must be taken before
    // line_end() moves line_start_. With line_start_ 10, index 14 is column 5. Numbers too large
    // for their types become the unknown values instead of wrapping.
    source_position position_of(std::size_t index) const {
        const std::size_t column = index - line_start_ + 1;
        const line_number line =
            line_ < unknown_line_number ? line_number(line_) : unknown_line_number;
        const column_number col = column < std::size_t(unknown_column_number)
                                      ? column_number(column)
                                      : unknown_column_number;
        return source_position(line, col);
    }

    // Only counts and reports; the caller must still move i_ or end its token, and scanning goes
    // on.
    void error(std::size_t index, std::string_view text) {
        ++errors_;
        report_(position_of(index), text);
    }

    // Every token goes through here, which keeps previous_ right for identifier() and
    // apostrophe().
    void append(token_kind kind, std::size_t start, spelling value) {
        token_seqs::append(tokens_, token_rec{kind, position_of(start), value});
        previous_ = kind;
    }
    // The length is tested before interning, so an overlong text never enters the spelling table.
    void append_text(token_kind kind, std::size_t start, std::string_view value) {
        if (value.size() > max_token_length) throw utils::constraint_error();
        append(kind, start, utils::spellings::intern(value));
    }

    // Consumes the line end at i_ (a pair LF CR or CR LF counts once).
    void line_end() {
        // With CR at 7 and LF at 8, i_ first steps to 8, then the new line starts at 9. Two equal
        // characters, such as LF LF, are two line ends.
        const unsigned char c = at(i_);
        if ((c == LF && after(i_) == CR) || (c == CR && after(i_) == LF)) ++i_;
        ++line_;
        line_start_ = i_ + 1;
        ++i_;
    }

    void take_word_chars() {
        while (is_word_char(at(i_))) ++i_;
    }
    void take_digits() {
        while (is_digit(at(i_)) || at(i_) == '_') ++i_;
    }

    void numeric_literal();
    void identifier();
    void string_literal();
    void apostrophe();

    std::string_view text_;
    // Index of the closing NUL. A NUL found before it is an illegal character, not the end.
    std::size_t last_;
    const error_reporter& report_;
    // The next character not yet consumed; the token methods start with it on their first
    // character and leave it just after the token.
    std::size_t i_ = 0;
    // Wider than needed for a source_position, since position_of caps it.
    std::uint64_t line_ = 1;
    // Index of the current line's first character; a column is the distance
    // to it plus one.
    std::size_t line_start_ = 0;
    int errors_ = 0;
    // Starts as a kind that apostrophe() does not list, so an apostrophe at the start of the text
    // opens a character literal.
    token_kind previous_ = token_kind::BOGUS_TOKEN;
    token_seqs::var_seq tokens_;
};

// Reads decimal and based literals and keeps their source text, underscores included. "16#FF#" is
// an integer and "16#F.8#" a real; a point is what makes a literal real, and an exponent does not
// change that.
void scanner::numeric_literal() {
    const std::size_t start = i_;
    bool real = false;
    take_digits();
    // Remembers the mark after the first digits, because a based literal is closed by the same '#'
    // or ':' that opened it. A point followed by another point is left alone: "1..5" must give 1,
    // DOUBLE_DOT_TOKEN and 5.
    const unsigned char c = at(i_);
    if (c == '#' || c == ':') {
        ++i_;
        take_word_chars();
        if (at(i_) == '.' && is_word_char(after(i_))) {
            ++i_;
            take_word_chars();
            real = true;
        }
        if (at(i_) == c) ++i_;
    } else if (c == '.' && after(i_) != '.') {
        ++i_;
        take_digits();
        real = true;
    }
    if (at(i_) == 'E' || at(i_) == 'e') {
        ++i_;
        if (at(i_) == '+' || at(i_) == '-') ++i_;
        take_digits();
    }
    append_text(real ? token_kind::REAL_LITERAL_TOKEN : token_kind::INTEGER_LITERAL_TOKEN, start,
                text_.substr(start, i_ - start));
}

void scanner::identifier() {
    const std::size_t start = i_;
    take_word_chars();
    const std::string_view word = text_.substr(start, i_ - start);
    if (previous_ == token_kind::KEY_PRAGMA) {
        append_text(token_kind::PRAGMA_NAME_TOKEN, start, word);
    } else if (previous_ == token_kind::APOSTROPHE_DELIMITER) {
        append_text(token_kind::ATTRIBUTE_NAME_TOKEN, start, word);
    } else {
        // The length test is repeated here because append(), unlike append_text(), has none.
        if (word.size() > max_token_length) throw utils::constraint_error();
        const spelling s = utils::spellings::intern(word);
        auto& t = the_tables();
        if (reserved_word_mappings::is_present(t.reserved, s, true)) {
            // A reserved word carries no spelling; token_text finds its text through the kind.
            append(reserved_word_mappings::lookup(t.reserved, s, true), start,
                   utils::spellings::no_spelling);
        } else {
            append(token_kind::IDENTIFIER_TOKEN, start, s);
        }
    }
}

// Handles both '"' and '%' as delimiters; the one that opens must close. The stored text is the
// raw source with its delimiters, and a doubled delimiter stays doubled: "a""b" is one token.
void scanner::string_literal() {
    const std::size_t start = i_;
    const unsigned char delimiter = at(i_);
    ++i_;
    for (;;) {
        const unsigned char c = at(i_);
        if (c == delimiter) {
            ++i_;
            // Looking one character further is in range, since a delimiter is never the closing
            // NUL.
            if (at(i_) != delimiter) break;  // the closing delimiter
            ++i_;                            // a doubled delimiter
        } else if (c == NUL) {
            // Neither this NUL nor a line end is consumed, so run() still sees it and ends the
            // text or counts the line. The token is appended all the same, with the text so far.
            error(i_, string_unclosed_text);
            break;
        } else if (is_line_end(c)) {
            error(i_, string_on_one_line_text);
            break;
        } else {
            // A character that is not graphic is reported on its own but stays part of the
            // literal.
            if (!is_graphic(c)) error(i_, illegal_in_string_text);
            ++i_;
        }
    }
    append_text(token_kind::STRING_LITERAL_TOKEN, start, text_.substr(start, i_ - start));
}

// Tells an attribute or qualification mark from a character literal by the token before it. In
// Character'('a') the first apostrophe follows an identifier and stands alone; the next follows
// '(' and opens 'a'. Without this rule the characters '(' between the first two apostrophes would
// be read as a literal.
void scanner::apostrophe() {
    const std::size_t start = i_;
    switch (previous_) {
        case token_kind::CHARACTER_LITERAL_TOKEN:
        case token_kind::STRING_LITERAL_TOKEN:
        case token_kind::IDENTIFIER_TOKEN:
        case token_kind::ATTRIBUTE_NAME_TOKEN:
        case token_kind::KEY_ACCESS:
        case token_kind::KEY_ALL:
        case token_kind::RIGHT_PAREN_DELIMITER:
            ++i_;
            append(token_kind::APOSTROPHE_DELIMITER, start, utils::spellings::no_spelling);
            return;
        default:
            break;
    }
    ++i_;
    const unsigned char c2 = at(i_);
    // Nothing is left to quote, so a blank literal stands in for it and keeps the token sequence
    // going. The line end or NUL is left for run() to handle.
    if (c2 == NUL || is_line_end(c2)) {
        error(i_, c2 == NUL ? character_unclosed_text : character_on_one_line_text);
        append_text(token_kind::CHARACTER_LITERAL_TOKEN, start, "' '");
        return;
    }
    if (!is_graphic(c2)) error(i_, illegal_in_character_text);
    ++i_;
    if (at(i_) == '\'') {
        ++i_;
    } else {
        error(i_, character_unclosed_text);
    }
    // Built from its parts rather than cut from the source, because the closing apostrophe may be
    // absent; the value is three characters long either way.
    const char literal[3] = {'\'', static_cast<char>(c2), '\''};
    append_text(token_kind::CHARACTER_LITERAL_TOKEN, start, std::string_view(literal, 3));
}

// Each turn of the loop consumes a token, a blank, a line end, a comment or a run of illegal
// characters. The order of the tests matters: the later ones rely on the earlier having taken
// their characters.
tokens_type scanner::run() {
    // A placeholder comes first, so the tokens of the text start at the second element.
    append_text(token_kind::BOGUS_TOKEN, 0, "");
    for (;;) {
        const std::size_t start = i_;
        const unsigned char c = at(i_);
        if (c == NUL && i_ == last_) {
            append(token_kind::EOF_TOKEN, start, utils::spellings::no_spelling);
            break;
        }
        // A NUL that gets here lies before last_, so it is reported like other illegal characters
        // and does not end the scan.
        if (c == NUL || is_illegal(c)) {
            // One error for the whole run of such characters.
            error(i_, illegal_character_text);
            ++i_;
            while (i_ < last_ && (at(i_) == NUL || is_illegal(at(i_)))) ++i_;
            continue;
        }
        if (c == ' ' || c == HT) {
            ++i_;
            continue;
        }
        if (is_line_end(c)) {
            line_end();
            continue;
        }
        if (is_digit(c)) {
            numeric_literal();
            continue;
        }
        // An underscore is no letter but is sent to identifier() too, since it would otherwise
        // match no branch.
        if (is_letter(c) || c == '_') {
            identifier();
            continue;
        }
        if (c == '"' || c == '%') {
            string_literal();
            continue;
        }
        if (c == '\'') {
            apostrophe();
            continue;
        }
        // Tested before the single delimiters, or a comment would come out as two minus signs and
        // the words after it.
        if (c == '-' && after(i_) == '-') {
            // A comment: up to the line end, or the NUL that ends the text.
            i_ += 2;
            while (i_ < last_ && !is_line_end(at(i_))) ++i_;
            continue;
        }
        // In range, because a NUL has already been dealt with and the character here cannot be the
        // last.
        const unsigned char c2 = after(i_);
        // Pairs are tried before single characters, so ">=" becomes one token and not '>' and '='.
        const auto compound = [&](token_kind k) {
            i_ += 2;
            append(k, start, utils::spellings::no_spelling);
        };
        if (c == '=' && c2 == '>') {
            compound(token_kind::ARROW_TOKEN);
            continue;
        }
        if (c == '.' && c2 == '.') {
            compound(token_kind::DOUBLE_DOT_TOKEN);
            continue;
        }
        if (c == '*' && c2 == '*') {
            compound(token_kind::DOUBLE_STAR_TOKEN);
            continue;
        }
        if (c == ':' && c2 == '=') {
            compound(token_kind::ASSIGNMENT_TOKEN);
            continue;
        }
        if (c == '/' && c2 == '=') {
            compound(token_kind::NOT_EQUAL_TOKEN);
            continue;
        }
        if (c == '>' && c2 == '=') {
            compound(token_kind::GREATER_OR_EQUAL_TOKEN);
            continue;
        }
        if (c == '<' && c2 == '=') {
            compound(token_kind::LESS_OR_EQUAL_TOKEN);
            continue;
        }
        if (c == '<' && c2 == '<') {
            compound(token_kind::LEFT_LABEL_BRACKET_TOKEN);
            continue;
        }
        if (c == '>' && c2 == '>') {
            compound(token_kind::RIGHT_LABEL_BRACKET_TOKEN);
            continue;
        }
        if (c == '<' && c2 == '>') {
            compound(token_kind::BOX_TOKEN);
            continue;
        }
        // '!' is looked up as '|', so both give BAR_DELIMITER. For ';' the index is 11 and the
        // kind 88 + 11 = 99.
        const std::size_t d = single_delimiters.find(c == '!' ? '|' : char(c));
        // The apostrophe has a place in the table only to keep the numbering; apostrophe() has
        // already taken it, so meeting one here means the tests above disagree with each other.
        if (d == std::string_view::npos || c == '\'')
            throw utils::program_error();  // every character is classified above
        ++i_;
        append(kind_at(first_single + static_cast<int>(d)), start, utils::spellings::no_spelling);
    }
    return token_seqs::freeze(tokens_);
}

}  // namespace

// Finds the group by the kind's number, then indexes that group's table: kind 10 gives "KEY_ABS",
// kind 80 "DOUBLE_STAR_TOKEN" and kind 90 the three characters '('. A number outside the
// enumeration raises constraint_error.
std::string image(token_kind kind) {
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= number_of_token_kinds) throw utils::constraint_error();
    if (k < first_reserved) return std::string(leading_images[k]);
    if (k < first_compound) {
        std::string s = "KEY_";
        for (char ch : reserved_words[k - first_reserved]) s += utils::strings::to_upper(ch);
        return s;
    }
    if (k < first_single) return std::string(compound_images[k - first_compound]);
    return std::string{'\'', single_delimiters[k - first_single], '\''};
}

// The test keeps the index inside reserved_words; the word is returned in lower case, without the
// KEY_ prefix or quotes.
std::string reserved_word_string(token_kind kind) {
    if (!is_reserved_word(kind)) throw utils::constraint_error();
    return std::string(reserved_words[static_cast<int>(kind) - first_reserved]);
}

// The quotes are part of the interned text, so "+" becomes a three-character spelling, different
// from that of the bare text.
spelling operator_sym(std::string_view op) {
    std::string s;
    s.reserve(op.size() + 2);
    s += '"';
    s += op;
    s += '"';
    return utils::spellings::intern(s);
}

const std::array<spelling, number_of_token_kinds>& value_table() { return the_tables().values; }

// A token without a spelling of its own takes the text of its kind, quotes included: a KEY_ABORT
// token gives "abort" with double quotes around it, while an identifier comes back bare.
std::string_view token_text(const token_rec& t) {
    const spelling v = t.value == utils::spellings::no_spelling
                           ? value_table()[static_cast<int>(t.kind)]
                           : t.value;
    return utils::spellings::string_ref(v);
}

namespace {

// Must run before a scanner is made, whose constructor and loops depend on a closing NUL.
void check_end_marker(std::string_view input_string) {
    if (input_string.empty() || input_string.back() != '\0') throw utils::constraint_error();
}

[[noreturn]] void refuse(int errors) {
    utils::exceptions::raise_exception<lexical_error>(utils::image(errors, ',') +
                                                      " lexical errors");
}

}  // namespace

// The reporter is called for each error while scanning, before the exception; the tokens are
// returned only when there was none.
tokens_type get_all_tokens(std::string_view input_string, const error_reporter& report_error) {
    check_end_marker(input_string);
    scanner s(input_string, report_error);
    const tokens_type tokens = s.run();
    if (s.errors() > 0) refuse(s.errors());
    return tokens;
}

tokens_type get_all_tokens(std::string_view input_string, utils::messages::message_pool* messages) {
    if (messages == nullptr) throw utils::constraint_error();
    check_end_marker(input_string);
    const error_reporter give = [messages](utils::messages::source_position srcpos,
                                           std::string_view text) {
        messages->give_message(utils::messages::error_kind(), srcpos, text);
    };
    scanner s(input_string, give);
    const tokens_type tokens = s.run();
    // The pool's total decides here, not the scanner's own count, so errors the pool held before
    // this call also cause a refusal and are included in the number.
    if (messages->error_count > 0) refuse(messages->error_count);
    return tokens;
}

// Builds the tables up front; a later call finds them made, as the_tables() keeps one copy.
void initialize() {
    reserved_word_mappings::initialize();
    token_seqs::initialize();
    (void)the_tables();
}

}  // namespace st::a::lexical_analysis
