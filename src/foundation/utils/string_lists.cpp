/*
 * Builds lists of strings as one block of NUL-ended items plus a table of positions, and turns
 * them into argument vectors. Splitting is done in parse, which parse_args and non-empty
 * singletons also use. Concatenation unpacks both operands into separate strings, joins them with
 * NULs and parses the result. An argument list keeps its own copy of a list and points its vector
 * into that copy, so the copy must be in place before the addresses are taken.
 */
#include "utils/string_lists.hpp"

#include <cstring>

namespace utils::string_lists {

// The block has its NUL even without an item, so it is never empty; length counts the table
// entries after the leading 0 and is therefore 0.
string_list::string_list() : chars_(1, '\0'), nuls_{0} {}

natural string_list::nuls(natural k) const {
    if (k < 0 || k > length()) {
        exceptions::raise_exception<constraint_error>("string list index out of range: " +
                                                      image(k));
    }
    return nuls_[static_cast<size_t>(k)];
}

// Overwrites each separator with NUL, adds a closing NUL and records the position after each one.
// "a,,b" split at a comma becomes a block of 5 characters with the table 0, 2, 3, 5: three items,
// the second one empty.
string_list parse(std::string_view text, char separator) {
    string_list result;
    if (text.empty()) return result;
    // Every separator and every NUL already in the text ends an item, so the
    // count of items always matches the NULs of the block.
    std::string chars(text);
    size_t count = 0;
    for (char& c : chars) {
        if (c == separator || c == '\0') {
            c = '\0';
            ++count;
        }
    }
    chars += '\0';
    // Checked before the table is built, since the positions, the largest being the block size,
    // must fit in natural.
    if (chars.size() > static_cast<size_t>(natural_last)) {
        exceptions::raise_exception<constraint_error>("string list too long");
    }
    std::vector<natural> nuls;
    // One entry for the leading 0 and one for the closing NUL, besides those counted.
    nuls.reserve(count + 2);
    nuls.push_back(0);
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == '\0') nuls.push_back(static_cast<natural>(i + 1));
    }
    assert_that(nuls.size() == count + 2, "Cur should = Length");
    result.chars_ = std::move(chars);
    result.nuls_ = std::move(nuls);
    return result;
}

// A blank is dropped at the start or after another blank, so at most one is left at the end to
// remove. "  a  b " becomes "a b", and a text of blanks alone gives the empty list.
string_list parse_args(std::string_view text) {
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += c;
    }
    if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    return parse(collapsed, ' ');
}

string_list singleton(std::string_view text) {
    if (text.empty()) {
        // One empty item: the block is the one NUL that ends it.
        string_list result;
        // The block already holds that NUL, at position 1; only this entry tells the list from the
        // empty one.
        result.nuls_.push_back(1);
        return result;
    }
    return parse(text, '\0');
}

std::string string_at(const string_list& list, natural index) {
    if (index < 1 || index > list.length()) {
        exceptions::raise_exception<constraint_error>("string list index out of range: " +
                                                      image(index));
    }
    // For "a,,b", item 3 starts at nuls(2) = 3 and its NUL is at 5 - 1 = 4, which gives "b"; item
    // 2 starts at 2 and ends at 2, so it is empty.
    const natural first = list.nuls(index - 1);  // 0-based start of the item
    const natural last = list.nuls(index) - 1;   // 0-based position of its NUL
    return std::string(
        list.chars().substr(static_cast<size_t>(first), static_cast<size_t>(last - first)));
}

std::string unparse(const string_list& list, std::string_view separator) {
    std::string_view block = list.chars();
    block.remove_suffix(1);
    // The length is given because a plain literal would end at its first NUL and give an empty
    // pattern, which replaces nothing.
    return replace_string(block, std::string_view("\0", 1), separator);
}

std::string unparse(const string_list& list, char separator) {
    return unparse(list, std::string_view(&separator, 1));
}

namespace {
std::vector<std::string> items(const string_list& l) {
    std::vector<std::string> result;
    for (natural k = 1; k <= l.length(); ++k) result.push_back(string_at(l, k));
    return result;
}

string_list from_items(const std::vector<std::string>& parts) {
    string_list result;
    if (parts.empty()) return result;
    // Items may be empty, so join with NUL and split at NUL; a lone empty
    // item needs the one-item form.
    if (parts.size() == 1) return singleton(parts[0]);
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += '\0';
        joined += parts[i];
    }
    // Two empty items are joined as a single NUL, which parse splits into two empty items again.
    return parse(joined, '\0');
}
}  // namespace

string_list operator+(const string_list& a, const string_list& b) {
    auto parts = items(a);
    auto more = items(b);
    parts.insert(parts.end(), more.begin(), more.end());
    return from_items(parts);
}

string_list operator+(const string_list& a, std::string_view b) { return a + singleton(b); }
string_list operator+(std::string_view a, const string_list& b) { return singleton(a) + b; }

// ---------------------------------------------------------------- argument lists

argument_list::argument_list(natural length, natural chars_length)
    : length_(length), chars_length_(chars_length) {
    if (length < 0 || chars_length < 1) {
        exceptions::raise_exception<constraint_error>("argument list size out of range");
    }
    // One slot more than the items, for the null that ends the vector; until the list is filled
    // in, every slot is null.
    argv_.assign(static_cast<size_t>(length) + 1, nullptr);
}

argument_list::argument_list(const string_list& list)
    : argument_list(list.length(), list.chars_length()) {
    init_argument_list(*this, list);
}

void init_argument_list(argument_list& args, const string_list& list) {
    if (args.length_ != list.length() || args.chars_length_ != list.chars_length()) {
        exceptions::raise_exception<constraint_error>("argument list size does not match the list");
    }
    args.list_ = list;
    // Taken after the assignment, which may replace the character buffer; the addresses must point
    // into this copy and not into the caller's list.
    char* base = args.list_.chars_.data();
    for (natural i = 0; i < list.length(); ++i) {
        // nuls(i) is the 0-based start of item i + 1, because the item begins right after the NUL
        // of the one before.
        args.argv_[static_cast<size_t>(i)] = base + list.nuls(i);
    }
    args.argv_[static_cast<size_t>(list.length())] = nullptr;
}

char* const* get_argv_pointer(const argument_list& args) { return args.argv_.data(); }

const char* nth_arg(const argument_list& args, natural n) {
    if (n < 0 || n > args.length()) {
        exceptions::raise_exception<constraint_error>("argument index out of range: " + image(n));
    }
    return get_argv_pointer(args)[n];
}

std::string argv_image(const argument_list& args) {
    return address_array_image(get_argv_pointer(args));
}

std::string address_array_image(const char* const* addresses) {
    std::string result;
    for (size_t i = 0; addresses[i] != nullptr; ++i) {
        if (i > 0) result += ' ';
        result += addr_to_string(addresses[i]);
    }
    return result;
}

std::string addr_to_string(const char* address) {
    if (address == nullptr) {
        exceptions::raise_exception<constraint_error>("null address");
    }
    return std::string(address, ::strnlen(address, 999999999));
}

bool is_prefix(std::string_view prefix, std::string_view text) {
    return text.substr(0, prefix.size()) == prefix;
}

// Scans from the left and does not search the inserted text again: replacing "aa" by "b" in "aaa"
// gives "ba". An empty old returns the source unchanged.
std::string replace_string(std::string_view source, std::string_view old,
                           std::string_view becomes) {
    std::string result;
    if (old.empty()) return std::string(source);
    while (source.size() >= old.size()) {
        if (is_prefix(old, source)) {
            result += becomes;
            source.remove_prefix(old.size());
        } else {
            result += source.front();
            source.remove_prefix(1);
        }
    }
    result += source;
    return result;
}

}  // namespace utils::string_lists
