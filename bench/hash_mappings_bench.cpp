// Insertion and lookup in a hash mapping beside std::unordered_map, with the
// same keys and the same hash function.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "utils/hash_mappings.hpp"

namespace {

// Times insertion, teardown and lookup in two hash maps, giving each case for one map a twin for
// the other. Both twins take the same keys from distinct_keys, store each key as its own value and
// hash through mix_hash, so neither key order nor hash function differs between them. Setup or
// cleanup that a case does not measure runs under a paused timer or outside the state loop.
struct mix_hash {
    std::uint32_t operator()(std::uint32_t k) const {
        k ^= k >> 16;
        k *= 0x7feb352dU;
        k ^= k >> 15;
        return k;
    }
};
struct key_equal {
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
};
// Widens the result of mix_hash, so both maps work from the same 32-bit hash values.
struct std_hash {
    std::size_t operator()(std::uint32_t k) const { return mix_hash{}(k); }
};

using ours =
    utils::hash_mappings::instance<std::uint32_t, std::uint32_t, mix_hash, key_equal, "Bench_Keys">;
using theirs = std::unordered_map<std::uint32_t, std::uint32_t, std_hash>;

// Multiplying by an odd constant and adding 17 is one-to-one modulo 2^32, so no key repeats for n
// up to 2^32. For i = 0, 1, 2 the keys are 17, 2654435778 and, after wrapping, 1013904243.
std::vector<std::uint32_t> distinct_keys(std::size_t n) {
    std::vector<std::uint32_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = static_cast<std::uint32_t>(i) * 2654435761u + 17u;
    return keys;
}

// Insertion into an empty mapping; taking it down again is timed apart.
void mapping_insert(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ours::mapping m;
        for (std::uint32_t k : keys) ours::insert(m, k, k);
        benchmark::DoNotOptimize(m.data);
        state.PauseTiming();
        ours::remove_all(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void unordered_map_insert(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Nothing is reserved, so rehashing as the map grows counts in the measured time.
        theirs m;
        for (std::uint32_t k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
        state.PauseTiming();
        // Frees the nodes while the timer is stopped; otherwise the destructor at the end of the
        // iteration would free them on the clock.
        m = theirs();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Releasing every node one by one.
void mapping_remove_all(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ours::mapping m;
        for (std::uint32_t k : keys) ours::insert(m, k, k);
        state.ResumeTiming();
        ours::remove_all(m);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void unordered_map_clear(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        theirs m;
        for (std::uint32_t k : keys) m.emplace(k, k);
        state.ResumeTiming();
        // The timer is still running when m goes out of scope, so its destructor is measured along
        // with clear.
        m.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void mapping_lookup(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    ours::mapping m;
    for (std::uint32_t k : keys) ours::insert(m, k, k);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // Each key was inserted above, so the result is dereferenced without a null check.
        for (std::uint32_t k : keys) sum += *ours::lookup_optional_cptr(m, k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Runs after the state loop, so it adds nothing to the lookup time.
    ours::remove_all(m);
}

void unordered_map_lookup(benchmark::State& state) {
    const auto keys = distinct_keys(static_cast<std::size_t>(state.range(0)));
    theirs m;
    for (std::uint32_t k : keys) m.emplace(k, k);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // The lookups all hit, so find does not return end() here.
        for (std::uint32_t k : keys) sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(mapping_insert)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(unordered_map_insert)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(mapping_remove_all)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(unordered_map_clear)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(mapping_lookup)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(unordered_map_lookup)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
