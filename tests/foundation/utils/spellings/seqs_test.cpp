/*
 * Checks sorting and joining of spelling sequences. A growable var_seq is filled with interned
 * texts and turned into a seq, which texts_of reads back as strings for comparison.
 */
#include "utils/spellings/seqs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

using utils::spellings::intern;
using utils::spellings::spelling;
using utils::spellings::seqs::spelling_seqs;

std::vector<std::string> texts_of(spelling_seqs::seq s) {
    std::vector<std::string> out;
    for (spelling e : spelling_seqs::view(s)) out.push_back(utils::spellings::to_string(e));
    return out;
}

TEST(SpellingSeqs, SortByTextBytes) {
    test_support::scratch_region region;
    const std::vector<std::string> unsorted = {"b", "B", "a", "A", "ab", "a"};
    // Order is by byte value: 'A' (65) and 'B' (66) come before 'a' (97), a prefix comes before
    // the longer text, and the duplicate "a" is kept.
    const std::vector<std::string> sorted = {"A", "B", "a", "a", "ab", "b"};
    spelling_seqs::var_seq v;
    for (const auto& t : unsorted) spelling_seqs::append(v, intern(t));
    // Made while v is still unsorted, so that both kinds of sequence have sorting to do.
    spelling_seqs::seq frozen = spelling_seqs::to_seq(v);
    utils::spellings::seqs::sort_spellings(v);
    EXPECT_EQ(texts_of(spelling_seqs::to_seq(v)), sorted);
    utils::spellings::seqs::sort_spellings(frozen);
    EXPECT_EQ(texts_of(frozen), sorted);
    // A null sequence is refused, unlike the empty one, which the next test joins to "".
    EXPECT_THROW(utils::spellings::seqs::sort_spellings(spelling_seqs::null_seq()),
                 utils::constraint_error);
}

TEST(SpellingSeqs, Concatenation) {
    test_support::scratch_region region;
    using utils::spellings::seqs::concat_spellings;
    spelling_seqs::var_seq v;
    for (const char* t : {"x", "y", "z"}) spelling_seqs::append(v, intern(t));
    // The separator goes only between elements: two for three elements, none for one.
    EXPECT_EQ(concat_spellings(spelling_seqs::freeze(v), ", "), "x, y, z");
    EXPECT_EQ(concat_spellings(spelling_seqs::to_seq(intern("only")), ", "), "only");
    EXPECT_EQ(concat_spellings(spelling_seqs::empty(), ", "), "");
    EXPECT_EQ(spelling_seqs::statistics_heading(),
              "Spelling_Seqs statistics -- Element_Size = 4 bytes");
}

}  // namespace
