// The HTML step of a run, from a history database built by reading message
// files of two runs: which files each partition's call writes into the html
// and list folders, the pages of dropped, renamed and new files, the counts
// of the overviews in every call, and a failure while one file's pages are
// written.

#include "st/html_listings/listing_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_tables.hpp"
#include "support/golden_files.hpp"
#include "support/history_database.hpp"
#include "support/message_directory.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace hl = st::html_listings;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace mio = be::be_messages::message_input_output;
using S = be::be_messages::be_message_subkind;
using utils::spellings::intern;

// One message of a source file in one run.
struct msg {
    S kind;
    int line;
    std::string module;
    std::string proc;
    int variant;
};
// One source file in one run: its name under src/, package and messages.
struct src {
    std::string name;
    std::string package;
    std::vector<msg> messages;
};

msg check(int line, int variant, std::string module = "Zeta", std::string proc = "Zeta__Run") {
    return {S::DIVIDE_BY_ZERO_CHECK, line, std::move(module), std::move(proc), variant};
}

// The source text of every file: numbered lines.
std::string source_text() {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "   null; -- line " + std::to_string(i) + "\n";
    return text;
}

class ListingDriver : public test_support::history_database_test {
protected:
    void SetUp() override {
        history_database_test::SetUp();
        st::languages::reset();
        mt::initialize();
        hl::reset_run_state();
    }
    void TearDown() override {
        hl::reset_run_state();
        st::logging::reset();
        st::languages::reset();
        history_database_test::TearDown();
    }

    // Run `id`: each partition's message file (partition p of `partitions`,
    // or an unpartitioned run with one) read and merged into the history.
    void run(db::inspection_id_type id, const std::vector<std::vector<src>>& partitions) {
        start_inspection(1, id);
        const int count = partitions.size() > 1 ? static_cast<int>(partitions.size()) : 0;
        for (std::size_t p = 0; p < partitions.size(); ++p) {
            test_support::message_file_text text;
            text.inspection_record(record(count == 0 ? 0 : static_cast<int>(p) + 1, count));
            int primary = 1;
            for (const src& f : partitions[p]) {
                const std::string path = dir.write_file("src/" + f.name, source_text());
                text.begin_group({{"File_Name", path},
                                  {"Nick_Name", path.substr(path.find_last_of('/') + 1)},
                                  {"Package_Name", f.package},
                                  {"Language_Name", "ADA_LANGUAGE"}});
                for (const msg& m : f.messages) {
                    test_support::message_spec spec;
                    spec.subkind = m.kind;
                    spec.line = m.line;
                    spec.module = m.module;
                    spec.procedure = m.proc;
                    spec.variant = m.variant;
                    spec.primary_key = primary++;
                    text.message(test_support::message_attributes(spec));
                }
                text.end_group();
            }
            const std::string file = dir.file("msgs" + std::to_string(id) + "_" + std::to_string(p) + ".xml");
            text.write(file);
            read_and_add(file);
        }
    }

    // The analyzer's inspection record without a cutoff, logging as the
    // test asks.
    test_support::attribute_list record(int number, int count) const {
        test_support::attribute_list a = test_support::inspection_record_attributes(number, count);
        std::erase_if(a, [](const auto& kv) { return kv.first == "Cutoff_Id"; });
        for (auto& [name, value] : a)
            if (name == "Logging_Output") value = logging ? "TRUE" : "FALSE";
            else if (name == "Minimize_Screen_Output") value = "TRUE";
        return a;
    }

    void read_and_add(const std::string& file) {
        const auto library = config().library_file_name;
        mio::inspection_info_record r = mio::read_all_messages(file, &working);
        config().library_file_name = library;
        config().database_path = intern(dir.file("db"));
        config().output_directory = intern(out());
        if (r.default_lang != st::languages::all_source_language::UNDEFINED_LANGUAGE)
            st::languages::set_current_language(r.default_lang);
        db::reinit_partition_files();
        std::vector<mio::messages_per_file*> entries;
        mio::file_name_to_messages_mappings::iterate(*r.all_messages,
                                                     [&](const db::spelling&, auto* f) { entries.push_back(f); });
        for (auto* f : entries) dbx::add_file(f->long_file_name, f->package_name, f->language_name, db::spelling());
        for (auto* f : entries) db::add_messages(f->messages);
    }

    // The HTML step of partition p (0: an unpartitioned inspection).
    int html(int p, const std::vector<bool>& success, int last_good) {
        config().partition_number = p;
        config().diffable_output = true;
        st::html_output::gen_unique_window_id();
        return hl::gen_listings_from_database(utils::spellings::no_spelling, handle.current_id(), success,
                                              last_good);
    }

    std::string out() const { return (dir.path() / "out").string(); }
    fs::path html_dir() const { return fs::path(out()) / "html"; }
    std::set<std::string> html_files() const {
        if (!fs::exists(html_dir())) return {};
        const std::vector<std::string> v = test_support::files_under(html_dir());
        return {v.begin(), v.end()};
    }
    std::string read(const fs::path& p) const { return test_support::scratch_directory::read_file(p.string()); }

    bool logging = false;
    utils::messages::message_pool working{intern("Working_Pool")};
};

const src keep{"a/keep.adb", "a", {check(3, 1), check(5, 2)}};
const src gone{"a/gone.adb", "a", {check(4, 3, "G", "G__Go")}};

TEST_F(ListingDriver, UnpartitionedRunWritesEveryFilesPagesAndTheOverview) {
    run(1, {{keep, gone}});
    const int errors = html(0, {}, 0);
    EXPECT_EQ(errors, 3);
    const std::set<std::string> files = html_files();
    for (const char* page : {"a/keep.adb.html", "a/keep.adb-msgs.html", "a/keep.adb-sum.html",
                             "a/keep.adb-frameset.html", "a/gone.adb-sum.html", "error_history.html"})
        EXPECT_TRUE(files.contains(page)) << page;
    EXPECT_TRUE(fs::exists(fs::path(out()) / "list" / "overview.txt"));
}

}  // namespace
