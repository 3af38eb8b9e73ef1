// Reading and applying message patterns files.
//
// BM_ReadPlainRules: 20,000 and 200,000 rules, each with a text glob, a
// flag and a computed condition.  The time per rule should be the same for
// both sizes: reading is linear in the number of rules.
//
// BM_ReadManyRules and BM_LevelWithManyRules: a user's long suppression
// list, N rules (N = 2,000, 20,000, 200,000) whose text pattern is a plain
// text ("zz123q17") or a literal prefix ("zz123q18*") that no message has,
// before four rules that do match (a prefix, a pattern that begins with a
// wildcard, a check kind and a procedure name).
//   - BM_ReadManyRules reports the time, the memory the rule table holds and
//     the peak memory of the read (this program run again to read the file
//     alone; its peak resident size beside that of a run that reads the four
//     rules alone), each per rule of the N.
//   - BM_LevelWithManyRules levels 3,000 messages of every kind with the
//     N + 4 rules and with the four alone, checks that every message gets
//     the same level both ways, and reports the time per message and the
//     ratio of the two times (best pass of each).
// The files are generated at start into /tmp and removed at the end.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns.hpp"
#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace mp = st::message_patterns;
using level = be::be_messages::message_severity_level;
using subkind = be::be_messages::be_message_subkind;

// Removed with its files when the program ends.
test_support::scratch_directory& scratch() {
    static test_support::scratch_directory s("bench_message_patterns");
    return s;
}

// The file of that name, written by `make` the first time it is asked for.
template <class Make>
const std::string& bench_file(const std::string& name, Make make) {
    static auto* files = new std::map<std::string, std::string>();
    auto [it, fresh] = files->try_emplace(name);
    if (fresh) {
        it->second = scratch().file(name);
        std::ofstream(it->second) << make();
    }
    return it->second;
}

// A patterns file of `rules` rules, each with texts of its own.
std::string plain_rules_file_text(int rules) {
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

std::string one_string_rule(const char* level_name, const char* attribute,
                            const std::string& pattern) {
    return std::string("<Message_Rule Matching_Probability=\"") + level_name +
           "\"><Message_Pattern><String_Specifier Name_Of_String_Attribute=\"" + attribute +
           "\" String_To_Match=\"" + pattern + "\"/></Message_Pattern></Message_Rule>\n";
}

// `unmatched` rules that match no message (plain texts and literal
// prefixes, alternately), then the four rules that match some.
std::string many_rules_file_text(int unmatched) {
    std::string text = "<?xml version=\"1.0\"?>\n<Message_Patterns>\n";
    for (int i = 0; i < unmatched; ++i)
        text += one_string_rule("SUPPRESSED", "Text",
                                "zz123q" + std::to_string(i) + (i % 2 == 0 ? "*" : ""));
    text += one_string_rule("HIGH", "Text", "index_*");
    text += one_string_rule("SUPPRESSED", "Text", "*&gt;= 0");
    text += one_string_rule("MEDIUM", "Check_Kind", "divide_by_zero_check");
    text += one_string_rule("NOT_AN_ERROR", "Method", "method1*");
    return text + "</Message_Patterns>\n";
}

const std::string& many_rules_file(int unmatched) {
    return bench_file("many" + std::to_string(unmatched) + ".xml",
                      [unmatched] { return many_rules_file_text(unmatched); });
}

// Reads the file into a region of its own, freed after it; returns the
// bytes the region held.
std::size_t read_in_region(const std::string& path) {
    utils::storage_management::subpools::subpool region("Bench_Patterns_Pool");
    utils::storage_management::varying_pools::within_pool in_region(region);
    mp::init_rules(path);
    benchmark::DoNotOptimize(mp::input_rules());
    mp::reset();
    return region.bytes_held();
}

// Run with this option and a file, the program reads the file, writes its
// peak resident size in bytes on standard output and ends.
constexpr const char* read_alone_option = "--read-patterns-file-alone";

// The peak resident size of this process (of its own image, not counting
// what the process that started it held).
long own_peak() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) * 1024L;
    return -1;
}

// The peak resident size, in bytes, of this program run again to read the
// file alone; -1 when that run fails.
long peak_of_read(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "/proc/self/exe";
    std::string option = read_alone_option;
    std::string file = path;
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || status != 0 || text.empty())
        return -1;
    return std::stol(text);
}

void per_rule(benchmark::State& state, const char* name, double value, int rules) {
    state.counters[name] = rules > 0 ? value / rules : 0;
}

void BM_ReadPlainRules(benchmark::State& state) {
    const int rules = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    const std::string& path = bench_file("plain" + std::to_string(rules) + ".xml",
                                         [rules] { return plain_rules_file_text(rules); });
    for (auto _ : state) read_in_region(path);
    state.SetItemsProcessed(state.iterations() * rules);
    state.counters["time_per_rule"] =
        benchmark::Counter(static_cast<double>(rules) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPlainRules)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadManyRules(benchmark::State& state) {
    const int unmatched = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    const std::string& few = many_rules_file(0);
    const std::string& many = many_rules_file(unmatched);
    const std::size_t few_bytes = read_in_region(few);
    std::size_t many_bytes = 0;
    for (auto _ : state) many_bytes = read_in_region(many);
    state.counters["time_per_rule"] =
        benchmark::Counter(static_cast<double>(unmatched) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    per_rule(state, "held_bytes_per_rule", static_cast<double>(many_bytes - few_bytes), unmatched);
    const long few_peak = peak_of_read(few);
    const long many_peak = peak_of_read(many);
    if (few_peak < 0 || many_peak < 0) {
        state.SkipWithError("the child that reads the file failed");
        return;
    }
    per_rule(state, "peak_bytes_per_rule", static_cast<double>(many_peak - few_peak), unmatched);
    state.counters["file_bytes_per_rule"] =
        static_cast<double>(fs::file_size(many) - fs::file_size(few)) / unmatched;
}
BENCHMARK(BM_ReadManyRules)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The attributes pattern matching looks at, of one message.
struct sample_message {
    subkind kind;
    std::string text;
    std::string procedure;
    be::be_messages::error_likelihood_enum likelihood;
};

// 3,000 messages of every kind, with the texts and names the analyzer gives.
const std::vector<sample_message>& sample_messages() {
    static const auto* messages = [] {
        auto* result = new std::vector<sample_message>();
        const int kinds = be::be_messages::subkind_count;
        for (int i = 0; i < 3000; ++i) {
            test_support::message_spec spec;
            spec.subkind = static_cast<subkind>(i % kinds);
            spec.module = "com/acme/Widget" + std::to_string(i / 50);
            spec.procedure = "method" + std::to_string(i % 13) + "(ILjava/lang/String;)V";
            spec.variant = i;
            spec.line = 1 + i % 200;
            std::string text;
            for (const auto& [name, value] : test_support::message_attributes(spec))
                if (name == "Text") text = value;
            result->push_back({spec.subkind, text, spec.procedure,
                               be::be_messages::is_check_kind(spec.subkind)
                                   ? be::be_messages::error_likelihood_enum::CHECK_MIGHT_FAIL
                                   : be::be_messages::error_likelihood_enum::CHECK_CANNOT_FAIL});
        }
        return result;
    }();
    return *messages;
}

std::vector<level> level_all() {
    std::vector<level> levels;
    levels.reserve(sample_messages().size());
    for (const sample_message& m : sample_messages())
        levels.push_back(mp::pattern_matching_probability(
            m.text, m.likelihood, m.kind, st::message_attributes::precomputed_attributes_default,
            m.procedure, st::message_attributes::message_age_enum::ADDED));
    return levels;
}

// Seconds of the fastest of `passes` passes over the messages.
double best_pass(int passes) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < passes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(level_all());
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_LevelWithManyRules(benchmark::State& state) {
    const int unmatched = static_cast<int>(state.range(0));
    utils::startup::initialize_pools();
    namespace mls = st::message_leveling_and_suppression;
    mls::reset();
    mls::read_message_pattern_configuration_files(many_rules_file(0));
    const std::vector<level> few_levels = level_all();
    const double few = best_pass(20);
    mls::read_message_pattern_configuration_files(many_rules_file(unmatched));
    if (level_all() != few_levels) {
        state.SkipWithError("the rules that match nothing changed a level");
        return;
    }
    double many = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double pass = best_pass(1);
        many = std::min(many, pass);
        state.SetIterationTime(pass);
    }
    const double messages = static_cast<double>(sample_messages().size());
    state.counters["ns_per_message"] = many / messages * 1e9;
    state.counters["alone_ns_per_message"] = few / messages * 1e9;
    state.counters["ratio_to_alone"] = many / few;
    mls::reset();
}
BENCHMARK(BM_LevelWithManyRules)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], read_alone_option) == 0) {
        utils::startup::initialize_pools();
        read_in_region(argv[2]);
        std::printf("%ld\n", own_peak());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
