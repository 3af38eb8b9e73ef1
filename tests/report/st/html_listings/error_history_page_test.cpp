/*
 * Checks the error history page: its rows per inspection, its columns per directory, its start
 * times and the shading of baselines. The first fixture passes hand-made counts and a
 * `stored_inspections` pair of functions, so no stored inspection is needed. The second fills a
 * database and uses the call that takes neither these functions nor an id range. Both need the
 * message directory set and its html folder made before the page is written, and then read the
 * page back from there.
 */
#include "st/html_listings/error_history_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/spellings.hpp"

namespace {

using namespace st::html_listings;
namespace eh = st::error_history;
namespace config = st::inspection_configuration;
using test_support::scratch_directory;
using severity = eh::severity;

class ErrorHistoryPage : public test_support::report_state_test {
protected:
    // The message directory is set before the run is built, since the run is given the address of
    // the current output paths.
    void SetUp() override {
        report_state_test::SetUp();
        st::output_paths::set_message_directory(out_.path().string());
        std::filesystem::create_directory(out_.path() / "html");
        run_.emplace(handle_, 4, db::no_inspection_id, &st::output_paths::current(),
                     st::run_settings{});
    }
    std::string page() const {
        return scratch_directory::read_file(out_.file("html/error_history.html"));
    }

    // Inspection 3 is a baseline; the start times are fixed.
    const stored_inspections stored{[](db::inspection_id_type id) {
                                        // The id is pasted in as one digit, so id 3 starts at
                                        // "2007-05-13 10:23:00"; an id of 10 or more would give no
                                        // proper time.
                                        return "2007-05-1" + std::to_string(id) + " 10:2" +
                                               std::to_string(id) + ":00";
                                    },
                                    [](db::inspection_id_type id) { return id == 3; }};
    scratch_directory out_{"error_history_page"};
    // The run the page is written for; the page reads no database.
    db::xml::xml_db_handle handle_;
    // Optional so that it can be built in `SetUp`, once the paths are set. It is declared after
    // `out_` and `handle_`, so it is destroyed before them.
    std::optional<st::run_context> run_;
};

TEST_F(ErrorHistoryPage, RowsPerInspectionAndDirectory) {
    eh::error_history_counter counter(2, 4);
    namespace ns = utils::arithmetic::number_sets;
    // Ids 2 and 3 of the window 2 to 4, which leaves inspection 4 with a row but no messages.
    const ns::int_range r[] = {ns::int_closed_range(2, 3)};
    counter.add_message("src/b&c/x.adb", true, severity::HIGH, ns::ranges_to_int_set(r));
    // Not countable: it adds src/a/ to the directories but nothing to the counts.
    counter.add_message("src/a/y.adb", false, severity::LOW, ns::ranges_to_int_set(r));
    const eh::error_history_result counts = std::move(counter).finish();
    gen_html_error_history_summary(*run_, stored, 2, 4, counts.directories, counts.total);
    test_support::expect_matches_golden("st/html_listings/error_history.html", page());
    EXPECT_TRUE(std::filesystem::exists(out_.file("html/Total_Errors.gif")));
    const test_support::html_document doc(page());
    // Three rows but one shaded: only inspection 3 is a baseline.
    EXPECT_EQ(doc.attributes("tr", "bgcolor"), std::vector<std::string>{"silver"});
    // One separator goes with the totals and one with each of the two directories, which makes
    // three. Each spans two header rows, three data rows and one more, which makes 6.
    EXPECT_EQ(doc.attributes("th", "rowspan"), std::vector<std::string>(3, "6"));
}

// One inspection: one data row, and each separator column spans the two
// header rows, the data row and one more.
TEST_F(ErrorHistoryPage, OneInspectionWithoutMessages) {
    // No message was added, so there are no directories and a single separator remains.
    const eh::error_history_result counts = eh::error_history_counter(7, 7).finish();
    gen_html_error_history_summary(*run_, stored, 7, 7, counts.directories, counts.total);
    const test_support::html_document doc(page());
    EXPECT_EQ(doc.attributes("th", "rowspan"), std::vector<std::string>{"4"});
    const std::vector<std::string> bold = doc.texts("b");
    // The stored dashes of the date are shown as slashes.
    EXPECT_EQ(bold, (std::vector<std::string>{"#7", "2007/05/17 10:27:00"}));
}

// From the database in use: the stored start time, also under diffable
// output, and the baseline's shading.
class ErrorHistoryPageFromTheDatabase : public test_support::report_history_test {};

TEST_F(ErrorHistoryPageFromTheDatabase, StoredStartTimesAndBaselines) {
    st::output_paths::set_message_directory(dir.path().string());
    std::filesystem::create_directory(dir.path() / "html");
    start_inspection(1, 2);
    // The times are set by hand after the inspections exist, replacing whatever start time they
    // had, so the expected text is fixed.
    db::xml::database::inspection(1).start_time = utils::spellings::intern("2007-05-16 09:00:00");
    db::xml::database::inspection(1).is_baseline = true;
    db::xml::database::inspection(2).start_time = utils::spellings::intern("2007-05-17 09:00:00");
    const st::run_context run(handle, 2, db::no_inspection_id, &st::output_paths::current(),
                              {.diffable_output = true});
    const eh::error_history_result counts =
        eh::gen_error_history(run, eh::every_stored_inspection, eh::every_stored_inspection);
    gen_html_error_history_summary(run, counts.directories, counts.total);
    const test_support::html_document doc(
        scratch_directory::read_file(dir.file("html/error_history.html")));
    // The real times must appear although the run asks for diffable output.
    EXPECT_EQ(doc.texts("b"),
              (std::vector<std::string>{"#1", "2007/05/16 09:00:00", "#2", "2007/05/17 09:00:00"}));
    // Only inspection 1 was marked as a baseline, so one row is shaded.
    EXPECT_EQ(doc.attributes("tr", "bgcolor"), std::vector<std::string>{"silver"});
}

}  // namespace
