// The fixture of the tests of the report's frame pages and of the
// installation copies written with them: fresh configuration and tables,
// an html folder in a scratch directory, the build tree's installation,
// and the tables of a list of files with their counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/html_listings/overview_pages.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/page_names.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/spellings.hpp"

namespace overview_pages_test_support {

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

inline db::int_set range_of(const std::vector<std::int32_t>& ids) {
    db::int_set r = utils::arithmetic::int_sets::empty_set;
    for (std::int32_t id : ids) r = utils::arithmetic::number_sets::int_insert(r, id);
    return r;
}

using K = be_message_subkind;
inline constexpr dropped_enum current = dropped_enum::IN_CURRENT;

class OverviewPages : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        dbx::the_tables().current_id_record = {1, 2, false};
        dbx::allocate_inspections(1, 3);
        mt::initialize();
        db::inspection_database_handle = &handle_;
        config().library_file_name = intern("/nowhere/lib.lib");
        st::output_paths::set_message_directory(out_.path().string());
        settings.installation_directory = std::string(TRINDLE_BIN_DIR) + "/data";
        fs::create_directory(out_.path() / "html");
        st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    }
    void TearDown() override {
        db::inspection_database_handle = nullptr;
        report_state_test::TearDown();
    }
    static config::config_record& config() { return config::inspection(); }

    // The inspection's history is kept in a database, which the tables
    // read the path of.
    void with_database() {
        config().database_path = intern("/nowhere/db");
        settings.has_history_database = true;
    }
    // A partitioned inspection whose listing step is at its last good
    // partition.
    void partitioned(int last_good) {
        settings.partitioned = true;
        listed_partition_ = last_good;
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
            rec.package_name =
                spec.package.empty() ? utils::spellings::no_spelling : intern(spec.package);
            rec.number_of_checks = spec.checks;
            dbx::source_file(rec.source_id).inspection_range = range_of(spec.range);
            mt::dir_ptr dir = mt::get_dir_info(dbx::source_file_name(rec), all_dirs, dirs);
            mt::file_info_ptr f = mt::create_new_file_info(run(), rec, dir, all_files, spec.state);
            if (spec.state != current)
                mt::update_dropped_file_mapping(run(), dropped_, rec, f, mt::module_seqs::empty(),
                                                nullptr, mt::line_with_messages_seqs::empty());
            if (spec.source_missing)
                mt::set_file_availability(f, mt::availability_enum::NOT_AVAILABLE);
            const severity levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};
            for (int i = 0; i < 3; ++i) {
                const std::pair<lineage_enum, int> parts[] = {
                    {lineage_enum::UNCHANGED, spec.unchanged[i]},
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

    void write(const std::vector<file_spec>& files,
               const std::vector<bool>& partition_success = {}) {
        const mt::overview_lists lists = build(files);
        run().listing_step().partition = listed_partition_;
        st::html_listings::gen_html_overview_listings(run(), partition_success, lists.all_dirs,
                                                      lists.all_files, dropped_);
    }

    // The run of inspection 2 compared with inspection 1, made with the
    // settings when the tables are first built.
    st::run_context& run() {
        if (!run_) run_.emplace(handle_, 2, 1, &st::output_paths::current(), settings);
        return *run_;
    }

    std::string html(const std::string& name) const { return out_.file("html/" + name); }
    std::string page(const std::string& name) const {
        return scratch_directory::read_file(html(name));
    }
    // Checks analyzed, passed and the percentage passed.
    std::vector<std::string> title_bar_totals() const {
        const test_support::html_document doc(page("titlebar.html"));
        std::vector<std::string> cells = doc.texts("td");
        return {cells.end() - 4, cells.end() - 1};
    }
    void expect_golden(const std::string& case_name, const std::string& name) const {
        const std::string text = page(name);
        test_support::expect_matches_golden("st/html_listings/overview/" + case_name + "/" + name,
                                            text);
        test_support::expect_names_listed(text);
    }

    scratch_directory out_{"overview_pages"};
    db::xml::xml_db_handle handle_;
    // Diffable output; every optional page off: a test switches on what it
    // shows.
    st::run_settings settings{.diffable_output = true,
                              .race_conditions = false,
                              .gen_error_history = false,
                              .generate_class_list = false,
                              .annotation_report = false,
                              .window_id = "000"};
    std::optional<st::run_context> run_;
    int listed_partition_ = 0;
    mt::dropped_file_mapping* dropped_ = nullptr;
};

}  // namespace overview_pages_test_support
