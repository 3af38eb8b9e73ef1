#include "st/html_listings/overview_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/page_names.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"

namespace {

namespace fs = std::filesystem;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace config = st::inspection_configuration;
using be::be_messages::be_message_subkind;
using severity = be::be_messages::message_severity_level;
using mt::dropped_enum;
using mt::lineage_enum;
using test_support::scratch_directory;
using utils::spellings::intern;

// One file of the tables: its counts are those of one message kind, HIGH,
// MEDIUM and LOW per lineage.
struct file_spec {
    std::string name;
    std::string package;  // empty: none
    dropped_enum state;
    std::vector<std::int32_t> range;  // the inspections the source file is in
    be_message_subkind kind;
    int unchanged[3];
    int added[3];
    int dropped[3];
    int checks;
    bool source_missing;
};

db::int_set range_of(const std::vector<std::int32_t>& ids) {
    db::int_set r = utils::arithmetic::int_sets::empty_set;
    for (std::int32_t id : ids) r = utils::arithmetic::number_sets::int_insert(r, id);
    return r;
}

using K = be_message_subkind;
constexpr dropped_enum current = dropped_enum::IN_CURRENT;

// Inspection 2 against inspection 1: an unchanged file and a quiet one in
// core/, util.adb moved from old/ to new/ (a rename), gone.adb dropped,
// fresh.adb new and without its source; alpha.adb and Beta.adb with equal
// counts.
const std::vector<file_spec> small_inspection = {
    {"src/old/gone.adb", "", dropped_enum::IS_DROPPED, {1}, K::DEAD_STORE_WARNING, {}, {}, {0, 2, 0}, 12, false},
    {"src/old/util.adb", "lib", dropped_enum::HAS_BEEN_RENAMED, {1}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {0, 0, 1}, 7, false},
    {"src/core/engine.adb", "core", current, {1, 2}, K::DIVIDE_BY_ZERO_CHECK, {2, 0, 0}, {0, 1, 0}, {}, 1234, false},
    {"src/core/quiet.adb", "core", current, {1, 2}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {}, 10, false},
    {"src/new/util.adb", "lib", current, {2}, K::DIVIDE_BY_ZERO_CHECK, {0, 0, 1}, {}, {0, 0, 1}, 9, false},
    {"src/new/fresh.adb", "lib", current, {2}, K::NUMERIC_OVERFLOW_CHECK, {}, {1, 0, 0}, {}, 5, true},
    {"src/core/Beta.adb", "core", current, {1, 2}, K::NON_ANALYZED_CALL_WARNING, {0, 0, 1}, {}, {}, 0, false},
    {"src/core/alpha.adb", "core", current, {1, 2}, K::NON_ANALYZED_CALL_WARNING, {0, 0, 1}, {}, {}, 0, false},
};

class OverviewPages : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset();
        dbx::reset();
        st::languages::reset();
        dbx::the_tables().current_id_record = {1, 2, false};
        dbx::allocate_inspections(1, 3);
        mt::initialize();
        db::inspection_database_handle = &handle_;
        config().library_file_name = intern("/nowhere/lib.lib");
        st::output_paths::set_message_directory(out_.path().string());
        config().auditra_env_var_spelling = intern(std::string(TRINDLE_BIN_DIR) + "/data");
        config().diffable_output = true;
        fs::create_directory(out_.path() / "html");
        st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
        // Every optional part off; a test switches on what it shows.
        config().race_conditions = false;
        config().gen_error_history = false;
        config().generate_class_list = false;
        config().gen_message_status = false;
        config().annotation_report = false;
    }
    void TearDown() override {
        db::inspection_database_handle = nullptr;
        dbx::reset();
        st::languages::reset();
        config::reset();
    }
    static config::config_record& config() { return config::inspection(); }

    static void with_database() { config().database_path = intern("/nowhere/db"); }
    static void partitioned(int count, int last_good) {
        config().partition_count = count;
        config().partition_number = last_good;
    }

    // The tables of the files, the dropped ones entered in the dropped-file
    // mapping, frozen and sorted.
    mt::overview_lists build(const std::vector<file_spec>& files) {
        mt::var_file_info_seq all_files;
        mt::var_dir_seq all_dirs;
        mt::dir_to_dir_info_mapping dirs;
        dropped_ = mt::new_empty_dropped_file_mapping();
        for (const file_spec& spec : files) {
            db::source_history_record rec;
            rec.source_id = dbx::get_source_file_id(intern(spec.name));
            rec.package_name = spec.package.empty() ? utils::spellings::no_spelling : intern(spec.package);
            rec.number_of_checks = spec.checks;
            dbx::source_file(rec.source_id).inspection_range = range_of(spec.range);
            mt::dir_ptr dir = mt::get_dir_info(dbx::source_file_name(rec), all_dirs, dirs);
            mt::file_info_ptr f = mt::create_new_file_info(rec, dir, all_files, spec.state);
            if (spec.state != current)
                mt::update_dropped_file_mapping(dropped_, rec, f, mt::module_seqs::empty(), nullptr,
                                                mt::line_with_messages_seqs::empty());
            if (spec.source_missing) mt::set_file_availability(f, mt::availability_enum::NOT_AVAILABLE);
            const severity levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};
            for (int i = 0; i < 3; ++i) {
                const std::pair<lineage_enum, int> parts[] = {{lineage_enum::UNCHANGED, spec.unchanged[i]},
                                                              {lineage_enum::ADDED, spec.added[i]},
                                                              {lineage_enum::DROPPED, spec.dropped[i]}};
                for (const auto& [l, n] : parts) {
                    f->error_counts[l][levels[i]] += n;
                    dir->error_counts[l][levels[i]] += n;
                    f->file_error_summary[l][spec.kind][levels[i]] += n;
                }
            }
        }
        return mt::finish_overview_preparation(all_files, all_dirs);
    }

    void write(const std::vector<file_spec>& files, const std::vector<bool>& partition_success = {}) {
        const mt::overview_lists lists = build(files);
        st::html_listings::gen_html_overview_listings(utils::spellings::no_spelling, 2, 1, partition_success,
                                                      lists.all_dirs, lists.all_files, dropped_);
    }

    std::string html(const std::string& name) const { return out_.file("html/" + name); }
    std::string page(const std::string& name) const { return scratch_directory::read_file(html(name)); }
    // Checks analyzed, passed and the percentage passed.
    std::vector<std::string> title_bar_totals() const {
        const test_support::html_document doc(page("titlebar.html"));
        std::vector<std::string> cells = doc.texts("td");
        return {cells.end() - 4, cells.end() - 1};
    }
    void expect_golden(const std::string& case_name, const std::string& name) const {
        const std::string text = page(name);
        test_support::expect_matches_golden("st/html_listings/overview/" + case_name + "/" + name, text);
        test_support::expect_names_listed(text);
    }

    scratch_directory out_{"overview_pages"};
    db::xml::xml_db_handle handle_;
    mt::dropped_file_mapping* dropped_ = nullptr;
};

// A partitioned inspection with a history database and every button: the
// "-/+" column marks the dropped and the new file; the renamed file is in
// neither the hot spots, the source list nor the tabs.
TEST_F(OverviewPages, PartitionedWithHistory) {
    with_database();
    partitioned(2, 2);
    config().race_conditions = true;
    config().gen_error_history = true;
    config().generate_class_list = true;
    config().gen_message_status = true;
    config().annotation_report = true;
    write(small_inspection, {true, true});
    for (const char* name : {"index.html", "titlebar.html", "dirlist.html", "sourcelist.html", "overview.html",
                             "overview_tabs.html", "partitions_for_files.html"})
        expect_golden("partitioned_with_history", name);
}

// One partition without a history database or message status pages: no
// onLoad handler on the frameset, no optional button, plain names in the
// tab strip.
TEST_F(OverviewPages, SinglePartitionWithoutHistory) {
    write({
        {"src/core/engine.adb", "core", current, {2}, K::DIVIDE_BY_ZERO_CHECK, {}, {2, 1, 0}, {}, 30, false},
        {"src/core/quiet.adb", "core", current, {2}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {}, 10, false},
        {"src/top.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {0, 0, 3}, {}, 0, true},
    });
    for (const char* name : {"index.html", "titlebar.html", "overview.html", "overview_tabs.html"})
        expect_golden("single_without_history", name);
    EXPECT_FALSE(fs::exists(html("partitions_for_files.html")));
}

// Without any message the overview says so and has no table; the title
// bar still shows the check totals.
TEST_F(OverviewPages, NoMessages) {
    with_database();
    write({
        {"src/core/quiet.adb", "core", current, {1, 2}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {}, 1000, false},
        {"src/old/gone.adb", "", dropped_enum::IS_DROPPED, {1}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {}, 0, false},
    });
    expect_golden("no_messages", "overview.html");
    EXPECT_EQ(title_bar_totals(), (std::vector<std::string>{"1,000", "1,000", "    100.00%"}));
}

TEST_F(OverviewPages, NoChecksAnalyzedIsAllPassed) {
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}});
    EXPECT_EQ(title_bar_totals(), (std::vector<std::string>{"0", "0", "100.00%"}));
}

TEST_F(OverviewPages, NothingWithoutFiles) {
    write({});
    EXPECT_TRUE(test_support::files_under(out_.path() / "html").empty());
}

// Each optional button of the title bar appears for its own setting alone,
// between the navigation buttons and Help.
struct button_case {
    const char* name;
    void (*set)();
    const char* value;  // null: no optional button
};

class TitleBarButtons : public OverviewPages, public ::testing::WithParamInterface<button_case> {};

TEST_P(TitleBarButtons, AppearsForItsSetting) {
    GetParam().set();
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}});
    std::vector<std::string> expected = {"<<", ">>"};
    if (GetParam().value != nullptr) expected.push_back(GetParam().value);
    expected.push_back("Help");
    const test_support::html_document doc(page("titlebar.html"));
    EXPECT_EQ(doc.attributes("input", "value"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Each, TitleBarButtons,
    ::testing::Values(button_case{"RaceConditions", [] { config::inspection().race_conditions = true; }, "Race Conditions"},
                      button_case{"History",
                                  [] {
                                      config::inspection().gen_error_history = true;
                                      config::inspection().database_path = intern("/nowhere/db");
                                  },
                                  "History"},
                      // The history needs a history database.
                      button_case{"HistoryWithoutDatabase", [] { config::inspection().gen_error_history = true; }, nullptr},
                      button_case{"ModuleList", [] { config::inspection().generate_class_list = true; }, "Module List"},
                      button_case{"Messages", [] { config::inspection().gen_message_status = true; }, "Messages"},
                      button_case{"Annotations", [] { config::inspection().annotation_report = true; }, "Annotations"},
                      button_case{"None", [] {}, nullptr}),
    [](const ::testing::TestParamInfo<button_case>& info) { return std::string(info.param.name); });

// Four partitions of which 2 and 4 failed, 3 the last good one: the row of
// all partitions, links for 1 and 3, partition 2 skipped, nothing for 4.
TEST_F(OverviewPages, PartitionListSkipsFailedPartitions) {
    partitioned(4, 3);
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}}, {true, false, true, false});
    const std::string list = page("partitions_for_files.html");
    const test_support::html_document doc(list);
    EXPECT_EQ(doc.texts("td"),
              (std::vector<std::string>{"All Partitions", "Partition 1", "Partition 2 (skipped)", "Partition 3"}));
    EXPECT_EQ(doc.attributes("a", "href"),
              (std::vector<std::string>{"dirlist.html", "Part1_dirlist.html", "Part3_dirlist.html"}));
    EXPECT_EQ(doc.attributes("a", "onclick").back(), "part_srclist_click('Part3_sourcelist.html', 'E3')");
    test_support::expect_names_listed(list);
}

// The last good partition is linked even when its flag says otherwise.
TEST_F(OverviewPages, LastGoodPartitionIsAlwaysLinked) {
    partitioned(2, 2);
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}}, {false});
    const test_support::html_document doc(page("partitions_for_files.html"));
    EXPECT_EQ(doc.texts("td"), (std::vector<std::string>{"All Partitions", "Partition 1 (skipped)", "Partition 2"}));
}

// A name that holds HTML and script meta characters stays text in the
// pages, a plain value in their attributes and a string in their scripts.
TEST_F(OverviewPages, OddNamesStayTextAttributesAndStrings) {
    config().gen_message_status = true;
    const std::string nick = "a<b>&'q\".adb";
    write({{"src/" + nick, "p'q", current, {2}, K::DEAD_STORE_WARNING, {}, {1, 0, 0}, {}, 0, false}});
    const std::string rel = "p'q/" + nick;

    const test_support::html_document overview(page("overview.html"));
    ASSERT_TRUE(overview.parsed());
    EXPECT_EQ(overview.attributes("a", "href"), (std::vector<std::string>{rel + "-sum.html"}));
    EXPECT_EQ(overview.attributes("a", "onclick"),
              (std::vector<std::string>{"top.set_index_tabs_anchor('p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-sum.html')"}));

    const test_support::html_document tabs(page("overview_tabs.html"));
    ASSERT_TRUE(tabs.parsed());
    const std::vector<std::string> anchors = tabs.attributes("a", "name");
    EXPECT_EQ(anchors, (std::vector<std::string>{"overview.html", rel + "-overview", rel + "-sum.html",
                                                 rel + "-frameset.html"}));
    const std::vector<std::string> clicks = tabs.attributes("a", "onclick");
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.front(), "top.click_on_index_tab(window,'p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-sum.html')");
    EXPECT_EQ(tabs.attributes("img", "onclick").front(),
              "top.msg_status_popup_or_give_focus('p\\x27q', 'a\\x3Cb\\x3E&\\x27q\\x22.adb-status.html', true, '#', "
              "'message_status_000', 'not_set', 'not_set')");
    const std::vector<std::string> cells = tabs.texts("td");
    EXPECT_NE(std::find(cells.begin(), cells.end(), nick), cells.end());
}

// ------------------------------------------------------------ installation files

class InstallationCopies : public OverviewPages {
protected:
    // A copy of the build tree's installation without the given files.
    void installation_without(const std::vector<std::string>& missing) {
        fs::copy(std::string(TRINDLE_BIN_DIR) + "/data", install_.path(), fs::copy_options::recursive);
        for (const std::string& m : missing) fs::remove_all(install_.path() / m);
        config().auditra_env_var_spelling = intern(install_.path().string());
    }
    std::string installed(const std::string& name) const { return scratch_directory::read_file(install_.file(name)); }
    void write_one() { write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}}); }

    scratch_directory install_{"installation"};
};

TEST_F(InstallationCopies, EveryFileIsCopied) {
    config().gen_message_status = true;
    installation_without({});
    write_one();
    const std::pair<const char*, const char*> copies[] = {
        {"doc/UserGuide.html", "UserGuide.html"}, {"javascript/index.js", "index.js"},
        {"javascript/style.css", "style.css"},    {"doc/seal.gif", "seal.gif"},
        {"doc/editicon.gif", "editicon.gif"},
    };
    for (const auto& [from, to] : copies) EXPECT_EQ(page(to), installed(from)) << to;
}

TEST_F(InstallationCopies, EditIconOnlyWithMessageStatusPages) {
    installation_without({});
    write_one();
    EXPECT_FALSE(fs::exists(html("editicon.gif")));
    EXPECT_TRUE(fs::exists(html("seal.gif")));
}

// The console help page and every regular file of its folder, whatever
// its name; a folder below it is left out.
TEST_F(InstallationCopies, ConsoleHelpTakesEveryRegularFile) {
    installation_without({});
    fs::create_directories(install_.path() / "doc/AuditraConsoleHelp_files/inner");
    install_.write_file("doc/AuditraConsoleHelp.html", "<HTML>help</HTML>\n");
    install_.write_file("doc/AuditraConsoleHelp_files/image001.gif", "GIF");
    install_.write_file("doc/AuditraConsoleHelp_files/filelist", "list");
    install_.write_file("doc/AuditraConsoleHelp_files/inner/deep.css", "css");
    write_one();
    EXPECT_EQ(page("AuditraConsoleHelp.html"), "<HTML>help</HTML>\n");
    EXPECT_EQ(test_support::files_under(out_.path() / "html" / "AuditraConsoleHelp_files"),
              (std::vector<std::string>{"filelist", "image001.gif"}));
}

TEST_F(InstallationCopies, MissingConsoleHelpIsSkipped) {
    installation_without({});
    write_one();
    EXPECT_FALSE(fs::exists(html("AuditraConsoleHelp.html")));
    EXPECT_FALSE(fs::exists(html("AuditraConsoleHelp_files")));
    EXPECT_TRUE(fs::exists(html("index.html")));
}

TEST_F(InstallationCopies, MissingUserGuideLeavesItsErrorLine) {
    installation_without({"doc/UserGuide.html"});
    write_one();
    EXPECT_EQ(page("UserGuide.html"),
              "Error : UserGuide.html was missing from installation directory when the Auditra was run.\n");
    EXPECT_TRUE(fs::exists(html("index.html")));
}

// Any other missing file ends the call before the tab strip and the
// frameset are written.
class MissingRequiredFile : public InstallationCopies, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingRequiredFile, LeavesNoFrameset) {
    installation_without({GetParam()});
    EXPECT_THROW(write_one(), utils::file_not_found);
    EXPECT_TRUE(fs::exists(html("overview.html")));
    EXPECT_FALSE(fs::exists(html("overview_tabs.html")));
    EXPECT_FALSE(fs::exists(html("index.html")));
}

INSTANTIATE_TEST_SUITE_P(Each, MissingRequiredFile,
                         ::testing::Values("javascript/index.js", "javascript/style.css", "doc/seal.gif"));

TEST_F(InstallationCopies, MissingEditIconFailsWithMessageStatusPages) {
    config().gen_message_status = true;
    installation_without({"doc/editicon.gif"});
    EXPECT_THROW(write_one(), utils::file_not_found);
    EXPECT_FALSE(fs::exists(html("index.html")));
}

}  // namespace
