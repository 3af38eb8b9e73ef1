// Writing and reading back a history database of 100,000 messages in 2,000
// source files whose occurrences span 10 inspections (the source files,
// versions, locators, error messages and message histories), side by side
// in one run with a bare SAX parse of the same files (no callbacks beyond an
// empty start-element) and with writing the same bytes through one buffered
// output stream.  Each benchmark reports the process's peak resident size.
#include "db/xml/database/xml_files.hpp"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"

namespace {

namespace dbx = db::xml::database;
namespace xml_files = db::xml::database::xml_files;
namespace ns = utils::arithmetic::number_sets;
using be::be_messages::be_message_subkind;
using db::xml::database::file_kinds::named;
using utils::spellings::intern;

// 2,000 files with 50 messages each give the 100,000 messages; BM_ReadDatabase checks its result
// against this product.
constexpr int file_count = 2'000;
constexpr int messages_per_file = 50;
constexpr db::inspection_id_type inspections = 10;

const std::string& directory() {
    // Created once per process. mkdtemp replaces the X characters in place, so it needs the
    // writable buffer of a non-const string, and that buffer then holds the real name. main
    // removes the directory.
    static const std::string d = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "db_files_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return d;
}

// These names must match the paths in write_database and read_database, since the size report, the
// plain write and the SAX parse find the files through this list.
const std::vector<std::string>& names() {
    static const std::vector<std::string> n = {"Source_Files.xml", "Source_History.xml",
                                               "Message_Locators.xml", "Error_Messages.xml",
                                               "Message_History.xml"};
    return n;
}
std::string path(const std::string& name) { return directory() + "/" + name; }

// Has to follow each dbx::reset, as in fill and read_database, so that the tables know inspections
// up to 10, the upper end of every range made by span.
void open_window() {
    dbx::the_tables().current_id_record = {1, inspections, false};
    dbx::allocate_inspections(1, inspections);
}

// The texts and numbers one after another (appending, which keeps the
// compiler's overlap warning of string concatenation quiet).
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string s;
    ((s +=
      [](const auto& p) {
          // p is a reference, so its type must be decayed before the test, or no number would
          // count as arithmetic. A char is arithmetic too and would come out as its code: 'a'
          // gives "97".
          if constexpr (std::is_arithmetic_v<std::decay_t<decltype(p)>>)
              return std::to_string(p);
          else
              return std::string(p);
      }(parts)),
     ...);
    return s;
}

db::int_set span(int i) {
    // Runs like 1..10, 3..10, 1..4 and 6..10.
    const db::inspection_id_type first = 1 + i % 5;
    db::int_set s =
        ns::int_closed_range_set(db::id_to_big_int(first), db::id_to_big_int(inspections));
    // The first inspection is at most 5, so 5 is present in each range before this. With i = 0 the
    // run 1..10 splits into 1..4 and 6..10; with i = 9 the run 5..10 only shrinks to 6..10.
    if (i % 3 == 0) s = ns::int_remove(s, db::id_to_big_int(5));
    return s;
}

// The database in the tables.
void fill() {
    // Starts from empty settings and tables, then gives each file one version and 50 messages,
    // each message with one occurrence. Ids are assigned here by hand from 0 instead of being
    // drawn from the tables' counters.
    st::inspection_configuration::reset();
    dbx::reset();
    open_window();
    dbx::tables& t = dbx::the_tables();
    for (int f = 0; f < file_count; ++f) {
        db::source_file_record sf;
        sf.file_id = f;
        sf.file_name = intern(cat("src/pkg", f % 40, "/file", f, ".adb"));
        // include returns the stored record, and the range is set through that pointer; sf itself
        // is only the record handed in. The versions, messages and occurrences below are completed
        // the same way.
        dbx::source_files_tables::include(t.source_files, sf)->inspection_range = span(f);
        db::source_history_record v;
        v.history_id = f;
        v.source_id = f;
        v.file_timestamp = intern("2026-01-01 09:00:00");
        db::source_history_record* sv = dbx::source_history_tables::include(t.source_history, v);
        sv->inspection_range = span(f);
        sv->revision_number = intern("1.1");
        // One locator serves all 50 messages of the file; file 10 gets Pkg10 and Proc1. Unlike the
        // other ids, this one is given by the table.
        const db::message_locator_id_type loc =
            dbx::message_locator_id(intern(cat("Pkg", f)), intern(cat("Proc", f % 9)));
        for (int m = 0; m < messages_per_file; ++m) {
            // Unique over all files, from 0 to 99,999: file 3 with m = 7 gives 157. It serves as
            // message id and as occurrence id.
            const int i = f * messages_per_file + m;
            db::message_record r;
            r.message_id = i;
            r.message_key.locator_id = loc;
            // Walks through the 18 positions 12 to 29 and starts over, so m = 20 gives 14.
            r.message_key.message_kind = be::be_messages::subkind_from_pos(12 + m % 18);
            // For m = 8 this is x1 >= 0 in "Proc8". The double quotes are characters that XML must
            // escape inside a double-quoted attribute value.
            const std::string text = cat("x", m % 7, " >= 0 in \"Proc", m, "\"");
            r.message = intern(text);
            // Even messages use their full text as key, so both fields share one spelling. Odd
            // ones get a shorter key, so m = 15 has x1 >= 0 as key and a longer message.
            r.message_key.key = m % 2 == 0 ? r.message : intern(cat("x", m % 7, " >= 0"));
            r.message_key_seq = m;
            r.source_id = f;
            db::message_record* stored = dbx::messages_tables::include(t.error_messages, r);
            stored->inspection_range = span(i);
            db::message_history_record h;
            h.message_history_id = i;
            h.message_id = i;
            h.history_id = f;
            db::message_history_record* sh =
                dbx::message_history_tables::include(t.message_history, h);
            sh->srcpos = utils::messages::source_position(10 + m, 1 + m % 40);
            sh->index = m;
            sh->inspection_range = span(i);
            // The index from messages to their occurrences is filled by hand as well. As both ids
            // are i, each set holds just its own number.
            auto* set = dbx::msg_id_to_msg_history_mappings::lookup_or_insert_ptr(
                t.msg_id_to_msg_history_mapping, i);
            dbx::message_history_sets::include(*set, i);
        }
    }
}

void write_database() {
    xml_files::write(named(db::source_files_file_name), path("Source_Files.xml"));
    xml_files::write(named(db::source_history_file_name), path("Source_History.xml"));
    xml_files::write(named(db::message_locators_file_name), path("Message_Locators.xml"));
    xml_files::write(named(db::error_messages_file_name), path("Error_Messages.xml"));
    xml_files::write(named(db::message_history_file_name), path("Message_History.xml"));
}

void read_database() {
    // Clearing the tables is part of every timed pass. Without it a second pass would read into
    // tables that are already full.
    dbx::reset();
    open_window();
    xml_files::read(named(db::source_files_file_name), path("Source_Files.xml"),
                    db::no_inspection_id);
    xml_files::read(named(db::source_history_file_name), path("Source_History.xml"),
                    db::no_inspection_id);
    xml_files::read(named(db::message_locators_file_name), path("Message_Locators.xml"));
    xml_files::read(named(db::error_messages_file_name), path("Error_Messages.xml"),
                    db::no_inspection_id);
    xml_files::read(named(db::message_history_file_name), path("Message_History.xml"),
                    db::no_inspection_id);
}

// Each benchmark calls this before its loop, so any of them can be run alone by a filter. The work
// is done once; a write after BM_ReadDatabase therefore writes the tables as they were read back.
void prepare() {
    static const bool done = [] {
        fill();
        write_database();
        return true;
    }();
    (void)done;
}

void report_peak(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so this is in megabytes. It is the highest value since
    // the process started and never falls, so a benchmark reports at least the peak of those run
    // before it.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::uintmax_t bytes = 0;
    for (const std::string& n : names()) bytes += std::filesystem::file_size(path(n));
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_WriteDatabase(benchmark::State& state) {
    prepare();
    for (auto _ : state) write_database();
    report_peak(state);
}

void BM_PlainWrite(benchmark::State& state) {
    prepare();
    // The contents are loaded before the loop so that only writing is timed. The copies get a
    // plain_ prefix, which leaves the database files intact for the other benchmarks.
    std::vector<std::string> contents;
    for (const std::string& n : names()) {
        std::ifstream in(path(n), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        contents.push_back(s.str());
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < names().size(); ++i) {
            utils::output::streams::files::stream out(path(cat("plain_", names()[i])));
            out.put_chars(contents[i]);
            utils::output::streams::files::close(out);
        }
    }
    report_peak(state);
}

void BM_ReadDatabase(benchmark::State& state) {
    prepare();
    for (auto _ : state) read_database();
    // Checks the tables left by the last pass, so that a reader that drops messages fails instead
    // of looking fast.
    if (dbx::messages_tables::count(dbx::the_tables().error_messages) !=
        file_count * messages_per_file)
        state.SkipWithError("messages lost");
    report_peak(state);
}

// The parameters follow libxml2's SAX2 start-element callback. With an empty body, the time
// measured is the parser's own work of splitting names and attributes.
void on_start(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
              const xmlChar**) {}

void BM_BareSaxParse(benchmark::State& state) {
    prepare();
    xmlSAXHandler sax{};
    // libxml2 calls startElementNs only if the handler carries this marker. The callbacks left
    // null by the zero initialization are skipped.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = on_start;
    for (auto _ : state)
        for (const std::string& n : names())
            if (xmlSAXUserParseFile(&sax, nullptr, path(n).c_str()) != 0)
                state.SkipWithError("parse failed");
    report_peak(state);
}

}  // namespace

BENCHMARK(BM_WriteDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareSaxParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

// Written out instead of BENCHMARK_MAIN so that the directory can be removed after the last
// benchmark. If none ran, directory() creates it here and it is removed at once.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(directory());
    return 0;
}
