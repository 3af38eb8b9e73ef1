// A history database of 100,000 checks in 2,000 source files: collecting
// every file's messages of the inspection in one walk of the occurrences
// (error_messages_for_files) beside walking them once per file; and one
// write-back of the database followed by the opening of the next run (all
// files written, synced and swapped into place, then read again).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "db/xml/database/queries.hpp"
#include "st/inspection_configuration.hpp"
#include "utils/spellings.hpp"

namespace {

namespace dbx = db::xml::database;
using utils::spellings::intern;

constexpr int file_count = 2'000;
constexpr int messages_per_file = 50;

// Fills the tables of inspection 1 with the files and their checks.
void fill_tables() {
    st::inspection_configuration::inspection().library_file_name = intern("/lib/lib.lib");
    dbx::reset();
    dbx::the_tables().current_id_record = {1, 1, false};
    dbx::allocate_inspections(1, 2);
    for (int f = 0; f < file_count; ++f) {
        std::string name = "src/file";
        name += std::to_string(f);
        name += ".adb";
        // Each file in inspection 1, as its own message file would add it.
        dbx::add_file(intern(name), intern("Unknown"), intern("Unknown"),
                      utils::spellings::no_spelling);
        const db::source_file_id_type file = dbx::get_source_file_id(intern(name));
        const db::source_history_id_type version = dbx::the_tables().source_history_count;
        const db::message_locator_id_type loc =
            dbx::message_locator_id(intern("Pkg" + std::to_string(f)), intern("P"));
        for (int m = 0; m < messages_per_file; ++m) {
            std::string key = "x";
            key += std::to_string(m);
            key += " >= 0";
            const auto added = dbx::add_one_message(
                intern(key), utils::spellings::no_spelling, file,
                {loc, be::be_messages::subkind_from_pos(12 + m % 18), intern(key)}, 1);
            dbx::add_one_message_history(db::message_table_enum::ERROR, added.message_id,
                                         utils::messages::source_position(10 + m, 1), 1, version);
        }
    }
}

void BM_MessagesOfAllFilesInOneWalk(benchmark::State& state) {
    fill_tables();
    for (auto _ : state) {
        db::files_to_messages::mapping files;
        dbx::queries::error_messages_for_files(1, files);
        benchmark::DoNotOptimize(db::files_to_messages::count(files));
    }
    state.SetItemsProcessed(state.iterations() * file_count * messages_per_file);
}

// What the one walk saves: the occurrences walked once per file.
void BM_MessagesFileByFile(benchmark::State& state) {
    fill_tables();
    for (auto _ : state) {
        std::size_t found = 0;
        for (db::source_file_id_type file = 1; file <= file_count; ++file)
            dbx::message_history_tables::iterate(
                dbx::the_tables().message_history, [&](const db::message_history_record& h) {
                    if (dbx::source_version(h.history_id).source_id == file) ++found;
                });
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * file_count * messages_per_file);
}

void BM_WriteBackAndOpenAgain(benchmark::State& state) {
    char pattern[] = "/tmp/db_life_cycle_bench_XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    auto& config = st::inspection_configuration::inspection();
    config.database_path = intern(dir + "/history");
    config.start_time = intern("2026-Jan-01 00:00:00");
    config.command_line = intern("trindle msgs");
    config.auditra_version = intern("1.0");
    config.library_file_name = intern("/lib/lib.lib");
    config.split_output_context = true;
    for (auto _ : state) {
        state.PauseTiming();
        fill_tables();
        dbx::inspection(1).inspection_id = 1;
        dbx::inspection(1).start_time = config.start_time;
        dbx::inspection(1).library_file = intern("lib.lib");
        dbx::inspection(1).command_line = config.command_line;
        dbx::inspection(1).auditra_version = config.auditra_version;
        std::filesystem::remove_all(dir + "/history");
        // The write needs the lock an opening takes; fill_tables dropped it.
        std::filesystem::create_directories(dir + "/history");
        dbx::database_lock().lock_file(dir + "/history/DB_Lock", "database in use", false);
        state.ResumeTiming();
        dbx::life_cycle::write_out_database(config.database_path);
        dbx::reset();
        dbx::life_cycle::init_historical_database(config.database_path, false,
                                                  config.library_file_name,
                                                  utils::spellings::no_spelling, false);
        benchmark::DoNotOptimize(dbx::current_id());
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * file_count * messages_per_file);
}

BENCHMARK(BM_MessagesOfAllFilesInOneWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagesFileByFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteBackAndOpenAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
