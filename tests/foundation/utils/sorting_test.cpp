#include "utils/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using utils::sorting::index_type;

// An element with a key to sort by and a tag that tells equal keys apart.
struct item {
    int key;
    char tag;
    bool operator==(const item&) const = default;
};

struct counting_le {
    int* count;
    bool operator()(const item& a, const item& b) const {
        ++*count;
        return a.key <= b.key;
    }
};

std::string tags(const std::vector<item>& v) {
    std::string s;
    for (const item& i : v) s += i.tag;
    return s;
}

TEST(Sorting, SortThreePutsEveryOrderOfThreeInPlaceWithAtMostThreeComparisons) {
    std::vector<int> values = {1, 2, 3};
    do {
        std::vector<item> a = {{values[0], 'x'}, {values[1], 'y'}, {values[2], 'z'}};
        int count = 0;
        utils::sorting::sort_three(a, 0, 1, 2, counting_le{&count});
        EXPECT_EQ(a[0].key, 1);
        EXPECT_EQ(a[1].key, 2);
        EXPECT_EQ(a[2].key, 3);
        EXPECT_LE(count, 3);
    } while (std::next_permutation(values.begin(), values.end()));
}

// Where equal keys land is part of the result: later output shows it.
// These were traced by hand through the partition with the moving hole.
TEST(Sorting, TiesLandWhereTheMovingHolePartitionPutsThem) {
    struct case_ {
        std::vector<item> input;
        std::string expected_tags;
    };
    const std::vector<case_> cases = {
        // Median of three is 2b; everything is <= it; the right scan then
        // finishes the 1s and the 2s keep the order the hole left them in.
        {{{2, 'a'}, {1, 'p'}, {2, 'b'}, {1, 'q'}, {2, 'c'}}, "pqcab"},
        // Two elements in order are left alone, equal ones too.
        {{{1, 'a'}, {1, 'b'}}, "ab"},
        // Three equal elements: sort_three moves nothing.
        {{{1, 'a'}, {1, 'b'}, {1, 'c'}}, "abc"},
    };
    for (const case_& c : cases) {
        std::vector<item> a = c.input;
        int count = 0;
        utils::sorting::sort_elements(a, counting_le{&count});
        EXPECT_EQ(tags(a), c.expected_tags);
    }
}

TEST(Sorting, ByteOrderOfTextsPutsCapitalsFirst) {
    std::vector<std::string> a = {"b", "B", "a", "A"};
    utils::sorting::sort_elements(
        a, [](const std::string& x, const std::string& y) { return x <= y; });
    EXPECT_EQ(a, (std::vector<std::string>{"A", "B", "a", "b"}));
}

TEST(Sorting, SortsEverySizeAndShapeCorrectly) {
    std::mt19937 random(12345);
    for (int n = 0; n <= 64; ++n) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int> a(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                switch (shape) {
                    case 0:
                        a[i] = static_cast<int>(random() % 1000);
                        break;  // distinct-ish
                    case 1:
                        a[i] = static_cast<int>(random() % 3);
                        break;  // many ties
                    case 2:
                        a[i] = i;
                        break;  // in order
                    case 3:
                        a[i] = n - i;
                        break;  // reversed
                }
            }
            std::vector<int> expected = a;
            std::sort(expected.begin(), expected.end());
            const std::vector<int> before = a;
            utils::sorting::sort_elements(a, [](int x, int y) { return x <= y; });
            EXPECT_EQ(a, expected) << "n=" << n << " shape=" << shape;
            EXPECT_TRUE(utils::sorting::is_sorted(a, [](int x, int y) { return x <= y; }));
            if (shape == 2) {
                EXPECT_EQ(a, before);
            }
        }
    }
}

TEST(Sorting, AllEqualElementsTakeOnePartitionStep) {
    // One pass over the range and the equal run is skipped at once: the
    // comparisons stay linear instead of n log n.
    std::vector<item> a;
    for (int i = 0; i < 1000; ++i) a.push_back({7, static_cast<char>('a' + i % 26)});
    int count = 0;
    utils::sorting::sort_elements(a, counting_le{&count});
    EXPECT_LT(count, 2 * 1000 + 10);
    for (const item& i : a) EXPECT_EQ(i.key, 7);
}

TEST(Sorting, QsortRSortsOnlyTheGivenRange) {
    std::vector<int> a = {9, 5, 4, 3, 0};
    utils::sorting::qsort_r(a, 1, 3, [](int x, int y) { return x <= y; });
    EXPECT_EQ(a, (std::vector<int>{9, 3, 4, 5, 0}));
}

TEST(Sorting, IsSortedFindsAStepDown) {
    const auto le = [](int x, int y) { return x <= y; };
    EXPECT_TRUE(utils::sorting::is_sorted(std::vector<int>{}, le));
    EXPECT_TRUE(utils::sorting::is_sorted(std::vector<int>{1, 1, 2}, le));
    EXPECT_FALSE(utils::sorting::is_sorted(std::vector<int>{1, 3, 2}, le));
}

}  // namespace
