// Merging one generated inspection of 100,000 messages into a history
// database that already holds 10 earlier inspections of the same files,
// with a patterns file of 50 rules leveling the checks whose stored
// attributes are compared; beside reading the same message files alone.
// Both report their time per message.  The data is generated at start into
// /tmp and removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "db/xml/database.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace dbx = db::xml::database;
namespace mio = be::be_messages::message_input_output;
using utils::spellings::intern;

// The constructor of data_set merges ids 1 to 10 and the timed benchmark merges id 11, both
// derived from this constant.
constexpr int earlier_inspections = 10;

// 50 rules: text and procedure globs, flags, kinds and computed conditions.
std::string patterns_file_text() {
    static const char* flags[] = {"IS_BIG_INT", "IS_POINTER", "CHECK_IS_SOFT",
                                  "MESSAGE_IS_UNCERTAIN", "BAD_SET_ONLY_INVALID"};
    static const char* levels[] = {"LOW", "MEDIUM", "HIGH", "NOT_AN_ERROR", "SUPPRESSED"};
    std::string text = "<?xml version=\"1.0\"?>\n<Message_Patterns>\n";
    for (int i = 0; i < 50; ++i) {
        // The level and the switch below use the same index i % 5, so each kind of rule keeps one
        // level: text globs are LOW, flags MEDIUM, procedure globs HIGH, computed conditions
        // NOT_AN_ERROR and check kinds SUPPRESSED.
        text += "<Message_Rule Matching_Probability=\"" + std::string(levels[i % 5]) +
                "\"><Message_Pattern>";
        switch (i % 5) {
            case 0:
                text +=
                    "<String_Specifier Name_Of_String_Attribute=\"Text\" String_To_Match=\"*word" +
                    std::to_string(i) + "*\"/>";
                break;
            case 1:
                // Case 1 sees i = 1, 6, ..., 46, so i / 5 runs from 0 to 9 and each of the five
                // flags is used twice: rules 1 and 26 both test IS_BIG_INT.
                text += "<Bool_Specifier Name_Of_Boolean_Attribute=\"" +
                        std::string(flags[i / 5 % 5]) + "\"/>";
                text +=
                    "<String_Specifier Name_Of_String_Attribute=\"Likelihood\" "
                    "String_To_Match=\"CHECK_WILL_FAIL\"/>";
                break;
            case 2:
                text +=
                    "<String_Specifier Name_Of_String_Attribute=\"Method\" String_To_Match=\"proc" +
                    std::to_string(i) + "*\"/>";
                break;
            // Nothing here depends on i, so this case yields the same rule ten times, as the
            // default case does with its own rule. Repeated rules still count toward the 50 that
            // the file holds.
            case 3:
                text +=
                    "<Computed_Specifier Name_Of_Computed_Attribute=\"IS_ASSIGN_STM_CHECK\"/>"
                    "<Computed_Specifier Name_Of_Computed_Attribute=\"MESSAGE_IS_NEW\" "
                    "Complemented=\"\"/>";
                break;
            default:
                text +=
                    "<String_Specifier Name_Of_String_Attribute=\"Check_Kind\" "
                    "String_To_Match=\"{TAG,RAISE}_CHECK\"/>"
                    "<Bool_Specifier Name_Of_Boolean_Attribute=\"IS_SIDE_EFFECT\" "
                    "Complemented=\"\"/>";
                break;
        }
        text += "</Message_Pattern></Message_Rule>\n";
    }
    return text + "</Message_Patterns>\n";
}

// Members are initialized in the order declared, so scratch must stay ahead of root, which takes
// its path from it. It is also destroyed after the members below it.
struct data_set {
    test_support::scratch_directory scratch{"bench_add_messages"};
    fs::path root = scratch.path();
    std::vector<fs::path> files;
    std::uint64_t messages = 0;
    // Created in the constructor body and not by an initializer here, because initialize_pools has
    // to run first. Every read_all_messages call is given this same pool.
    utils::messages::message_pool* working = nullptr;

    data_set() {
        utils::startup::initialize_pools();
        working = new utils::messages::message_pool(intern("Working_Pool"));
        st::inspection_configuration::inspection().library_file_name =
            intern((root / "lib.lib").string());
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the next statement reads it.
        std::ofstream(root / "patterns.xml") << patterns_file_text();
        st::message_leveling_and_suppression::read_message_pattern_configuration_files(
            (root / "patterns.xml").string());
        st::db_message_leveling_and_suppression::initialize();

        test_support::inspection_description d;
        d.directory = root / "msgs";
        d.source_root = root / "src";
        // 500 files with 200 messages each make the 100,000 messages. The counts used later come
        // from the returned written_inspection, not from these settings.
        d.files = 500;
        d.lines_per_file = 1000;
        d.messages_per_file = 200;
        d.partitions = 4;
        const test_support::written_inspection w = test_support::write_message_directory(d);
        files = w.message_files;
        messages = w.message_count;
        std::cerr << "generated " << files.size() << " message files, " << messages
                  << " messages\n";
        // Every earlier inspection reads the same message files, so the history already knows
        // these source files and their messages when the timed merge runs.
        for (db::inspection_id_type id = 1; id <= earlier_inspections; ++id) merge(id);
    }

    // Reads every message file; with `into_database`, adds its files and
    // merges their messages into the current inspection.
    void read(bool into_database) {
        for (const auto& f : files) {
            // Each message file gets a region of its own, which ends with the loop pass, also on
            // the continue below. It is declared before r and per_file so that both are destroyed
            // before it.
            utils::storage_management::subpools::subpool region("Current_File_Pool");
            utils::storage_management::varying_pools::within_pool in_region(region);
            mio::inspection_info_record r = mio::read_all_messages(f.string(), working);
            if (!into_database) {
                benchmark::DoNotOptimize(r);
                continue;
            }
            // The entries are gathered once so that both loops below go through them in the same
            // order. The pointers lead into r.all_messages and must not be kept beyond this pass.
            std::vector<mio::messages_per_file*> per_file;
            mio::file_name_to_messages_mappings::iterate(
                *r.all_messages, [&](const utils::spellings::spelling&, mio::messages_per_file* e) {
                    per_file.push_back(e);
                });
            // All files of this message file are added before the first message is merged, so
            // add_messages never runs ahead of the add_file call for its file.
            for (mio::messages_per_file* e : per_file)
                dbx::add_file(e->long_file_name, e->package_name, e->language_name,
                              utils::spellings::no_spelling);
            for (mio::messages_per_file* e : per_file) {
                // The language is chosen by the file's extension: a name ending in .java gets
                // JAVA_LANGUAGE, anything else, such as .adb, gets ADA_LANGUAGE. The scope object
                // has to live across the add_messages call.
                st::languages::language_scope language(
                    utils::spellings::string_ref(e->long_file_name).ends_with(".java")
                        ? st::languages::all_source_language::JAVA_LANGUAGE
                        : st::languages::all_source_language::ADA_LANGUAGE);
                db::add_messages(e->messages);
            }
        }
    }
    void merge(db::inspection_id_type id) {
        // The id is put into the tables first because read hands no id to add_file or
        // add_messages; they can learn the current inspection only from shared state.
        dbx::the_tables().current_id_record = {1, id, false};
        dbx::allocate_inspections(1, id);
        db::reinit_partition_files();
        read(true);
    }
};

data_set& data() {
    // Built on the first call, which both benchmarks make before their timing loop, so generating
    // the files and merging the ten earlier inspections is not timed.
    static data_set d;
    return d;
}

// Seconds per message, shown by the library with a unit (us, ns).
void report_per_message(benchmark::State& state, const data_set& d) {
    // The rate is messages times iterations per second, and kInvert turns it into seconds per
    // message: 100,000 messages in 2 seconds show as 20 us.
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(d.messages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["messages"] = static_cast<double>(d.messages);
}

void BM_read_message_files(benchmark::State& state) {
    data_set& d = data();
    for (auto _ : state) d.read(false);
    report_per_message(state, d);
}

void BM_read_and_merge_into_database(benchmark::State& state) {
    data_set& d = data();
    // Id 11 is new to the database only on the first pass. Another pass would merge into an
    // inspection that already has these messages, hence the single iteration at registration.
    for (auto _ : state) d.merge(earlier_inspections + 1);
    report_per_message(state, d);
}

BENCHMARK(BM_read_message_files)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_read_and_merge_into_database)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
