// Reading a message patterns file of many plain rules: 20,000 and 200,000
// rules, each with a text glob, a flag and a computed condition.  The time
// per rule should be the same for both sizes: reading is linear in the
// number of rules.  The files are generated at start into /tmp and removed
// at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns.hpp"
#include "support/scratch_directory.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;

// A patterns file of `rules` rules, each with texts of its own.
std::string patterns_file_text(int rules) {
    static const char* levels[] = {"LOW", "MEDIUM", "HIGH", "NOT_AN_ERROR", "SUPPRESSED"};
    std::string text = "<?xml version=\"1.0\"?>\n<Message_Patterns>\n";
    for (int i = 0; i < rules; ++i) {
        const std::string n = std::to_string(i);
        text += "<Message_Rule Matching_Probability=\"";
        text += levels[i % 5];
        text +=
            "\"><Message_Pattern><String_Specifier Name_Of_String_Attribute=\"Text\" "
            "String_To_Match=\"*word";
        text += n;
        text +=
            "*\"/><Bool_Specifier Name_Of_Boolean_Attribute=\"CHECK_IS_SOFT\"/>"
            "<Computed_Specifier "
            "Name_Of_Computed_Attribute=\"IS_CHECK\"/></Message_Pattern></Message_Rule>\n";
    }
    return text + "</Message_Patterns>\n";
}

const std::string& patterns_file(int rules) {
    static test_support::scratch_directory* scratch =
        new test_support::scratch_directory("bench_message_patterns");
    static std::map<int, std::string>* files = new std::map<int, std::string>();
    auto [it, fresh] = files->try_emplace(rules);
    if (fresh) {
        it->second = (scratch->path() / ("patterns" + std::to_string(rules) + ".xml")).string();
        std::ofstream(it->second) << patterns_file_text(rules);
    }
    return it->second;
}

void BM_ReadPlainRules(benchmark::State& state) {
    const int rules = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    const std::string& path = patterns_file(rules);
    for (auto _ : state) {
        // Each read lives in a region of its own, freed after it.
        utils::storage_management::subpools::subpool region("Bench_Patterns_Pool");
        utils::storage_management::varying_pools::within_pool in_region(region);
        st::message_patterns::init_rules(path);
        benchmark::DoNotOptimize(st::message_patterns::input_rules());
        st::message_patterns::reset();
    }
    state.SetItemsProcessed(state.iterations() * rules);
    state.counters["time_per_rule"] =
        benchmark::Counter(static_cast<double>(rules) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPlainRules)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
