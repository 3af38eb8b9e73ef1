/*
 * Writes integers of several widths into a storage stream and compares their decimal images, with
 * and without digit grouping.
 */
#include "utils/output/streams.hpp"
#include "utils/output/streams/storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

namespace streams = utils::output::streams;
namespace storage = utils::output::streams::storage;

TEST(OutputStreams, NumberImages) {
    struct number_case {
        std::int64_t value;
        char separator;
        const char* expected;
    };
    // The separator goes in from 1000 upwards, and '\0' turns grouping off. The smallest 64-bit
    // value has no positive counterpart, so its digits cannot be had by plain negation.
    const number_case cases[] = {
        {0, ',', "0"},
        {999, ',', "999"},
        {1000, ',', "1,000"},
        {1234567, ',', "1,234,567"},
        {-1234567, '\0', "-1234567"},
        {std::numeric_limits<std::int64_t>::min(), ',', "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        storage::stream s;
        streams::put(s, c.value, c.separator);
        EXPECT_EQ(s.contents(), c.expected);
    }
    storage::stream s;
    streams::put(s, std::numeric_limits<std::int32_t>::min(), ',');
    streams::put(s, ' ');
    streams::put(s, std::numeric_limits<std::uint64_t>::max(), ',');
    streams::put(s, ' ');
    // Without a separator there is no grouping; read as signed 32-bit this value would print as
    // -1.
    streams::put(s, std::uint32_t{4294967295u});
    EXPECT_EQ(s.contents(), "-2,147,483,648 18,446,744,073,709,551,615 4294967295");
}

}  // namespace
