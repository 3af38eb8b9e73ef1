// The fixture of the tests of a source file's pages (the page set, the
// message tables, the summary page, the listing and messages pages): a
// history database with one inspection and its comparison, the stored
// messages and the tables a test builds, and the checks that the links of
// the pages find their anchors.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/xml/database.hpp"
#include "st/db_message_patterns.hpp"
#include "st/html_listings/source_pages.hpp"
#include "st/html_output.hpp"
#include "st/html_output/fragments.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/html_document.hpp"
#include "support/report_state.hpp"
#include "support/scratch_region.hpp"
#include "utils/output/streams/storage.hpp"

namespace source_pages_test_support {

using namespace st::html_listings;
using namespace st::html_output::fragments;
using out_stream = st::html_listings::source_pages::stream;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

// A method of the test file: its counts are given per kind, severity and
// lineage, with the line of its first message of each kind.
struct count_entry {
    S kind;
    L level;
    lineage_enum lineage;
    int line;
};

class SourcePagesTest : public test_support::report_history_test {
protected:
    void SetUp() override {
        report_history_test::SetUp();
        mt::initialize();
        previous_comparison_ =
            st::db_message_patterns::set_comparison_inspection_function([] { return 1; });
        start_inspection(1, 2);
        // Stored names are relative to the library's directory.
        dbx::inspection(2).library_path = intern(dir.path().string() + "/");
        dbx::inspection(2).original_library_path = dbx::inspection(2).library_path;
        // Texts holding "high" or "medium" get those levels; other checks
        // are LOW, informational warnings INFORMATIONAL.
        st::message_leveling_and_suppression::read_message_pattern_configuration_files(
            dir.write_file(
                "patterns.xml",
                "<Message_Patterns>"
                "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern><String_Specifier "
                "Name_Of_String_Attribute=\"TEXT\" "
                "String_To_Match=\"*high*\"/></Message_Pattern></Message_Rule>"
                "<Message_Rule Matching_Probability=\"MEDIUM\"><Message_Pattern><String_Specifier "
                "Name_Of_String_Attribute=\"TEXT\" "
                "String_To_Match=\"*medium*\"/></Message_Pattern></Message_Rule>"
                "</Message_Patterns>"));
    }
    void TearDown() override {
        st::db_message_patterns::set_comparison_inspection_function(previous_comparison_);
        report_history_test::TearDown();
    }

    // The history is kept in a database, which the tables read the path of.
    void use_database() {
        config().database_path = intern(dir.file("hist"));
        settings.has_history_database = true;
    }

    // The file under src/ with its package, stored as a version of the
    // current inspection.
    void make_file(const std::string& name, const std::string& package, int checks,
                   const std::string& text = "x\n") {
        const db::spelling file = source(name);
        dir.write_file("src/" + name, text);
        dbx::add_file(file, intern(package),
                      intern(name.ends_with(".java") ? "JAVA_LANGUAGE" : "ADA_LANGUAGE"), file);
        file_rec_ = &version_of(file);
        file_rec_->number_of_checks = checks;
        file_.file_rec = *file_rec_;
        file_.file_name = dbx::source_file_name(*file_rec_);
    }

    // A stored message of the file at the line, with its index in the file.
    db::message_record* message(S kind, const std::string& text, int line, int index,
                                const std::string& proc = "Route") {
        db::message_key_record key;
        key.locator_id = dbx::message_locator_id(intern("Router"), intern(proc));
        key.message_kind = kind;
        key.key = intern(text + "@" + std::to_string(line));
        const auto r = dbx::add_one_message(intern(text), utils::spellings::no_spelling,
                                            file_rec_->source_id, key, 1);
        db::message_table_enum table;
        dbx::table_of(kind, table);
        last_history_ = dbx::add_one_message_history(table, r.message_id,
                                                     utils::messages::source_position(line, 1),
                                                     index, file_rec_->history_id);
        return &dbx::stored_message(r.message_id);
    }

    void add_line(int line, std::vector<db::message_record*> msgs) {
        lines_.push_back({});
        lines_.back().line = line;
        lines_.back().messages =
            db::message_seqs::to_seq(std::span<db::message_record* const>(msgs));
    }

    mt::proc_rec& method(const std::string& name, int line, std::vector<count_entry> counts = {}) {
        mt::proc_rec& p = procs_.emplace_back();
        p.proc_name = intern(name);
        p.module_name = intern("Router");
        p.srcpos = utils::messages::source_position(line, 4);
        for (const count_entry& c : counts) {
            p.error_counts[c.lineage][c.level] += 1;
            p.proc_error_summary[c.lineage][c.kind][c.level] += 1;
            if (p.proc_error_line[static_cast<int>(c.kind)] == 0)
                p.proc_error_line[static_cast<int>(c.kind)] = c.line;
            file_.error_counts[c.lineage][c.level] += 1;
            file_.file_error_summary[c.lineage][c.kind][c.level] += 1;
        }
        return p;
    }

    // The run of the test file's pages: inspection 2 against 1, with the
    // output paths set at the time of the call.
    st::run_context& run() {
        return runs_.emplace_back(
            db::the_handle(), 2, 1,
            st::output_paths::is_set() ? &st::output_paths::current() : nullptr, settings);
    }

    source_file_tables tables() {
        std::vector<mt::proc_rec*> ps;
        for (mt::proc_rec& p : procs_) ps.push_back(&p);
        module_.module_name = intern("Router");
        module_.list_of_procs = mt::proc_seqs::to_seq(std::span<mt::proc_rec* const>(ps));
        std::vector<mt::module_rec*> ms{&module_};
        std::vector<mt::line_with_messages_rec*> ls;
        for (mt::line_with_messages_rec& l : lines_) ls.push_back(&l);
        source_file_tables t;
        t.file_rec = file_rec_;
        t.line_seq =
            mt::line_with_messages_seqs::to_seq(std::span<mt::line_with_messages_rec* const>(ls));
        t.modules_in_file = mt::module_seqs::to_seq(std::span<mt::module_rec* const>(ms));
        t.current_file_info = &file_;
        t.message_age_mapping = &ages_;
        return t;
    }

    template <class F>
    static std::string written(F&& f) {
        utils::output::streams::storage::stream s;
        out_stream page(s);
        f(page);
        return s.contents();
    }

    // The pages of the file, written into html/<package>, by name.
    std::map<std::string, std::string> pages_of(const std::string& package,
                                                bool through_source_search = true) {
        st::output_paths::set_message_directory(dir.file("out"));
        const std::string page_dir = dir.file("out/html") + (package.empty() ? "" : "/" + package);
        if (through_source_search)
            gen_html_listing(run(), page_dir, tables());
        else
            gen_html_listing_for_source(run(), "", page_dir, tables());
        std::map<std::string, std::string> result;
        for (const auto& e : std::filesystem::directory_iterator(page_dir))
            result[e.path().filename().string()] =
                test_support::scratch_directory::read_file(e.path().string());
        return result;
    }

    std::string summary_page() {
        source_pages pages(run(), tables());
        return written([&](out_stream& s) { pages.write_summary_page(s); });
    }

    // Diffable output, no history database, no message status pages.
    st::run_settings settings{.diffable_output = true, .window_id = "000"};
    std::deque<st::run_context> runs_;
    db::source_history_record* file_rec_ = nullptr;
    db::message_history_id_type last_history_ = db::no_message_history_id;
    mt::file_info file_;
    mt::module_rec module_;
    std::deque<mt::proc_rec> procs_;
    std::deque<mt::line_with_messages_rec> lines_;
    mt::message_to_age_mapping ages_;
    void mark_new(const db::message_record* m) {
        mt::message_to_age_mappings::insert(ages_, *m, mt::age_rec{true});
    }
    st::db_message_patterns::comparison_inspection_function previous_comparison_ = nullptr;
    // The tables a test builds are freed with its region.
    test_support::scratch_region region_{"Source_Pages_Test_Pool"};
};

// An Ada source with every kind of line: plain lines, a method header with
// its annotations shown as comments (the 11th precondition and the 6th
// presumption cut to "..."), a line of mixed levels with a new message, a
// line with an informational message only, and a record past the end of
// the text; the three lines with countable errors have the navigation
// between them.
inline constexpr std::string_view router_text =
    "with Ext;\n"
    "package body Router is\n"
    "   procedure Route (X : access Integer) is\n"
    "   begin\n"
    "      X.all := Table (X.all);\n"
    "      Ext.Op;\n"
    "      if X.all > 3 then\n"
    "\t raise Program_Error;\n"
    "      end if;\n"
    "   end Route;\n"
    "end Router;\n";

class ListingPagesTest : public SourcePagesTest {
protected:
    void make_router() {
        make_file("router.adb", "net", 9, std::string(router_text));
        db::message_record* proc =
            message(S::PROCEDURE_ANNOTATION, "procedure Route (X : access Integer)", 3, 1);
        std::vector<db::message_record*> anns;
        for (int i = 1; i <= 11; ++i)
            anns.push_back(
                message(S::PRECONDITION_ANNOTATION, "X.all /= " + std::to_string(i), 3, 1 + i));
        for (int i = 1; i <= 6; ++i)
            anns.push_back(message(S::PRESUMPTION_ANNOTATION,
                                   "Ext.Op'Result < 2**31 - " + std::to_string(i), 3, 12 + i));
        anns.push_back(message(S::POSTCONDITION_ANNOTATION, "X.all in 0 .. 3", 3, 19));
        db::message_record* high =
            message(S::ARRAY_INDEXING_CHECK, "high: X.all in Table'Range", 5, 20);
        db::message_record* info5 =
            message(S::NON_ANALYZED_CALL_WARNING, "Call to Table not analyzed", 5, 21);
        db::message_record* medium =
            message(S::NUMERIC_OVERFLOW_CHECK, "medium: X.all + 1 <= 2**31 - 1", 5, 22);
        db::message_record* info6 =
            message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext.Op not analyzed", 6, 23);
        db::message_record* low = message(S::RAISE_CHECK, "false", 8, 24);
        db::message_record* beyond = message(S::INVALID_CHECK, "X.all'Valid", 14, 25);
        add_line(3, {proc});
        add_line(5, {high, info5, medium});
        add_line(6, {info6});
        add_line(8, {low});
        add_line(14, {beyond});
        mark_new(high);
        mt::proc_rec& route =
            method("Route", 3,
                   {{S::ARRAY_INDEXING_CHECK, L::HIGH, lineage_enum::ADDED, 5},
                    {S::NUMERIC_OVERFLOW_CHECK, L::MEDIUM, lineage_enum::UNCHANGED, 5},
                    {S::RAISE_CHECK, L::LOW, lineage_enum::UNCHANGED, 8},
                    {S::INVALID_CHECK, L::LOW, lineage_enum::UNCHANGED, 14}});
        route.proc_annotations =
            db::message_seqs::to_seq(std::span<db::message_record* const>(anns));
    }
};

// Every link of the file's pages that names a page of the file and an
// anchor finds that anchor there; in-page links find theirs.
inline void expect_links_resolve(const std::map<std::string, std::string>& pages) {
    std::map<std::string, std::set<std::string>> names;
    for (const auto& [file, text] : pages) {
        test_support::html_document doc(text);
        ASSERT_TRUE(doc.parsed()) << file;
        for (const std::string& n : doc.attributes("a", "name")) names[file].insert(n);
    }
    for (const auto& [file, text] : pages) {
        test_support::html_document doc(text);
        for (const std::string& href : doc.attributes("a", "href")) {
            const std::size_t hash = href.find('#');
            if (hash == std::string::npos || hash + 1 == href.size()) continue;
            const std::string target = hash == 0 ? file : href.substr(0, hash);
            if (!pages.count(target)) continue;
            EXPECT_TRUE(names[target].count(href.substr(hash + 1))) << file << " -> " << href;
        }
    }
}

}  // namespace source_pages_test_support
