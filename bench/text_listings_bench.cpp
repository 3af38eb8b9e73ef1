// Text listings of a generated inspection (2,000 source files, 400,000
// source lines, 100,000 messages), beside copying the same sources file by
// file through the same reader and output stream (the I/O floor).  The
// messages are read once at start; each iteration writes every listing
// again.  The data is generated at start into /tmp and removed at the end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/lister_utils.hpp"
#include "st/output_paths.hpp"
#include "st/page_paths.hpp"
#include "st/source_listings.hpp"
#include "support/message_directory.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace mio = be::be_messages::message_input_output;

struct data_set {
    fs::path root;
    std::vector<std::string> sources;
    mio::inspection_info_record record;
    std::uint64_t source_bytes = 0;
    utils::storage_management::subpools::subpool region{"Bench_Text_Listings_Pool"};
    utils::messages::message_pool* scratch = nullptr;

    data_set() {
        char pattern[] = "/tmp/bench_text_listings_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        utils::startup::initialize_pools();
        test_support::inspection_description d;
        d.directory = root / "msgs";
        d.source_root = root / "src";
        d.source_prefix = d.source_root.string();
        d.files = 2000;
        d.lines_per_file = 200;
        d.messages_per_file = 50;
        fs::create_directories(d.directory);
        const test_support::written_inspection w = test_support::write_message_directory(d);
        sources = w.source_file_names;
        for (const std::string& s : sources) source_bytes += fs::file_size(s);
        utils::storage_management::varying_pools::within_pool in_region(region);
        scratch = new utils::messages::message_pool(utils::spellings::intern("Scratch"));
        record = mio::read_all_messages(w.message_files.at(0).string(), scratch);
        st::output_paths::set_message_directory((root / "out").string());
    }
    ~data_set() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

data_set& data() {
    static data_set* d = new data_set();
    return *d;
}

void BM_TextListings(benchmark::State& state) {
    data_set& d = data();
    // One run's listings: their paths are chosen in the first iteration.
    st::page_paths::listing_paths listings;
    for (auto _ : state) st::source_listings::lister_all_files(*d.record.all_messages, listings);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.source_bytes));
    state.counters["files"] = static_cast<double>(d.sources.size());
}
BENCHMARK(BM_TextListings)->Unit(benchmark::kMillisecond);

// The floor: every source read and written to a file of the same name
// under out/copy, file by file.
void BM_CopySources(benchmark::State& state) {
    data_set& d = data();
    const std::string out = (d.root / "out" / "copy").string();
    utils::files::make_directory_if_nonexistent(out);
    for (auto _ : state) {
        for (const std::string& name : d.sources) {
            std::string text = st::lister_utils::read_source_file(name);
            text.pop_back();
            utils::output::streams::files::stream copy(out + "/" +
                                                       fs::path(name).filename().string());
            copy.put_chars(text);
            utils::output::streams::files::close(copy);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.source_bytes));
}
BENCHMARK(BM_CopySources)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
