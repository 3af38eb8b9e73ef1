// The HTML step of one run over a generated inspection of 2,000 source
// files, 400,000 source lines and 100,000 messages kept in the history
// database with one earlier run (every message shifted by a line, so the
// messages are matched across runs): each iteration is one unpartitioned
// call, which builds every file's tables from the database and writes every
// page, the text and status overviews and the error history.  The per-source
// pages benchmark (bench_source_pages, the same sizes with tables built by
// hand) is the baseline of the page writing alone.  A second case measures
// the call of a partition other than the last good one.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings/listing_driver.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/message_directory.hpp"
#include "utils/spellings.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace mio = be::be_messages::message_input_output;
namespace dbx = db::xml::database;
using utils::spellings::intern;

constexpr int files = 2000;
constexpr int lines_per_file = 200;
constexpr int messages_per_file = 50;

struct data_set {
    fs::path root;
    std::uint64_t source_bytes = 0;
    utils::messages::message_pool* working = nullptr;
    db::xml::xml_db_handle handle;

    data_set() {
        char pattern[] = "/tmp/bench_listing_driver_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        utils::startup::initialize_pools();
        st::message_tables::initialize();
        st::db_message_leveling_and_suppression::initialize();
        working = new utils::messages::message_pool(intern("Working_Pool"));
        db::inspection_database_handle = &handle;
        for (db::inspection_id_type id = 1; id <= 2; ++id) run(id);
        auto& config = st::inspection_configuration::inspection();
        st::output_paths::set_message_directory((root / "out").string());
        config.database_path = intern((root / "db").string());
        config.diffable_output = true;
        config.minimize_screen_output = true;
        config.logging_output = false;
        config.gen_message_status = true;
        // The installation the overview pages copy from: the build tree's,
        // beside the benchmark.
        config.auditra_env_var_spelling =
            intern((fs::read_symlink("/proc/self/exe").parent_path() / "data").string());
        config.partition_number = 0;
        config.partition_count = 0;
        handle.comparison_inspection() = 1;
    }
    ~data_set() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Run `id`: its message file read and merged into the database.
    void run(db::inspection_id_type id) {
        test_support::inspection_description d;
        d.directory = root / ("msgs" + std::to_string(id));
        d.source_root = root / "src";
        d.files = files;
        d.lines_per_file = lines_per_file;
        d.messages_per_file = messages_per_file;
        d.line_shift = id == 1 ? 1 : 0;
        d.record_overrides = {{"Cutoff_Id", ""}, {"Logging_Output", "FALSE"}};
        const test_support::written_inspection w = test_support::write_message_directory(d);
        if (id == 2)
            for (const std::string& s : w.source_file_names)
                if (fs::exists(s)) source_bytes += fs::file_size(s);
        dbx::the_tables().current_id_record = {1, id, false};
        dbx::allocate_inspections(1, id + 1);
        dbx::inspection(id).inspection_id = id;
        db::reinit_partition_files();
        utils::storage_management::subpools::subpool region("Current_File_Pool");
        utils::storage_management::varying_pools::within_pool in_region(region);
        mio::inspection_info_record r =
            mio::read_all_messages(w.message_files.at(0).string(), working);
        auto& config = st::inspection_configuration::inspection();
        config.library_file_name = intern((root / "lib.lib").string());
        config.database_path = intern((root / "db").string());
        if (r.default_lang != st::languages::all_source_language::UNDEFINED_LANGUAGE)
            st::languages::set_current_language(r.default_lang);
        std::vector<mio::messages_per_file*> per_file;
        mio::file_name_to_messages_mappings::iterate(
            *r.all_messages, [&](const utils::spellings::spelling&, mio::messages_per_file* e) {
                per_file.push_back(e);
            });
        for (mio::messages_per_file* e : per_file)
            dbx::add_file(e->long_file_name, e->package_name, e->language_name,
                          utils::spellings::no_spelling);
        for (mio::messages_per_file* e : per_file) {
            st::languages::language_scope language(
                utils::spellings::string_ref(e->long_file_name).ends_with(".java")
                    ? st::languages::all_source_language::JAVA_LANGUAGE
                    : st::languages::all_source_language::ADA_LANGUAGE);
            db::add_messages(e->messages);
        }
    }
};

data_set& data() {
    static data_set* d = new data_set();
    return *d;
}

// Argument 0: the one call of an unpartitioned run, which writes every
// page.  Argument 1: the call of a partition that is not the last good one
// (the inspection counted as two partitions), which builds every file's
// tables for the overviews' counts but writes no page of a single file.
void BM_ListingDriver(benchmark::State& state) {
    data_set& d = data();
    auto& config = st::inspection_configuration::inspection();
    const bool not_last = state.range(0) == 1;
    config.partition_count = not_last ? 2 : 0;
    int errors = 0;
    // The settings of the runs: one window id for all of them.
    const st::run_settings settings = st::run_settings::of_configuration();
    for (auto _ : state) {
        st::run_context run(db::the_handle(), 2, db::determine_inspection_id_for_old(),
                            &st::output_paths::current(), settings);
        errors = st::html_listings::gen_listings_from_database(run, not_last ? 1 : 0, {true, true},
                                                               not_last ? 2 : 0);
    }
    config.partition_count = 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.source_bytes));
    state.counters["files"] = files;
    state.counters["errors"] = errors;
}
BENCHMARK(BM_ListingDriver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
