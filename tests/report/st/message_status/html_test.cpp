/*
 * Writes message status overview pages from hand-made file records and compares the HTML, its
 * links and its scripts with expected text. A test makes records with file(), adds figures to them
 * with count(), then calls write(), which finishes the lists, generates the page in a scratch
 * directory and reads it back as a string. The database handle and the message directory are
 * global settings, so SetUp points them at the fixture's own members before a record is made. The
 * last test needs no records: it checks the script expressions that open windows and the save and
 * restore buttons.
 */
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"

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
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/output/streams/storage.hpp"

namespace {

using namespace st::message_status::html;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace config = st::inspection_configuration;
using be::be_messages::be_message_subkind;
using severity = be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

class StatusOverview : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        dbx::the_tables().current_id_record = {1, 1, false};
        mt::initialize();
        // The global pointer refers to a member of this fixture, so TearDown must clear it before
        // the fixture object is destroyed.
        db::inspection_database_handle = &handle_;
        config::inspection().library_file_name = intern("/nowhere/lib.lib");
        st::output_paths::set_message_directory(out_.path().string());
        // The page is written to html/status_overview.html below the message directory, where
        // write() looks for it, so the subdirectory is made up front.
        std::filesystem::create_directory(out_.path() / "html");
        st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    }
    void TearDown() override {
        db::inspection_database_handle = nullptr;
        report_state_test::TearDown();
    }

    // Makes the record of a current file and enters it in all_files_ and in its directory. A null
    // package stands for no package; otherwise the package leads the shown name, as in p/zeta.adb
    // for src/zeta.adb in package p.
    mt::file_info_ptr file(const std::string& name, const char* package) {
        db::source_history_record rec;
        rec.source_id = dbx::get_source_file_id(intern(name));
        rec.package_name = package == nullptr ? utils::spellings::no_spelling : intern(package);
        mt::dir_ptr dir = mt::get_dir_info(dbx::source_file_name(rec), all_dirs_, dirs_);
        const st::run_context run(handle_, 1, 1, nullptr, settings_);
        return mt::create_new_file_info(run, rec, dir, all_files_, mt::dropped_enum::IN_CURRENT);
    }
    // Adds n to both tallies of the file, the one by message kind and the one by severity alone.
    // They are separate fields, so raising just one would leave the record at odds with itself.
    static void count(mt::file_info_ptr f, lineage_enum l, be_message_subkind chk, severity sev,
                      int n) {
        f->file_error_summary[l][chk][sev] += n;
        f->error_counts[l][sev] += n;
    }
    // The lists have to be finished first, as the page is generated from the sorted all_files.
    // This run context carries the output paths, which file() leaves null.
    std::string write() {
        const mt::overview_lists lists = mt::finish_overview_preparation(all_files_, all_dirs_);
        const st::run_context run(handle_, 1, 1, &st::output_paths::current(), settings_);
        gen_html_message_status_overview(run, lists.all_files);
        return test_support::scratch_directory::read_file(out_.file("html/status_overview.html"));
    }

    test_support::scratch_directory out_{"status_overview"};
    db::xml::xml_db_handle handle_;
    const st::run_settings settings_{.diffable_output = true, .window_id = "000"};
    mt::var_file_info_seq all_files_;
    mt::var_dir_seq all_dirs_;
    mt::dir_to_dir_info_mapping dirs_;
};

// Rows count the current inspection alone; equal counts order by the nick
// name ignoring letter case, then by package.
TEST_F(StatusOverview, CurrentCountsInTheirOrder) {
    using enum be_message_subkind;
    const auto zeta = file("src/zeta.adb", "p");
    count(zeta, lineage_enum::UNCHANGED, ARRAY_INDEXING_CHECK, severity::HIGH, 1);
    count(zeta, lineage_enum::ADDED, ARRAY_INDEXING_CHECK, severity::HIGH, 1);
    count(zeta, lineage_enum::DROPPED, DIVIDE_BY_ZERO_CHECK, severity::LOW,
          3);  // dropped only: no row
    // Five dropped messages and no current one: old.adb gets no row, although zeta.adb has one for
    // the same check with 1 unchanged + 1 added = 2.
    count(file("src/old.adb", nullptr), lineage_enum::DROPPED, ARRAY_INDEXING_CHECK, severity::HIGH,
          5);
    count(file("src/Beta.adb", nullptr), lineage_enum::ADDED, DEAD_STORE_WARNING, severity::MEDIUM,
          1);
    // Entered after Beta.adb with the same count of 1, yet expected before it. Comparing character
    // codes would put the capital B first.
    count(file("src/alpha.adb", nullptr), lineage_enum::UNCHANGED, DEAD_STORE_WARNING,
          severity::MEDIUM, 1);
    // These two agree in kind, count and nick name, so the package alone parts them. Entering y
    // before x keeps insertion order from giving the expected result by chance.
    count(file("y/same.adb", "y"), lineage_enum::ADDED, NUMERIC_OVERFLOW_CHECK, severity::LOW, 1);
    count(file("x/same.adb", "x"), lineage_enum::ADDED, NUMERIC_OVERFLOW_CHECK, severity::LOW, 1);
    count(file("src/ann.adb", nullptr), lineage_enum::ADDED, MODULE_ANNOTATION, severity::HIGH,
          1);  // no category
    const std::string page = write();
    test_support::expect_matches_golden("st/message_status/status_overview.html", page);
    test_support::expect_names_listed(page);

    const test_support::html_document doc(page);
    // The file cells' hidden inputs give the row order.
    EXPECT_EQ(doc.attributes("input", "value", {"name", "file_name"}),
              (std::vector<std::string>{"p/zeta.adb", "alpha.adb", "Beta.adb", "x/same.adb",
                                        "y/same.adb"}));
}

TEST_F(StatusOverview, NoMessagesGiveEmptyTables) {
    // The file has a record but no counts, so neither a row nor a category input may appear, while
    // the page must still be closed properly.
    file("src/quiet.adb", nullptr);
    const std::string page = write();
    const test_support::html_document doc(page);
    EXPECT_TRUE(doc.attributes("input", "value", {"name", "file_name"}).empty());
    EXPECT_EQ(page.find("OV_message_category\" value"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</TABLE>\n</BODY></HTML>\n"));
}

// A name that holds HTML and script meta characters stays text in the
// page and a string in its script.
TEST_F(StatusOverview, OddNamesStayTextAndStrings) {
    const std::string nick = "a<b>&'q\".adb";
    count(file("src/" + nick, "p'q"), lineage_enum::ADDED, be_message_subkind::DEAD_STORE_WARNING,
          severity::LOW, 1);
    const test_support::html_document doc(write());
    ASSERT_TRUE(doc.parsed());
    EXPECT_EQ(doc.attributes("input", "value", {"name", "file_name"}).back(), "p'q/" + nick);
    const std::vector<std::string> clicks = doc.attributes("a", "onclick");
    ASSERT_FALSE(clicks.empty());
    // Inside the script the quotes and angle brackets become \x escapes, so a quote in a name
    // cannot end the string early; the ampersand stays as it is. Package and page name are
    // separate arguments here, but one path in the href below.
    EXPECT_EQ(clicks.back(),
              "opener.msg_status_popup_or_give_focus('p\\x27q', "
              "'a\\x3Cb\\x3E&\\x27q\\x22.adb-status.html', true, '#', "
              "'message_status_000', 'not_set', 'not_set')");
    EXPECT_EQ(doc.attributes("a", "href").back(), "p'q/" + nick + "-status.html");
}

using StatusPopUps = test_support::report_state_test;

TEST_F(StatusPopUps, Expressions) {
    EXPECT_EQ(popup_for_status_overview("000"),
              "top.popup_or_give_focus('status_overview.html', 'status_overview_000',600,800)");
    // The fifth argument becomes the object the call is made on, and the window id, given last,
    // ends up in the window name message_status_000.
    EXPECT_EQ(popup_for_message_status("a/b", "f.adb-status.html", false, "#id_3", "top", "added",
                                       "High", "000"),
              "top.msg_status_popup_or_give_focus('a/b', 'f.adb-status.html', false, '#id_3', "
              "'message_status_000', "
              "'added', 'High')");
    // The help link's directory is "." when none is given.
    utils::output::streams::storage::stream s;
    st::html_output::page_stream::stream page(s);
    gen_save_restore_buttons_with_enable(page, "Update_For_Save_Restore", "000", "");
    EXPECT_NE(
        s.contents().find(
            "opener.popup_or_give_focus_with_anchor('./UserGuide.html','help_000', 600, 600,"),
        std::string::npos);
    EXPECT_NE(s.contents().find("onClick=\"opener.Update_For_Save_Restore(this.checked)\""),
              std::string::npos);
}

}  // namespace
