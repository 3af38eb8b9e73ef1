// The status page and message map of 500 source files with 100 shown
// messages each, written from rows built once (no database): the cost of
// the page writer itself, its fixed texts, escaping and file output.  Half
// of each file's rows are current, half dropped; every text holds
// characters that need escaping and long words that get break hints.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_status/file_pages.hpp"
#include "st/run_context.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace status = st::message_status::html;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;

constexpr int files = 500;
constexpr int rows_per_file = 100;

std::vector<status::status_row> rows() {
    std::vector<status::status_row> result;
    constexpr S kinds[] = {S::ARRAY_INDEXING_CHECK, S::DEAD_STORE_WARNING, S::DIVIDE_BY_ZERO_CHECK};
    constexpr L levels[] = {L::HIGH, L::MEDIUM, L::LOW};
    for (int i = 0; i < rows_per_file; ++i) {
        status::status_row r;
        r.message_id = 1000 + i;
        // Neighbouring rows share a unique id: rows 6 and 7 both get "3", one of them shown as
        // current and the other as dropped.
        r.unique_id = std::to_string(i / 2);
        r.line = 10 + i;
        r.procedure =
            "Pkg.Sub_Package.Route_" + std::to_string(i) + "(x: Integer; y: access T'Class)";
        // Kind and level use the same index, so they always go in pairs: every array indexing row
        // is HIGH, every dead store row MEDIUM.
        r.kind = kinds[i % 3];
        r.level = levels[i % 3];
        r.text = "check that Buffer_Index(" + std::to_string(i) +
                 ") <= Buffer'Last and \"name\" & x /= 0";
        r.first_appearance = "2024-05-17 12:34:56";
        // Every fourth row is new. These are all even rows, so the 25 new ones are among the 50
        // current rows and none is dropped.
        r.is_new = i % 4 == 0;
        result.push_back(std::move(r));
    }
    return result;
}

void BM_StatusPages(benchmark::State& state) {
    namespace config = st::inspection_configuration;
    // Configuration and language are global, so both are reset before the run and again after it.
    // The settings must follow the resets, and the heading comes later still because it reads the
    // configuration.
    config::reset();
    st::languages::reset();
    config::inspection().diffable_output = true;
    st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    const test_support::scratch_directory dir("bench_status_pages");
    const std::vector<status::status_row> all = rows();
    const status::status_heading heading{
        "2024-05-17 12:34:56", "7",
        std::make_pair(std::string("2024-05-01 08:00:00"), std::string("6")),
        st::run_settings::of_configuration().window_id};
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (int f = 0; f < files; ++f) {
            const std::string nick = "file_" + std::to_string(f) + ".adb";
            status::file_status_pages pages(dir.path().string(), nick,
                                            "pkg/" + nick + "-frameset.html", "../");
            // For each file the calls run in a fixed order: start, the message rows, the map
            // entries, finish. The map gets all 100 rows, current and dropped alike.
            pages.start(heading);
            for (int i = 0; i < rows_per_file; ++i) {
                if (i % 2 == 0)
                    pages.message_row(all[static_cast<std::size_t>(i)]);
                else
                    pages.dropped_row(all[static_cast<std::size_t>(i)], std::to_string(i));
            }
            for (const status::status_row& r : all) pages.map_entry(r);
            pages.finish();
        }
    }
    // Each iteration writes the same file names, so the directory holds one iteration's output.
    // Its size is taken once, off the clock, and multiplied by the iterations below; here the rate
    // is of bytes written, not read.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        bytes += static_cast<std::int64_t>(entry.file_size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    st::languages::reset();
    config::reset();
}
BENCHMARK(BM_StatusPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
