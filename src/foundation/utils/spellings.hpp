// Interned, case-preserving names.
//
// intern() turns a text into a spelling: equal texts give the same handle,
// so text equality is a handle comparison.  Spellings that differ only in
// the case of ASCII letters share a class number, handed out 0, 1, 2, ... in
// the order in which the classes were first interned; that number is the
// hash of every spelling-keyed container, so their iteration order follows
// the interning order.  Case folding touches ASCII letters only, so UTF-8
// text is never altered or mismatched.  Spellings live for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utils::spellings {

using hash_value = std::uint32_t;

// One interned text; never changed once published.
struct spelling_rec {
    std::int32_t length;                 // number of characters
    hash_value folded_hash;              // chain hash of the case-folded text
    const spelling_rec* same_hash_link;  // next record on the same chain
    hash_value same_ignoring_case;       // the case-insensitive class number
    // The characters follow the record, exactly as passed to intern.
    const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
};

// Handle of an interned text; the default is no_spelling ("no name").
class spelling {
public:
    constexpr spelling() = default;
    constexpr explicit spelling(const spelling_rec* rec) : rec_(rec) {}
    constexpr const spelling_rec* rec() const { return rec_; }
    // Handle equality, which is text equality.
    friend constexpr bool operator==(spelling a, spelling b) { return a.rec_ == b.rec_; }

private:
    const spelling_rec* rec_ = nullptr;
};

inline constexpr spelling no_spelling{};

// The spelling of `s`, made on first sight; never no_spelling.
spelling intern(std::string_view s);
// The existing spelling equal to `s` (or equal ignoring case); no_spelling
// when there is none.  Never inserts.
spelling lookup(std::string_view s, bool fold_case);

// A copy of the text.
std::string to_string(spelling s);
// The stored text itself, valid for the whole run.
std::string_view string_ref(spelling s);

bool is_proper_spelling(spelling s);
// Handle equality; two no_spelling are equal.
bool case_sensitive_equal(spelling s1, spelling s2);
// Equal class numbers; both must be proper.
bool case_insensitive_equal(spelling s1, spelling s2);
bool spellings_equal(spelling s1, spelling s2, bool fold_case);
// The class number: case variants hash alike.
hash_value hash_spelling(spelling s);
// The string hash of the lower-cased text.
hash_value hash_spelling_chars(spelling s);

// Case-sensitive order of the texts as unsigned bytes; a proper prefix is
// smaller.  Each raises CONSTRAINT_ERROR for no_spelling.
bool operator<(spelling s1, spelling s2);
bool operator<=(spelling s1, spelling s2);
bool operator>(spelling s1, spelling s2);
bool operator>=(spelling s1, spelling s2);

// Interns the concatenation.
spelling operator&(spelling s1, std::string_view s2);
spelling operator&(std::string_view s1, spelling s2);

// Counters of the table, as printed in the statistics block.
struct statistics_rec {
    std::int64_t count = 0;
    std::int64_t char_count = 0;
    std::int64_t byte_count = 0;
    std::int64_t word_count = 0;
};
statistics_rec get_statistics();
// Writes the statistics block ("Spellings statistics:" and four lines).
void print_statistics();

// Number of chains of the table.
inline constexpr std::size_t hash_table_size = 65'536;

// Start-up: "Spellings_Pool", the table and its statistics object.
// Idempotent; intern() starts the table itself when needed.
void initialize();

}  // namespace utils::spellings
