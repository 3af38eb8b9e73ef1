// Reading a large generated message directory with the message-file reader,
// beside a bare event parse of the same files (no callbacks at all): the
// reader's cost over the parser itself.  The data (at least 200 MB) is
// generated at start into /tmp and removed at the end.
//
// A third benchmark parses through the input-source adapter with callbacks
// that do nothing, to tell the adapter's share from the reader's own.
//
// Peak memory: the counter peak_rss_mb is the process's peak resident size
// after the benchmark; the bare parse is registered first, so its figure is
// the baseline.  Run one benchmark per process (--benchmark_filter) for
// separate peaks.
//
// At the end the run prints the time of the adapter's parse and of the
// reader as multiples of the bare parse's, each benchmark's best time
// taken (--benchmark_repetitions=N runs each N times).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "input_sources/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "st/inspection_configuration.hpp"
#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;

struct data_set {
    test_support::scratch_directory scratch{"bench_message_reader"};
    fs::path root = scratch.path();
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
    std::uint64_t messages = 0;

    data_set() {
        test_support::inspection_description d;
        d.directory = root / "msgs";
        d.source_root = root / "src";
        d.write_sources = false;
        d.partitions = 8;
        d.files = 1400;
        d.lines_per_file = 2000;
        d.messages_per_file = 440;
        d.il_lines = 2;
        const char* scale = std::getenv("BENCH_MESSAGE_READER_FILES");
        if (scale != nullptr) d.files = std::atoi(scale);
        test_support::written_inspection w = test_support::write_message_directory(d);
        files = w.message_files;
        bytes = w.message_file_bytes;
        messages = w.message_count;
        std::cerr << "generated " << files.size() << " message files, " << bytes / (1024 * 1024)
                  << " MB, " << messages << " messages in " << d.directory << "\n";
    }
};

// Destroyed at exit, which removes the generated files.
data_set& data() {
    static data_set d;
    return d;
}

// The best wall time of each benchmark run, in seconds, by name.
std::map<std::string, double>& best_times() {
    static std::map<std::string, double> times;
    return times;
}

// Times the benchmark's loop and keeps its best time under `name`.
class loop_timer {
public:
    explicit loop_timer(std::string name) : name_(std::move(name)) {}
    ~loop_timer() {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        auto [it, fresh] = best_times().emplace(name_, seconds);
        if (!fresh) it->second = std::min(it->second, seconds);
    }

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void print_ratios() {
    const auto& times = best_times();
    const auto bare = times.find("bare_event_parse");
    if (bare == times.end() || bare->second <= 0) return;
    for (const char* name : {"adapter_event_parse", "read_all_messages"}) {
        const auto it = times.find(name);
        if (it == times.end()) continue;
        std::printf("%s / bare_event_parse: %.2fx (%.0f ms / %.0f ms)\n", name,
                    it->second / bare->second, it->second * 1e3, bare->second * 1e3);
    }
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void bare_parse(const fs::path& file) {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, file.c_str());
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<char[]> buffer(new char[1 << 18]);
    for (;;) {
        in.read(buffer.get(), 1 << 18);
        std::streamsize n = in.gcount();
        xmlParseChunk(ctxt, buffer.get(), static_cast<int>(n), n == 0 ? 1 : 0);
        if (n == 0) break;
    }
    if (!ctxt->wellFormed) std::abort();
    xmlFreeParserCtxt(ctxt);
}

void BM_bare_event_parse(benchmark::State& state) {
    data_set& d = data();
    for (auto _ : state) {
        loop_timer timer("bare_event_parse");
        for (const auto& f : d.files) bare_parse(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["messages"] = static_cast<double>(d.messages);
}

// The same files through the input-source adapter with callbacks that do
// nothing: what the reader pays for the adapter alone.
void BM_adapter_event_parse(benchmark::State& state) {
    data_set& d = data();
    struct nothing : input_sources::streams::sax_reader {};
    for (auto _ : state) {
        loop_timer timer("adapter_event_parse");
        for (const auto& f : d.files) {
            utils::input::streams::files::stream file(f.string());
            input_sources::streams::stream_input input;
            input_sources::streams::open(input, &file);
            nothing reader;
            input_sources::streams::parse(input, reader);
            input_sources::streams::close(input);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_read_all_messages(benchmark::State& state) {
    data_set& d = data();
    utils::startup::initialize_pools();
    utils::messages::message_pool working(utils::spellings::intern("Working_Pool"));
    for (auto _ : state) {
        loop_timer timer("read_all_messages");
        for (const auto& f : d.files) {
            // One region per message file, as the report program does.
            utils::storage_management::subpools::subpool region("Current_File_Pool");
            utils::storage_management::varying_pools::within_pool in_region(region);
            // The result is kept, as the report program keeps it.
            auto r = be::be_messages::message_input_output::read_all_messages(f.string(), &working);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["messages"] = static_cast<double>(d.messages);
}

// What the report program's first pass reads of every file: the inspection
// record alone.
void BM_read_inspection_info(benchmark::State& state) {
    data_set& d = data();
    for (auto _ : state)
        for (const auto& f : d.files)
            be::be_messages::message_input_output::read_inspection_info(f.string());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

BENCHMARK(BM_bare_event_parse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_adapter_event_parse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_read_all_messages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_read_inspection_info)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratios();
    return 0;
}
