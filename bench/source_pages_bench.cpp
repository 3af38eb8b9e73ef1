// Per-source HTML pages (listing, messages and summary pages) of a
// generated inspection of 2,000 source files, 400,000 source lines and
// 100,000 messages, beside copying the same sources file by file (the I/O
// floor) and writing their text listings.  The sources and message files
// are generated at start into /tmp; the stored messages and the per-file
// tables of the pages are built once from the same lines; each iteration
// writes every page again.  The counter "out_per_src" is the bytes the
// pages write per source byte.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/db_handle.hpp"
#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/html_listings/source_pages.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/lister_utils.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"
#include "st/source_listings.hpp"
#include "support/message_directory.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

// A prefix followed by a number, built by appending (a concatenation with a
// literal on the left draws a false overlap warning from g++ 12 at -O3).
std::string numbered(std::string text, int n) {
    text += std::to_string(n);
    return text;
}

namespace fs = std::filesystem;
namespace mio = be::be_messages::message_input_output;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using utils::spellings::intern;

// Together these give 400,000 source lines and 100,000 messages. build_tables relies on
// lines_per_file being a multiple of 20: with 200 it makes 10 procedures, and the last message
// line, 196, falls in the last of them.
constexpr int files = 2000;
constexpr int lines_per_file = 200;
constexpr int messages_per_file = 50;

// The tables of one file's pages.
struct file_pages {
    std::string path;
    std::string page_dir;
    db::source_history_record* version = nullptr;
    mt::file_info info;
    mt::module_rec module;
    // Deques, not vectors: pointers to these elements are kept in the sequences of the tables, and
    // emplace_back on a deque leaves earlier elements where they are.
    std::deque<mt::proc_rec> procs;
    std::deque<mt::line_with_messages_rec> lines;
    // Points at version, info and module of this same object, so a file_pages must stay at its
    // address once its tables are filled.
    st::html_listings::source_file_tables tables;
    st::languages::source_language language = st::languages::source_language::ADA_LANGUAGE;
};

struct data_set {
    fs::path root;
    std::vector<std::string> sources;
    std::deque<file_pages> pages;
    mio::inspection_info_record record;
    // Total size of the generated sources. All three benchmarks use it as their byte count per
    // iteration, so their rates can be compared directly.
    std::uint64_t source_bytes = 0;
    utils::storage_management::subpools::subpool region{"Bench_Source_Pages_Pool"};
    utils::messages::message_pool* scratch = nullptr;
    db::xml::xml_db_handle handle;

    data_set() {
        char pattern[] = "/tmp/bench_source_pages_XXXXXX";
        // mkdtemp replaces the X's in place, so pattern has to be a writable array and not a
        // pointer to a literal. It returns null when no directory could be made, and nothing below
        // can run without one.
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        utils::startup::initialize_pools();
        mt::initialize();
        test_support::inspection_description d;
        d.directory = root / "msgs";
        d.source_root = root / "src";
        d.source_prefix = d.source_root.string();
        d.files = files;
        d.lines_per_file = lines_per_file;
        d.messages_per_file = messages_per_file;
        fs::create_directories(d.directory);
        const test_support::written_inspection w = test_support::write_message_directory(d);
        sources = w.source_file_names;
        for (const std::string& s : sources) source_bytes += fs::file_size(s);
        // in_region lives until the constructor returns, so the scratch pool, the reading of the
        // messages and build_tables at the end all run within its scope.
        utils::storage_management::varying_pools::within_pool in_region(region);
        scratch = new utils::messages::message_pool(intern("Scratch"));
        // Only the first message file is read back; at(0) throws if none was written. The record
        // is what BM_TextListings lists from, while the HTML pages use the tables made in
        // build_tables.
        record = mio::read_all_messages(w.message_files.at(0).string(), scratch);
        auto& config = st::inspection_configuration::inspection();
        st::output_paths::set_message_directory((root / "out").string());
        config.diffable_output = true;
        config.library_file_name = intern((root / "lib.lib").string());
        // The global points at a member of this object, so the data_set has to outlive every use
        // of the handle, including the_handle() in BM_SourcePages.
        db::inspection_database_handle = &handle;
        dbx::the_tables().current_id_record = {1, 1, false};
        dbx::allocate_inspections(1, 2);
        // Inspection 1 is the one that build_tables files its messages under and that the run
        // context of BM_SourcePages asks for.
        dbx::inspection(1).inspection_id = 1;
        build_tables();
    }
    ~data_set() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // One method per 20 lines; messages spread over the lines, every kind
    // of warning and check in turn.
    void build_tables() {
        int file_no = 0;
        for (const std::string& src : sources) {
            // The reference f and the pointers taken from it stay good while later files are
            // added, because pages is a deque.
            file_pages& f = pages.emplace_back();
            f.path = src;
            f.language = src.ends_with(".java") ? st::languages::source_language::JAVA_LANGUAGE
                                                : st::languages::source_language::ADA_LANGUAGE;
            const db::spelling file = intern(src);
            // Files are dealt round 20 groups, p0 to p19, 100 files to each; file 45 goes to p5.
            // The page directory below uses the same number, so both agree.
            dbx::add_file(file, intern(numbered("p", file_no % 20)), intern("ADA_LANGUAGE"), file);
            f.page_dir = (root / "out" / "html" / numbered("p", file_no % 20)).string();
            // The lookups go in steps and need add_file to have run: the library-relative path
            // gives the source file id, that id with the image of the file's timestamp gives the
            // history id, and the history id gives the version record.
            const db::source_file_id_type id =
                dbx::get_source_file_id(db::path_relative_to_library(file));
            f.version = &dbx::source_version(dbx::get_history_file_id(
                id, utils::files::image(utils::files::get_timestamp(src))));
            f.info.file_rec = *f.version;
            f.module.module_name = intern("M");
            std::vector<mt::proc_rec*> procs;
            for (int p = 0; p < lines_per_file / 20; ++p) {
                mt::proc_rec& r = f.procs.emplace_back();
                r.proc_name = intern(numbered("Proc_", p));
                r.module_name = f.module.module_name;
                r.srcpos = utils::messages::source_position(1 + 20 * p, 1);
                procs.push_back(&r);
            }
            f.module.list_of_procs = mt::proc_seqs::to_seq(std::span<mt::proc_rec* const>(procs));
            for (int m = 0; m < messages_per_file; ++m) {
                const int line = 2 + m * (lines_per_file - 2) / messages_per_file;
                // Subkinds 10 to 29 in turn; of the 50 messages in a file the first ten kinds get
                // three each and the other ten get two.
                const S kind = S(10 + m % 20);
                mt::proc_rec& proc = f.procs[static_cast<std::size_t>((line - 1) / 20)];
                db::message_key_record key;
                key.locator_id = dbx::message_locator_id(f.module.module_name, proc.proc_name);
                key.message_kind = kind;
                key.key = intern(numbered("k", m));
                const auto r =
                    dbx::add_one_message(intern(numbered("X", m) + " in 1 .. 4294967295"),
                                         utils::spellings::no_spelling, id, key, 1);
                db::message_table_enum table;
                // table_of sets table from the kind; it has no value before this call, and the
                // history entry below must go to the table chosen here.
                dbx::table_of(kind, table);
                dbx::add_one_message_history(table, r.message_id,
                                             utils::messages::source_position(line, 1), m + 1,
                                             f.version->history_id);
                mt::line_with_messages_rec& l = f.lines.emplace_back();
                l.line = static_cast<utils::natural>(line);
                db::message_record* stored = &dbx::stored_message(r.message_id);
                l.messages =
                    db::message_seqs::to_seq(std::span<db::message_record* const>(&stored, 1));
                // Informational messages still get their line entry above, but are left out of all
                // the counts below.
                const L level = be::be_messages::is_informational(kind) ? L::INFORMATIONAL : L::LOW;
                if (level == L::LOW) {
                    proc.error_counts[mt::lineage_enum::ADDED][level] += 1;
                    proc.proc_error_summary[mt::lineage_enum::ADDED][kind][level] += 1;
                    // Zero means no line recorded yet. Lines rise with m, so the value kept is the
                    // first line of that kind in the procedure.
                    if (proc.proc_error_line[static_cast<int>(kind)] == 0)
                        proc.proc_error_line[static_cast<int>(kind)] =
                            static_cast<utils::natural>(line);
                    // Raised in step with the procedure's counts, so the file totals equal the sum
                    // over its procedures.
                    f.info.error_counts[mt::lineage_enum::ADDED][level] += 1;
                    f.info.file_error_summary[mt::lineage_enum::ADDED][kind][level] += 1;
                }
            }
            std::vector<mt::line_with_messages_rec*> ls;
            for (auto& l : f.lines) ls.push_back(&l);
            mt::module_rec* mod = &f.module;
            f.tables.file_rec = f.version;
            f.tables.line_seq = mt::line_with_messages_seqs::to_seq(
                std::span<mt::line_with_messages_rec* const>(ls));
            f.tables.modules_in_file =
                mt::module_seqs::to_seq(std::span<mt::module_rec* const>(&mod, 1));
            f.tables.current_file_info = &f.info;
            ++file_no;
        }
    }
};

// Built on the first call and shared by all the benchmarks. Each one calls it before its timing
// loop, so generating the sources and tables is never timed.
data_set& data() {
    static data_set* d = new data_set();
    return *d;
}

// Adds up regular files at any depth, since the pages lie in subdirectories p0 to p19; directory
// entries themselves are not counted.
std::uint64_t bytes_under(const fs::path& dir) {
    std::uint64_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

void BM_SourcePages(benchmark::State& state) {
    data_set& d = data();
    // Inspection 1, compared with none.
    const st::run_context run(db::the_handle(), 1, db::no_inspection_id,
                              &st::output_paths::current(), st::run_settings::of_configuration());
    for (auto _ : state) {
        for (file_pages& f : d.pages) {
            // Made anew for each file, because the sources may mix Java and Ada and the pages of
            // each are to be written under its own language.
            st::languages::language_scope language(f.language);
            st::html_listings::gen_html_listing(run, f.page_dir, f.tables);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.source_bytes));
    state.counters["files"] = static_cast<double>(d.pages.size());
    // Measured once after the loop, outside the timing. Every iteration writes to the same page
    // directories, so the size on disk is not divided by the number of iterations.
    state.counters["out_per_src"] = static_cast<double>(bytes_under(d.root / "out" / "html")) /
                                    static_cast<double>(d.source_bytes);
}
BENCHMARK(BM_SourcePages)->Unit(benchmark::kMillisecond);

void BM_TextListings(benchmark::State& state) {
    data_set& d = data();
    // One run's listings: their paths are chosen in the first iteration.
    st::page_paths::listing_paths listings;
    for (auto _ : state) st::source_listings::lister_all_files(*d.record.all_messages, listings);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.source_bytes));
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
            // Drops the last character of the text read_source_file returns before it is written.
            // pop_back needs a non-empty string.
            text.pop_back();
            // Only the file name is kept, so all copies land in one flat directory and sources of
            // the same name would share one copy. Being beside out/html, the copies do not enter
            // the out_per_src figure.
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
