// An expected-statistics file, read and parsed as a run's check reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "st/expected_statistics.hpp"
#include "utils/spellings.hpp"

namespace es = st::expected_statistics;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

// Each call overwrites the same run.expect, so the path stays the same from input to input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_support::write_input("run.expect", data, size);
    // A new map for every input, so entries read before a refusal cannot carry over into the next.
    es::measured_stats_map expected{};
    fuzz_support::refusal_allowed(
        [&] { es::read_expected_stats(utils::spellings::intern(path), expected); });
    return 0;
}
