// Cost of interning names: a large batch of names never seen before, and the
// same names again (the common case: a name already interned).  Each is run
// beside a std::unordered_set<std::string> doing the same work, so the
// figures can be read side by side.
//
// Both tables keep growing across the iterations of the "distinct" runs
// (spellings are never freed, so the set is not cleared either), and the
// iteration count is fixed so both end with the same number of names.  The
// baseline set starts each run as full as the spelling table is then.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utils/spellings.hpp"
#include "utils/startup.hpp"

namespace {

constexpr int distinct_iterations = 8;

// A generation tag such as "S3".
std::string tag(char letter, int number) {
    std::string t(1, letter);
    t += std::to_string(number);
    return t;
}

// The spelling table is one per process and only grows, so the baseline
// set starts each run holding as many names as the table holds then.
void fill_like_the_table(std::unordered_set<std::string>& set) {
    const auto held = static_cast<std::size_t>(utils::spellings::get_statistics().count);
    for (std::size_t i = set.size(); set.size() < held; ++i)
        set.insert(tag('F', static_cast<int>(i)));
}

// Names shaped like those a run keeps: file paths, module and procedure
// names in mixed case.
std::vector<std::string> make_names(const std::string& generation, int batch) {
    std::vector<std::string> names;
    names.reserve(batch);
    for (int i = 0; i < batch; ++i) {
        std::string name;
        const std::string number = std::to_string(i);
        switch (i % 3) {
            case 0:
                name.append("src/Pkg_")
                    .append(generation)
                    .append("/Module_")
                    .append(number)
                    .append(".java");
                break;
            case 1:
                name.append("Com.Example.").append(generation).append(".Proc_").append(number);
                break;
            default:
                name.append("Inspection_").append(generation).append("_").append(number);
                break;
        }
        names.push_back(std::move(name));
    }
    return names;
}

void BM_Intern_Distinct(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = make_names(tag('S', generation++), batch);
        state.ResumeTiming();
        for (const std::string& n : names) benchmark::DoNotOptimize(utils::spellings::intern(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_UnorderedSet_Distinct(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    std::unordered_set<std::string> set;
    fill_like_the_table(set);
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> names = make_names(tag('S', generation++), batch);
        state.ResumeTiming();
        for (const std::string& n : names) benchmark::DoNotOptimize(set.insert(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Intern_Repeated(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    const std::vector<std::string> names = make_names(tag('R', batch), batch);
    for (const std::string& n : names) utils::spellings::intern(n);
    for (auto _ : state) {
        for (const std::string& n : names) benchmark::DoNotOptimize(utils::spellings::intern(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_UnorderedSet_Repeated(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    const std::vector<std::string> names = make_names(tag('R', batch), batch);
    std::unordered_set<std::string> set(names.begin(), names.end());
    fill_like_the_table(set);
    for (auto _ : state) {
        for (const std::string& n : names) benchmark::DoNotOptimize(set.insert(n));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// Two sizes: fewer names than the table has chains, and many more.  The
// repeated runs come first, so both tables hold the same names meanwhile.
BENCHMARK(BM_Intern_Repeated)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Repeated)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intern_Repeated)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Repeated)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intern_Distinct)
    ->Arg(10'000)
    ->Iterations(distinct_iterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Distinct)
    ->Arg(10'000)
    ->Iterations(distinct_iterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intern_Distinct)
    ->Arg(100'000)
    ->Iterations(distinct_iterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Distinct)
    ->Arg(100'000)
    ->Iterations(distinct_iterations)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
