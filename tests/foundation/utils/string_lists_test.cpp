/*
 * Tests lists of strings stored as one block of characters, in which a NUL ends each item and
 * nuls(k) gives the 1-based position of the k-th NUL. Lists come from parse, singleton, parse_args
 * or concatenation, and items_of turns them back into vectors for comparison. Some tests look at
 * the block itself, because an empty list and a list of one empty item differ in item count but
 * not in block size. The argument vector test copies a list into an argument_list, whose sizes
 * must be given beforehand and must match the list.
 */
#include "utils/string_lists.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace utils::string_lists;
using utils::constraint_error;

namespace {
// Items are numbered from 1 and string_at raises outside 1..length(), so the loop includes
// length() and an empty list gives an empty vector.
std::vector<std::string> items_of(const string_list& l) {
    std::vector<std::string> v;
    for (int k = 1; k <= l.length(); ++k) v.push_back(string_at(l, k));
    return v;
}
// Builds texts with NULs inside, which a plain literal would lose at its first NUL: {"a", "b;c"}
// gives five characters.
std::string nul_text(std::initializer_list<const char*> parts) {
    std::string s;
    // A flag is used instead of testing whether s is empty, since the first part may itself be
    // empty: {"", ""} must still give one NUL.
    bool first = true;
    for (auto p : parts) {
        if (!first) s += '\0';
        s += p;
        first = false;
    }
    return s;
}
}  // namespace

TEST(StringLists, ParseSplitsAtEverySeparator) {
    struct row {
        std::string text;
        char separator;
        std::vector<std::string> items;
    };
    const row rows[] = {
        {"", ';', {}},
        {"a", ';', {"a"}},
        {"a;b", ';', {"a", "b"}},
        {";a;", ';', {"", "a", ""}},
        {"a;;b", ';', {"a", "", "b"}},
        {";", ';', {"", ""}},
        {"prog\n-cutoff\n5\n\"dir\"", '\n', {"prog", "-cutoff", "5", "\"dir\""}},
        // A NUL already in the text ends an item too, whatever the separator.
        {nul_text({"a", "b;c"}), ';', {"a", "b", "c"}},
        {nul_text({"", ""}), ';', {"", ""}},
        {std::string("x\0", 2), ';', {"x", ""}},
    };
    for (const auto& r : rows) {
        const string_list l = parse(r.text, r.separator);
        EXPECT_EQ(items_of(l), r.items) << "text of size " << r.text.size();
        // Each separator becomes one NUL and a last NUL is added, so "a;b" with 3 characters fills
        // a block of 4.
        EXPECT_EQ(l.chars_length(), r.text.size() + 1);
        // Every item ends at its NUL.
        for (int k = 1; k <= l.length(); ++k) EXPECT_EQ(l.chars()[l.nuls(k) - 1], '\0');
        // The empty list is left out: it has no last item, yet its block holds one character.
        if (l.length() > 0) {
            EXPECT_EQ(l.nuls(l.length()), l.chars_length());
        }
    }
}

TEST(StringLists, BlockAndIndexOfSmallLists) {
    const string_list empty = parse("", ';');
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.chars_length(), 1);
    EXPECT_EQ(empty.chars(), std::string_view("\0", 1));
    EXPECT_EQ(unparse(empty, ", "), "");

    const string_list a = parse("a", ';');
    EXPECT_EQ(a.chars(), std::string_view("a\0", 2));
    // With nuls(0) as 0, item k starts at offset nuls(k - 1) and has nuls(k) - nuls(k - 1) - 1
    // characters, here 2 - 0 - 1 = 1.
    EXPECT_EQ(a.nuls(0), 0);
    EXPECT_EQ(a.nuls(1), 2);
}

TEST(StringLists, SingletonKeepsTheWholeTextAsOneItem) {
    EXPECT_EQ(items_of(singleton("a;b c")), std::vector<std::string>{"a;b c"});
    // The empty text is one empty item, not the empty list.
    const string_list e = singleton("");
    EXPECT_EQ(e.length(), 1);
    EXPECT_EQ(string_at(e, 1), "");
    EXPECT_EQ(e.chars_length(), 1);
}

TEST(StringLists, ParseArgsTrimsAndCollapsesBlanks) {
    struct row {
        const char* text;
        std::vector<std::string> items;
    };
    const row rows[] = {
        {"  x   y ", {"x", "y"}},    {"cmd", {"cmd"}}, {"   ", {}}, {"", {}},
        {"a b  c", {"a", "b", "c"}},
    };
    for (const auto& r : rows) EXPECT_EQ(items_of(parse_args(r.text)), r.items) << r.text;
}

TEST(StringLists, IndexOutsideTheListRaises) {
    const string_list l = parse("a;b", ';');
    for (int bad : {0, 3, -1}) EXPECT_THROW(string_at(l, bad), constraint_error) << bad;
    EXPECT_THROW(string_at(string_list(), 1), constraint_error);
}

TEST(StringLists, UnparseJoinsItems) {
    const string_list l = parse("a;b", ';');
    EXPECT_EQ(unparse(l, ", "), "a, b");
    EXPECT_EQ(unparse(l, '\0'), std::string("a\0b", 3));
    EXPECT_EQ(unparse(parse(";a;", ';'), '|'), "|a|");
    EXPECT_EQ(unparse(l, ""), "ab");
}

TEST(StringLists, ConcatenationKeepsItemsInOrder) {
    const string_list l = parse("a;b", ';') + parse(";c", ';');
    EXPECT_EQ(items_of(l), (std::vector<std::string>{"a", "b", "", "c"}));
    // A plain string operand counts as one item even when it is empty, so the trailing "" adds an
    // item, while adding an empty list adds none.
    EXPECT_EQ(items_of("prog" + parse("x", ';') + ""), (std::vector<std::string>{"prog", "x", ""}));
    EXPECT_EQ((string_list() + string_list()).length(), 0);
}

TEST(StringLists, ArgumentVectorPointsIntoItsOwnCopy) {
    // Two items and five characters: "ab" and "c", each with its NUL. A size of 4, as tried below,
    // raises.
    argument_list args(2, 5);
    {
        const string_list source = parse("ab c", ' ');
        init_argument_list(args, source);
    }  // the source list may go
    EXPECT_STREQ(nth_arg(args, 0), "ab");
    EXPECT_STREQ(nth_arg(args, 1), "c");
    // The position just after the last item holds the null pointer that ends an argv vector, so
    // reading it is legal; position 3 raises.
    EXPECT_EQ(nth_arg(args, 2), nullptr);
    char* const* argv = get_argv_pointer(args);
    EXPECT_EQ(argv[2], nullptr);
    EXPECT_EQ(argv_image(args), "ab c");
    EXPECT_THROW(nth_arg(args, 3), constraint_error);

    argument_list wrong(2, 4);
    EXPECT_THROW(init_argument_list(wrong, parse("ab c", ' ')), constraint_error);

    const argument_list empty_items(parse(";", ';'));
    EXPECT_STREQ(nth_arg(empty_items, 1), "");
    EXPECT_EQ(argv_image(empty_items), " ");
}

TEST(StringLists, TextHelpers) {
    EXPECT_TRUE(is_prefix("ab", "abc"));
    EXPECT_TRUE(is_prefix("", "abc"));
    EXPECT_FALSE(is_prefix("abcd", "abc"));
    EXPECT_EQ(replace_string("a--b--", "--", "+"), "a+b+");
    EXPECT_EQ(replace_string("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_string("x", "long", "y"), "x");
    // An empty pattern leaves the text as it is here, whereas replace_string in utils::strings
    // raises constraint_error for it.
    EXPECT_EQ(replace_string("abc", "", "y"), "abc");
    EXPECT_EQ(addr_to_string("text\0more"), "text");
}
