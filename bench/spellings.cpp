// Cost of interning names: a large batch of names never seen before, and the
// same names again (the common case: a name already interned).  Each is run
// beside a std::unordered_set<std::string> doing the same work, so the
// figures can be read side by side.
//
// Both tables keep growing across the iterations of the "distinct" runs
// (spellings are never freed, so the set is not cleared either), and the
// iteration count is fixed so both end with the same number of names.
// The "repeated" runs come first, so both tables then hold the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utils/spellings.hpp"
#include "utils/storage_management.hpp"

namespace {

constexpr int batch = 100'000;
constexpr int distinct_iterations = 8;

// Names shaped like those a run keeps: file paths, module and procedure
// names in mixed case.
std::vector<std::string> make_names(const std::string& generation) {
    std::vector<std::string> names;
    names.reserve(batch);
    for (int i = 0; i < batch; ++i) {
        std::string name;
        const std::string number = std::to_string(i);
        switch (i % 3) {
            case 0: name.append("src/Pkg_").append(generation).append("/Module_").append(number).append(".java"); break;
            case 1: name.append("Com.Example.").append(generation).append(".Proc_").append(number); break;
            default: name.append("Inspection_").append(generation).append("_").append(number); break;
        }
        names.push_back(std::move(name));
    }
    return names;
}

void BM_Intern_Distinct(benchmark::State& state) {
    utils::storage_management::initialize();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = make_names("S" + std::to_string(generation++));
        state.ResumeTiming();
        for (const std::string& n : names) benchmark::DoNotOptimize(utils::spellings::intern(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_UnorderedSet_Distinct(benchmark::State& state) {
    std::unordered_set<std::string> set;
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = make_names("S" + std::to_string(generation++));
        state.ResumeTiming();
        for (const std::string& n : names) benchmark::DoNotOptimize(set.insert(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Intern_Repeated(benchmark::State& state) {
    utils::storage_management::initialize();
    const std::vector<std::string> names = make_names("R");
    for (const std::string& n : names) utils::spellings::intern(n);
    for (auto _ : state) {
        for (const std::string& n : names) benchmark::DoNotOptimize(utils::spellings::intern(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_UnorderedSet_Repeated(benchmark::State& state) {
    const std::vector<std::string> names = make_names("R");
    std::unordered_set<std::string> set(names.begin(), names.end());
    for (auto _ : state) {
        for (const std::string& n : names) benchmark::DoNotOptimize(set.insert(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// Repeated first, so both tables hold the same 100,000 names while it runs.
BENCHMARK(BM_Intern_Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intern_Distinct)->Iterations(distinct_iterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Distinct)->Iterations(distinct_iterations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
