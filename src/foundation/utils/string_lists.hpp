// String lists: a sequence of strings held as one block of characters, each
// item followed by a NUL, with the positions of the NULs, so that an item is
// found in constant time and the block can serve as the strings of a
// process argument vector.  Argument lists add that vector.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/utils.hpp"

namespace utils::string_lists {

class argument_list;

class string_list {
public:
    // The empty list: length 0, one NUL.
    string_list();

    natural length() const { return static_cast<natural>(nuls_.size() - 1); }
    natural chars_length() const { return static_cast<natural>(chars_.size()); }
    // The whole block, items each followed by one NUL.
    std::string_view chars() const { return chars_; }
    // nuls(0) = 0; nuls(k) = 1-based position in chars of the NUL ending item k.
    natural nuls(natural k) const;

    friend bool operator==(const string_list&, const string_list&) = default;

private:
    friend string_list parse(std::string_view, char);
    friend string_list singleton(std::string_view);
    friend class argument_list;
    friend void init_argument_list(argument_list&, const string_list&);
    std::string chars_;
    std::vector<natural> nuls_;
};

// Splits text at every separator; a NUL in the text is a separator as well.
// The empty text gives the empty list; separators at the ends or next to each
// other give empty items.
string_list parse(std::string_view text, char separator);
// Blanks trimmed at both ends and runs of blanks made one, split at blanks.
string_list parse_args(std::string_view text);
// A one-item list holding the text (the empty text gives one empty item).
string_list singleton(std::string_view text);

// Item index (1-based); an index outside 1 .. length raises CONSTRAINT_ERROR.
std::string string_at(const string_list& list, natural index);

// The items joined by the separator.  With the NUL character the whole block
// without its final NUL.
std::string unparse(const string_list& list, std::string_view separator);
std::string unparse(const string_list& list, char separator);

// Concatenation: the items of both operands in order; a text counts as a
// one-item list.
string_list operator+(const string_list& a, const string_list& b);
string_list operator+(const string_list& a, std::string_view b);
string_list operator+(std::string_view a, const string_list& b);

// A string list with its argument vector: argv(i) is the address of item
// i+1 in the list's own copy, argv(length) is null.  The vector points into
// the object, so it is neither copied nor moved.
class argument_list {
public:
    // An argument list sized for lists of that length and chars_length.
    argument_list(natural length, natural chars_length);
    explicit argument_list(const string_list& list);
    argument_list(const argument_list&) = delete;
    argument_list& operator=(const argument_list&) = delete;

    natural length() const { return length_; }
    natural chars_length() const { return chars_length_; }
    const string_list& list() const { return list_; }

private:
    friend void init_argument_list(argument_list&, const string_list&);
    friend char* const* get_argv_pointer(const argument_list&);
    natural length_;
    natural chars_length_;
    string_list list_;
    std::vector<char*> argv_;
};

// The argument list must have the list's length and chars_length (else
// CONSTRAINT_ERROR); copies the list into it and fills the vector.
void init_argument_list(argument_list& args, const string_list& list);
// The null-terminated vector, as process creation takes it.
char* const* get_argv_pointer(const argument_list& args);
// Element n of the vector, n in 0 .. length (element length is null).
const char* nth_arg(const argument_list& args, natural n);
// The items read back through the vector, joined by one blank.
std::string argv_image(const argument_list& args);
// The strings of a null-terminated vector of addresses, joined by one blank.
std::string address_array_image(const char* const* addresses);
// The characters from the address up to the first NUL.
std::string addr_to_string(const char* address);

bool is_prefix(std::string_view prefix, std::string_view text);
// source with every occurrence of old (taken from the left) replaced by becomes.
std::string replace_string(std::string_view source, std::string_view old, std::string_view becomes);

}  // namespace utils::string_lists
