// Inspection-id sets as a history database builds and combines them: sets
// of 1 to 1,000 ids, mostly one range, built by adding the current id run
// after run, then united, intersected and probed.  Each case runs on number
// sets and, beside them, on std::set<int> doing the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "utils/arithmetic/number_sets.hpp"

namespace ns = utils::arithmetic::number_sets;

namespace {

// A record that existed in inspections first .. last, with now and then
// one inspection missing (about one set in ten has two ranges).
struct id_range {
    int first, last, missing;
};

std::vector<id_range> typical_records(int max_size, int count) {
    std::mt19937 rng(12345);
    std::vector<id_range> records;
    for (int k = 0; k < count; ++k) {
        const int size = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_size));
        const int first = 1 + static_cast<int>(rng() % 200);
        const int missing =
            (size > 2 && rng() % 10 == 0) ? first + 1 + static_cast<int>(rng() % (size - 2)) : -1;
        records.push_back({first, first + size - 1, missing});
    }
    return records;
}

ns::number_set build_number_set(const id_range& r) {
    ns::number_set s = ns::empty_set;
    for (int id = r.first; id <= r.last; ++id)
        if (id != r.missing) ns::int_insert_update(s, id);
    return s;
}

std::set<int> build_std_set(const id_range& r) {
    std::set<int> s;
    for (int id = r.first; id <= r.last; ++id)
        if (id != r.missing) s.insert(id);
    return s;
}

// Adding ids 1..N one run at a time.
void BM_Build_NumberSet(benchmark::State& state) {
    const id_range r{1, static_cast<int>(state.range(0)), -1};
    for (auto _ : state) benchmark::DoNotOptimize(build_number_set(r));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The same without the memo table in front of the union (every step is a
// miss), the cost of ids never seen together before.
void BM_Build_NumberSet_Uncached(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ns::number_set s = ns::empty_set;
        for (int id = 1; id <= n; ++id) s = ns::uncached_union(s, ns::int_singleton_set(id));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_Build_StdSet(benchmark::State& state) {
    const id_range r{1, static_cast<int>(state.range(0)), -1};
    for (auto _ : state) {
        auto s = build_std_set(r);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One new run: the current id is added to every record that still exists,
// which already holds most earlier ids.
void BM_AddCurrentId_NumberSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<ns::number_set> sets;
    for (const auto& r : records) sets.push_back(build_number_set(r));
    for (auto _ : state) {
        for (std::size_t k = 0; k < sets.size(); ++k)
            benchmark::DoNotOptimize(ns::int_insert(sets[k], records[k].last + 1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size()));
}
void BM_AddCurrentId_StdSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<std::set<int>> sets;
    for (const auto& r : records) sets.push_back(build_std_set(r));
    for (auto _ : state) {
        for (std::size_t k = 0; k < sets.size(); ++k) {
            std::set<int> copy = sets[k];
            copy.insert(records[k].last + 1);
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size()));
}

// Union and intersection of pairs of records, and a membership probe.
template <bool Cached>
void BM_Combine_NumberSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<ns::number_set> sets;
    for (const auto& r : records) sets.push_back(build_number_set(r));
    for (auto _ : state) {
        for (std::size_t k = 0; k + 1 < sets.size(); ++k) {
            const ns::number_set a = sets[k], b = sets[k + 1];
            const ns::number_set u = Cached ? ns::set_union(a, b) : ns::uncached_union(a, b);
            const ns::number_set i = Cached ? ns::intersect(a, b) : ns::uncached_intersect(a, b);
            benchmark::DoNotOptimize(u);
            benchmark::DoNotOptimize(i);
            benchmark::DoNotOptimize(ns::int_is_in(records[k].first + 1, b));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size() - 1));
}
void BM_Combine_StdSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<std::set<int>> sets;
    for (const auto& r : records) sets.push_back(build_std_set(r));
    for (auto _ : state) {
        for (std::size_t k = 0; k + 1 < sets.size(); ++k) {
            const auto& a = sets[k];
            const auto& b = sets[k + 1];
            std::set<int> u, i;
            std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(u, u.end()));
            std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                                  std::inserter(i, i.end()));
            benchmark::DoNotOptimize(u);
            benchmark::DoNotOptimize(i);
            benchmark::DoNotOptimize(b.count(records[k].first + 1));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size() - 1));
}

// Equality of two records' sets (the word comparison against a walk).
void BM_Equal_NumberSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<ns::number_set> a, b;
    for (const auto& r : records) {
        a.push_back(build_number_set(r));
        b.push_back(build_number_set(r));
    }
    for (auto _ : state) {
        int equal = 0;
        for (std::size_t k = 0; k < a.size(); ++k) equal += a[k] == b[k];
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size()));
}
void BM_Equal_StdSet(benchmark::State& state) {
    const auto records = typical_records(static_cast<int>(state.range(0)), 256);
    std::vector<std::set<int>> a, b;
    for (const auto& r : records) {
        a.push_back(build_std_set(r));
        b.push_back(build_std_set(r));
    }
    for (auto _ : state) {
        int equal = 0;
        for (std::size_t k = 0; k < a.size(); ++k) equal += a[k] == b[k];
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size()));
}

}  // namespace

BENCHMARK(BM_Build_NumberSet)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Build_NumberSet_Uncached)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Build_StdSet)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_AddCurrentId_NumberSet)->Arg(10)->Arg(1000);
BENCHMARK(BM_AddCurrentId_StdSet)->Arg(10)->Arg(1000);
BENCHMARK(BM_Combine_NumberSet<true>)->Arg(10)->Arg(1000);
BENCHMARK(BM_Combine_NumberSet<false>)->Arg(10)->Arg(1000);
BENCHMARK(BM_Combine_StdSet)->Arg(10)->Arg(1000);
BENCHMARK(BM_Equal_NumberSet)->Arg(10)->Arg(1000);
BENCHMARK(BM_Equal_StdSet)->Arg(10)->Arg(1000);

BENCHMARK_MAIN();
