// Sequences of spellings: sorting by text and joining into one string.
#pragma once

#include <string>
#include <string_view>

#include "utils/sequences.hpp"
#include "utils/spellings.hpp"

namespace utils::spellings::seqs {

// The element size the statistics heading reports (a fixed text of the
// report, not this platform's sizeof).
inline constexpr std::size_t spelling_element_size = 4;
using spelling_seqs = sequences::instance<spelling, spelling_element_size, 8, "Spelling_Seqs">;

// Sorts elements 1 .. length in place by "<=" on spellings (byte order of
// the texts, upper case before lower case).
void sort_spellings(spelling_seqs::growable_seq& v);
void sort_spellings(spelling_seqs::seq s);

// The texts joined with `separator` between consecutive elements; the empty
// sequence gives the empty string.
std::string concat_spellings(spelling_seqs::seq s, std::string_view separator);

}  // namespace utils::spellings::seqs
