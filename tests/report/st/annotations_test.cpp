// The annotation report from a history database of one or two runs, each
// made from a message file: the tables (lineage, counts, dropped and
// renamed files, procedures of a moved file, annotations that move between
// files) and the pages, golden under diffable output.

#include "st/annotations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "db/command_arguments.hpp"
#include "st/annotations/html.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/output_paths.hpp"
#include "support/directory_tree.hpp"
#include "support/fd_capture.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/message_directory.hpp"
#include "support/overview_figures.hpp"
#include "support/page_names.hpp"
#include "support/regex.hpp"
#include "support/report_state.hpp"
#include "support/scratch_region.hpp"
#include "utils/command_line.hpp"
#include "utils/debugging.hpp"
#include "utils/output/guarded_folders.hpp"

namespace {

namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace mio = be::be_messages::message_input_output;
namespace ann = st::annotations;
using S = be::be_messages::be_message_subkind;
using mt::lineage_enum;
using utils::spellings::intern;

// One message of a procedure: its kind and text (a PROCEDURE_ANNOTATION's
// text names the procedure on the page).
struct note {
    S kind;
    std::string proc;
    std::string text;
};
// One source file in one run: its name under src/, package and messages.
struct src {
    std::string name;
    std::string package;
    std::vector<note> notes;
};

class Annotations : public test_support::report_history_test {
protected:
    void SetUp() override {
        report_history_test::SetUp();
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        mt::initialize();
        ann::initialize();
        st::output_paths::set_message_directory(dir.file("out"));
        std::filesystem::create_directories(dir.path() / "out/html");
    }
    // The annotations' debug switch follows the command line, which the
    // reset clears.
    void TearDown() override {
        report_history_test::TearDown();
        ann::initialize();
    }

    // Run `id` with these files: the message file read and merged into the
    // history.
    void run(db::inspection_id_type id, const std::vector<src>& files) {
        start_inspection(1, id);
        for (db::inspection_id_type i = 1; i <= id; ++i) {
            dbx::inspection(i).start_time = intern("2026-01-0" + std::to_string(i) + " 10:00:00");
            dbx::inspection(i).library_path = intern(dir.path().string() + "/");
        }
        db::reinit_partition_files();
        test_support::message_file_text text;
        text.inspection_record(test_support::inspection_record_attributes(0, 0));
        int primary = 1;
        for (const src& f : files) {
            std::filesystem::create_directories((dir.path() / ("src/" + f.name)).parent_path());
            const std::string path = dir.write_file("src/" + f.name, std::string(80, '\n'));
            text.begin_group({{"File_Name", path},
                              {"Nick_Name", path.substr(path.find_last_of('/') + 1)},
                              {"Package_Name", f.package},
                              {"Language_Name", "ADA_LANGUAGE"}});
            int line = 2;
            for (const note& n : f.notes) {
                test_support::message_spec spec;
                spec.subkind = n.kind;
                spec.line = line++;
                spec.module = "M";
                spec.procedure = n.proc;
                spec.primary_key = primary++;
                test_support::attribute_list attributes = test_support::message_attributes(spec);
                std::erase_if(attributes, [](const auto& a) {
                    return a.first == "Text" || a.first == "Message_Key";
                });
                attributes.emplace_back("Text", n.text);
                attributes.emplace_back("Message_Key", test_support::message_key_of(attributes));
                text.message(attributes);
            }
            text.end_group();
        }
        const std::string file = dir.file("msgs" + std::to_string(id) + ".xml");
        text.write(file);
        const auto saved = config();
        mio::inspection_info_record r = mio::read_all_messages(file, &working);
        config().library_file_name = saved.library_file_name;
        config().database_path = saved.database_path;
        config().output_directory = saved.output_directory;
        std::vector<mio::messages_per_file*> entries;
        mio::file_name_to_messages_mappings::iterate(
            *r.all_messages, [&](const db::spelling&, auto* f) { entries.push_back(f); });
        for (auto* f : entries)
            dbx::add_file(f->long_file_name, f->package_name, f->language_name, db::spelling());
        for (auto* f : entries) db::add_messages(f->messages);
        mio::free_all_messages(r.all_messages);
    }

    // What the report is written with: diffable output; a test that keeps a
    // history database says so.
    st::run_settings settings{
        .diffable_output = true, .minimize_screen_output = true, .window_id = "000"};

    struct report {
        mt::overview_lists lists;
        ann::rename_to_original_file_mappings::mapping renames;
        ann::file_to_counts::mapping counts;
        // The pages and folders of pages left out.
        std::vector<std::exception_ptr> not_written;
    };
    // The report of inspection `current` against `base`: the pages written
    // under out/html.
    report write(db::inspection_id_type current, db::inspection_id_type base) {
        handle.comparison_inspection() = base;
        report r;
        st::run_context run(handle, current, base, &st::output_paths::current(), settings);
        r.lists = ann::prepare_annotations_report(run, r.renames, r.counts);
        ann::html::gen_html_annotations_overview(run, r.lists.all_files, r.renames, r.counts);
        r.not_written = run.take_pages_not_written();
        return r;
    }
    std::string page(const std::string& name) const {
        return test_support::scratch_directory::read_file(dir.file("out/html/" + name));
    }
    static const mt::file_info* named(const report& r, const std::string& name) {
        for (const mt::file_info* f : mt::file_info_seqs::view(r.lists.all_files))
            if (db::text(f->file_name) == "src/" + name) return f;
        ADD_FAILURE() << "no file " << name;
        return nullptr;
    }
    static ann::annotation_count_array counts(const report& r, const mt::file_info* f) {
        return ann::file_to_counts::lookup(r.counts, f->file_rec.source_id);
    }
    void suppress_texts(const std::string& pattern) {
        st::message_leveling_and_suppression::read_message_pattern_configuration_files(
            dir.write_file("patterns.xml",
                           "<Message_Patterns><Message_Rule "
                           "Matching_Probability=\"SUPPRESSED\"><Message_Pattern><String_Specifier "
                           "Name_Of_String_Attribute=\"Text\" String_To_Match=\"" +
                               pattern +
                               "\"/></Message_Pattern></Message_Rule></Message_Patterns>"));
    }

    // The tables and report lists of a test are freed with its region.
    test_support::scratch_region region_{"Annotations_Test_Pool"};
    utils::messages::message_pool working{intern("Working_Pool")};
};

const src alpha1{"alpha.adb",
                 "p",
                 {{S::PROCEDURE_ANNOTATION, "zeta", "zeta(N : Integer)"},
                  {S::PRECONDITION_ANNOTATION, "zeta", "N > 0"},
                  {S::POSTCONDITION_ANNOTATION, "zeta", "result = 4294967295"},
                  {S::PRESUMPTION_ANNOTATION, "zeta", "Ready"},
                  {S::PROCEDURE_ANNOTATION, "beta", "beta"},
                  {S::PRECONDITION_ANNOTATION, "beta", "B < \"&x'\""},
                  {S::PROCEDURE_ANNOTATION, "gamma", "gamma"},
                  {S::PRECONDITION_ANNOTATION, "gamma", "G"}}};

// Without a base inspection: no lineage marks, dates or lineage filter;
// every annotation unchanged; procedures sorted by name.
TEST_F(Annotations, ReportWithoutBase) {
    run(1, {alpha1, {"solo.adb", "", {{S::PROCEDURE_ANNOTATION, "only", "only"}}}});
    const report r = write(1, 1);
    test_support::expect_directory_matches_golden(dir.path() / "out/html",
                                                  "st/annotations/no_base");
    test_support::expect_names_listed(page("annotations-overview.html"));
    test_support::expect_names_listed(page("p/alpha.adb-annots.html"));

    const ann::annotation_count_array c = counts(r, named(r, "alpha.adb"));
    for (S k : ann::counted_kinds) {
        EXPECT_EQ(c.at(lineage_enum::ADDED, k), 0);
        EXPECT_EQ(c.at(lineage_enum::DROPPED, k), 0);
    }
    EXPECT_EQ(c.at(lineage_enum::UNCHANGED, S::PRECONDITION_ANNOTATION), 3);
    // The procedures in name order, as the filter's tables are numbered.
    const test_support::html_document doc(page("p/alpha.adb-annots.html"));
    EXPECT_EQ(doc.attributes("table", "id"),
              (std::vector<std::string>{"method_table1", "method_table2", "method_table3"}));
    const std::string text = page("p/alpha.adb-annots.html");
    EXPECT_LT(text.find(" beta"), text.find(" gamma"));
    EXPECT_LT(text.find(" gamma"), text.find(" zeta"));
}

// A second run drops, adds and keeps annotations, drops a file, moves one
// (same package and simple name, another directory) and adds one whose
// source is gone; one annotation is suppressed.
TEST_F(Annotations, ReportAgainstABase) {
    config().database_path = intern(dir.file("db"));
    settings.has_history_database = true;
    run(1, {alpha1,
            {"old.adb",
             "q",
             {{S::PROCEDURE_ANNOTATION, "f", "f"}, {S::PRECONDITION_ANNOTATION, "f", "A"}}},
            {"a/moved.adb",
             "m",
             {{S::PROCEDURE_ANNOTATION, "m1", "m1"}, {S::PRECONDITION_ANNOTATION, "m1", "K"}}}});
    run(2, {{"alpha.adb",
             "p",
             {{S::PROCEDURE_ANNOTATION, "zeta", "zeta(N : Integer)"},
              {S::PRECONDITION_ANNOTATION, "zeta", "N > 0"},
              {S::PRECONDITION_ANNOTATION, "zeta", "N < 10"},
              {S::PRESUMPTION_ANNOTATION, "zeta", "Ready"},
              {S::PRESUMPTION_ANNOTATION, "zeta", "secret plan"},
              {S::PROCEDURE_ANNOTATION, "beta", "beta"},
              {S::PRECONDITION_ANNOTATION, "beta", "B < \"&x'\""}}},
            {"b/moved.adb",
             "m",
             {{S::PROCEDURE_ANNOTATION, "m2", "m2"}, {S::POSTCONDITION_ANNOTATION, "m2", "R"}}},
            {"new.adb",
             "",
             {{S::PROCEDURE_ANNOTATION, "n", "n"}, {S::PRECONDITION_ANNOTATION, "n", "Z"}}}});
    suppress_texts("secret*");
    std::filesystem::remove(dir.path() / "src/new.adb");
    const report r = write(2, 1);
    test_support::expect_directory_matches_golden(dir.path() / "out/html",
                                                  "st/annotations/with_base");
    test_support::expect_names_listed(page("annotations-overview.html"));
    test_support::expect_names_listed(page("p/alpha.adb-annots.html"));

    // alpha: zeta keeps N > 0 and Ready, loses its postcondition, gains
    // N < 10; gamma is gone with its precondition; the secret presumption
    // counts nowhere.
    const ann::annotation_count_array alpha = counts(r, named(r, "alpha.adb"));
    EXPECT_EQ(alpha.at(lineage_enum::UNCHANGED, S::PRECONDITION_ANNOTATION), 2);
    EXPECT_EQ(alpha.at(lineage_enum::ADDED, S::PRECONDITION_ANNOTATION), 1);
    EXPECT_EQ(alpha.at(lineage_enum::DROPPED, S::PRECONDITION_ANNOTATION), 1);
    EXPECT_EQ(alpha.at(lineage_enum::DROPPED, S::POSTCONDITION_ANNOTATION), 1);
    EXPECT_EQ(alpha.now(S::PRESUMPTION_ANNOTATION), 1);
    EXPECT_EQ(alpha.now(S::POSTCONDITION_ANNOTATION), 0);
    EXPECT_EQ(page("p/alpha.adb-annots.html").find("secret"), std::string::npos);

    // old.adb is dropped: its page title says so and its counts are all
    // dropped.
    const mt::file_info* old_file = named(r, "old.adb");
    EXPECT_EQ(old_file->presence, mt::dropped_enum::IS_DROPPED);
    EXPECT_EQ(counts(r, old_file).at(lineage_enum::DROPPED, S::PRECONDITION_ANNOTATION), 1);
    EXPECT_EQ(counts(r, old_file).now(S::PRECONDITION_ANNOTATION), 0);
    EXPECT_NE(page("q/old.adb-annots.html").find("<H2>old.adb (dropped)</H2>"), std::string::npos);

    // The moved file takes over its predecessor's procedures; the
    // predecessor gets no row.
    const mt::file_info* before = named(r, "a/moved.adb");
    const mt::file_info* after = named(r, "b/moved.adb");
    EXPECT_EQ(before->presence, mt::dropped_enum::HAS_BEEN_RENAMED);
    EXPECT_EQ(ann::rename_to_original_file_mappings::lookup(r.renames, after->file_rec.source_id),
              before->file_rec.source_id);
    EXPECT_EQ(after->file_available, mt::availability_enum::AVAILABLE);
    const std::string moved = page("m/moved.adb-annots.html");
    EXPECT_LT(moved.find("m1"), moved.find("m2"));
    EXPECT_EQ(page("annotations-overview.html").find("a/moved"), std::string::npos);

    // new.adb's source is gone: its procedure is no link.
    EXPECT_EQ(named(r, "new.adb")->file_available, mt::availability_enum::NOT_AVAILABLE);
    EXPECT_EQ(page("new.adb-annots.html").find("go_to_source(2"), std::string::npos);
    EXPECT_EQ(named(r, "alpha.adb")->file_available, mt::availability_enum::AVAILABLE);
}

// What a file's annotation page marks, in page order: each procedure as
// its mark (' ', '-' or '+') and name, each annotation as its kind, text
// and mark ('U', '-' or '+').
std::vector<std::string> page_marks(const std::string& page) {
    static const std::regex item(
        R"(<LI>([ +-]) +(?:<A [^>]*> *)?([^ <\n]+))"
        R"(|<TD align="center">(?:<B><FONT family="courier">)?([-+U])(?:</B></FONT>)?</TD>)"
        R"(\s*<td align="center">([^<]*)</td><td>([^<]*)</td>)");
    std::vector<std::string> marks;
    for (std::sregex_iterator i(page.begin(), page.end(), item), end; i != end; ++i) {
        const std::smatch& m = *i;
        marks.push_back(m[1].matched ? m[1].str() + " " + m[2].str()
                                     : m[4].str() + " " + m[5].str() + " " + m[3].str());
    }
    return marks;
}

// One history of two runs for AnnotationMoves: the files of each, the
// annotation overview's rows (sorted by path) and the marks of the pages.
struct move_case {
    const char* name;
    std::vector<src> first, second;
    std::vector<test_support::overview_figures::annotation_row> overview;
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
};

void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }

class AnnotationMoves : public Annotations, public ::testing::WithParamInterface<move_case> {};

// An annotation that moves from one file to another counts where it is and
// where it was, once in each inspection: unchanged only in a file that
// reports it now and reported it before (itself or the gone file whose page
// path it takes over); otherwise dropped in the file it left and added in
// the one it came to.  A file shows only the annotations it reports, also
// where another file has a procedure of the same name.
TEST_P(AnnotationMoves, AMovedAnnotationCountsOnceInEachInspection) {
    const move_case& c = GetParam();
    config().database_path = intern(dir.file("db"));
    settings.has_history_database = true;
    run(1, c.first);
    run(2, c.second);
    const report r = write(2, 1);

    namespace of = test_support::overview_figures;
    const of::annotations_overview overview =
        of::read_annotations_overview(page("annotations-overview.html"));
    EXPECT_EQ(overview.unread, std::vector<std::string>{});
    std::vector<of::annotation_row> rows = overview.rows;
    std::ranges::sort(rows, {}, &of::annotation_row::path);
    std::vector<std::string> got, want;
    for (const of::annotation_row& o : rows) got.push_back(image(o));
    for (const of::annotation_row& o : c.overview) want.push_back(image(o));
    EXPECT_EQ(got, want);
    for (const auto& [name, marks] : c.pages) EXPECT_EQ(page_marks(page(name)), marks) << name;
    // The tables agree: each inspection counts each annotation once.
    for (S k : ann::counted_kinds) {
        utils::natural base = 0, now = 0, expected = 0;
        for (const mt::file_info* f : mt::file_info_seqs::view(r.lists.all_files)) {
            if (mt::has_been_renamed(f->presence)) continue;
            base += counts(r, f).base(k);
            now += counts(r, f).now(k);
        }
        for (const src& f : c.first)
            expected += static_cast<utils::natural>(
                std::ranges::count(f.notes, k, [](const note& n) { return n.kind; }));
        EXPECT_EQ(base, expected) << be::be_messages::readable_subkind(k);
        EXPECT_EQ(now, expected) << be::be_messages::readable_subkind(k);
    }
}

const std::vector<note> p_notes = {{S::PROCEDURE_ANNOTATION, "p", "p"},
                                   {S::PRECONDITION_ANNOTATION, "p", "A"},
                                   {S::POSTCONDITION_ANNOTATION, "p", "R"}};
const note other_pre{S::PRECONDITION_ANNOTATION, "p", "B"};
// Base, dropped, added and now of one kind.
const test_support::overview_figures::counts gone{1, 1, 0, 0}, came{0, 0, 1, 1}, kept{1, 0, 0, 1},
    none{};

INSTANTIATE_TEST_SUITE_P(
    Histories, AnnotationMoves,
    ::testing::Values(
        move_case{"FileRenamed",
                  {{"a.adb", "", p_notes}},
                  {{"b.adb", "", p_notes}},
                  {{'-', "a.adb", {gone, none, gone}}, {'+', "b.adb", {came, none, came}}},
                  {{"a.adb-annots.html", {"- p", "pre A -", "post R -"}},
                   {"b.adb-annots.html", {"+ p", "pre A +", "post R +"}}}},
        move_case{"FileMovedIntoAPackage",
                  {{"a.adb", "", p_notes}},
                  {{"p/a.adb", "p", p_notes}},
                  {{'-', "a.adb", {gone, none, gone}}, {'+', "p/a.adb", {came, none, came}}},
                  {{"a.adb-annots.html", {"- p", "pre A -", "post R -"}},
                   {"p/a.adb-annots.html", {"+ p", "pre A +", "post R +"}}}},
        move_case{"FileTakenOverBySameNamedFileInAnotherFolder",
                  {{"x/a.adb", "p", p_notes}},
                  {{"y/a.adb", "p", p_notes}},
                  {{' ', "p/a.adb", {kept, none, kept}}},
                  {{"p/a.adb-annots.html", {"  p", "pre A U", "post R U"}}}},
        // One procedure name in two files: each shows and counts its own.
        move_case{"PostconditionMovedToAnotherFileOfTheProcedureName",
                  {{"a.adb", "", p_notes}, {"q/b.adb", "q", {p_notes[0], other_pre}}},
                  {{"a.adb", "", {p_notes[0], p_notes[1]}},
                   {"q/b.adb", "q", {p_notes[0], other_pre, p_notes[2]}}},
                  {{' ', "a.adb", {kept, none, gone}}, {' ', "q/b.adb", {kept, none, came}}},
                  {{"a.adb-annots.html", {"  p", "pre A U", "post R -"}},
                   {"q/b.adb-annots.html", {"  p", "pre B U", "post R +"}}}}));

// Each annotation row of a file's page as its mark ('U', '-' or '+'), kind,
// text (as the page writes it) and date of first appearance, in page order.
std::vector<std::string> dated_rows(const std::string& page) {
    static const std::regex row(
        R"(<TD align="center">(?:<B><FONT family="courier">)?([-+U])(?:</B></FONT>)?</TD>)"
        R"(\s*<td align="center">([^<]*)</td><td>([^<]*)</td><td align="center">([^<]*)</td>)");
    std::vector<std::string> rows;
    for (std::sregex_iterator i(page.begin(), page.end(), row), end; i != end; ++i)
        rows.push_back((*i)[1].str() + " " + (*i)[2].str() + " " + (*i)[3].str() + " " +
                       (*i)[4].str());
    return rows;
}

// One history for AnnotationDates: the files of each run, the dated rows of
// the pages, and the run the last is compared with.
struct dated_case {
    const char* name;
    std::vector<std::vector<src>> runs;
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    db::inspection_id_type base = 1;
};

void PrintTo(const dated_case& c, std::ostream* os) { *os << c.name; }

class AnnotationDates : public Annotations, public ::testing::WithParamInterface<dated_case> {};

// An annotation is dated, like its mark, by the file whose page shows it:
// the start of the first inspection in which that file (or a file whose
// page it goes on from: the gone file whose page it takes over, and each
// file that one's page went on from, while it held the page) reported it,
// not that of another file that reported it earlier.  Run n starts on
// 2026-01-0n; the last is compared with the first unless the case says
// otherwise.
TEST_P(AnnotationDates, AnAnnotationIsDatedByTheFileThatReportsIt) {
    const dated_case& c = GetParam();
    config().database_path = intern(dir.file("db"));
    settings.has_history_database = true;
    db::inspection_id_type id = 0;
    for (const std::vector<src>& files : c.runs) run(++id, files);
    write(id, c.base);
    for (const auto& [name, rows] : c.pages) EXPECT_EQ(dated_rows(page(name)), rows) << name;
}

const note d_proc{S::PROCEDURE_ANNOTATION, "p", "p"};
const note d_pre{S::PRECONDITION_ANNOTATION, "p", "X > 0"};
const note d_post{S::POSTCONDITION_ANNOTATION, "p", "R"};
const note d_pre_y{S::PRECONDITION_ANNOTATION, "p", "Y"};
const std::string day1 = "2026-01-01 10:00:00", day2 = "2026-01-02 10:00:00",
                  day3 = "2026-01-03 10:00:00";
// A file of the page a.adb in the folder d<n> (a run's own) with the
// annotations.
src in_folder(int n, std::vector<note> notes) {
    return {"d" + std::to_string(n) + "/a.adb", "", std::move(notes)};
}

INSTANTIATE_TEST_SUITE_P(
    Histories, AnnotationDates,
    ::testing::Values(
        // The second file gains the precondition the first had.
        dated_case{"AProcedureOfTwoFiles",
                   {{{"a.adb", "", {d_proc, d_pre}}, {"b.adb", "", {d_proc}}},
                    {{"a.adb", "", {d_proc, d_pre}}, {"b.adb", "", {d_proc, d_pre}}}},
                   {{"a.adb-annots.html", {"U pre X &gt; 0 " + day1}},
                    {"b.adb-annots.html", {"+ pre X &gt; 0 " + day2}}}},
        // The same a run later: the second file's first inspection, not the
        // current one.
        dated_case{"AProcedureOfTwoFilesARunLater",
                   {{{"a.adb", "", {d_proc, d_pre}}, {"b.adb", "", {d_proc}}},
                    {{"a.adb", "", {d_proc, d_pre}}, {"b.adb", "", {d_proc, d_pre}}},
                    {{"a.adb", "", {d_proc, d_pre}}, {"b.adb", "", {d_proc, d_pre}}}},
                   {{"a.adb-annots.html", {"U pre X &gt; 0 " + day1}},
                    {"b.adb-annots.html", {"+ pre X &gt; 0 " + day2}}}},
        dated_case{
            "FileRenamed",
            {{{"a.adb", "", {d_proc, d_pre, d_post}}}, {{"b.adb", "", {d_proc, d_pre, d_post}}}},
            {{"a.adb-annots.html", {"- pre X &gt; 0 " + day1, "- post R " + day1}},
             {"b.adb-annots.html", {"+ pre X &gt; 0 " + day2, "+ post R " + day2}}}},
        dated_case{"FileMovedIntoAPackage",
                   {{{"a.adb", "", {d_proc, d_pre}}}, {{"p/a.adb", "p", {d_proc, d_pre}}}},
                   {{"a.adb-annots.html", {"- pre X &gt; 0 " + day1}},
                    {"p/a.adb-annots.html", {"+ pre X &gt; 0 " + day2}}}},
        dated_case{"FileTakenOverBySameNamedFileInAnotherFolder",
                   {{{"x/a.adb", "p", {d_proc, d_pre}}}, {{"y/a.adb", "p", {d_proc, d_pre}}}},
                   {{"p/a.adb-annots.html", {"U pre X &gt; 0 " + day1}}}},
        dated_case{"PostconditionMovedToAnotherFileOfTheProcedureName",
                   {{{"a.adb", "", {d_proc, d_pre, d_post}}, {"q/b.adb", "q", {d_proc}}},
                    {{"a.adb", "", {d_proc, d_pre}}, {"q/b.adb", "q", {d_proc, d_post}}}},
                   {{"a.adb-annots.html", {"U pre X &gt; 0 " + day1, "- post R " + day1}},
                    {"q/b.adb-annots.html", {"+ post R " + day2}}}},
        // The page of a.adb taken over twice, d1 -> d2 -> d3: X, new with
        // d2, dates from run 2 against the first run, whose d1 the last run
        // takes over, and against the second, whose d2 it takes over; Y
        // from run 1 in both.
        dated_case{"PageTakenOverTwice",
                   {{in_folder(1, {d_proc, d_pre_y})},
                    {in_folder(2, {d_proc, d_pre, d_pre_y})},
                    {in_folder(3, {d_proc, d_pre, d_pre_y})}},
                   {{"a.adb-annots.html", {"+ pre X &gt; 0 " + day2, "U pre Y " + day1}}}},
        dated_case{"PageTakenOverTwiceAgainstTheRunBefore",
                   {{in_folder(1, {d_proc, d_pre_y})},
                    {in_folder(2, {d_proc, d_pre, d_pre_y})},
                    {in_folder(3, {d_proc, d_pre, d_pre_y})}},
                   {{"a.adb-annots.html", {"U pre X &gt; 0 " + day2, "U pre Y " + day1}}},
                   2},
        // Three takeovers, d1 -> d2 -> d3 -> d4, against the first run and
        // against the third.
        dated_case{"PageTakenOverThreeTimes",
                   {{in_folder(1, {d_proc, d_pre_y})},
                    {in_folder(2, {d_proc, d_pre, d_pre_y})},
                    {in_folder(3, {d_proc, d_pre_y})},
                    {in_folder(4, {d_proc, d_pre, d_pre_y})}},
                   {{"a.adb-annots.html", {"+ pre X &gt; 0 " + day2, "U pre Y " + day1}}}},
        dated_case{"PageTakenOverThreeTimesAgainstTheRunBefore",
                   {{in_folder(1, {d_proc, d_pre_y})},
                    {in_folder(2, {d_proc, d_pre, d_pre_y})},
                    {in_folder(3, {d_proc, d_pre_y})},
                    {in_folder(4, {d_proc, d_pre, d_pre_y})}},
                   {{"a.adb-annots.html", {"+ pre X &gt; 0 " + day2, "U pre Y " + day1}}},
                   3},
        // A run without the page between d1 and d3: against that run d3 is
        // new, no file's rename, and dates what it reports by its own runs.
        dated_case{"PageLeftForARunIsNoTakeover",
                   {{in_folder(1, {d_proc, d_pre_y})},
                    {{"b.adb", "", {d_proc}}},
                    {in_folder(3, {d_proc, d_pre, d_pre_y})}},
                   {{"a.adb-annots.html", {"+ pre X &gt; 0 " + day3, "+ pre Y " + day3}}},
                   2}));

// A name that holds HTML and script meta characters stays text in the
// pages, an attribute value in their links and a string in their scripts.
TEST_F(Annotations, OddNamesStayTextAttributesAndStrings) {
    const std::string nick = "a<b>&'q\".adb";
    run(1, {{nick,
             "p'q",
             {{S::PROCEDURE_ANNOTATION, "f", "f<x>"}, {S::PRECONDITION_ANNOTATION, "f", "x'<y"}}}});
    write(1, 1);
    const test_support::html_document overview(page("annotations-overview.html"));
    ASSERT_TRUE(overview.parsed());
    EXPECT_EQ(overview.attributes("a", "title"), (std::vector<std::string>{"p'q/" + nick}));
    EXPECT_EQ(overview.attributes("a", "href"),
              (std::vector<std::string>{"p'q/" + nick + "-annots.html"}));
    EXPECT_EQ(overview.attributes("a", "onclick"),
              (std::vector<std::string>{
                  "opener.annotation_popup_or_give_focus('p\\x27q', "
                  "'a\\x3Cb\\x3E&\\x27q\\x22.adb-annots.html', true, '#', 'annotations_000')"}));
    const std::string text = page("p'q/" + nick + "-annots.html");
    const test_support::html_document doc(text);
    ASSERT_TRUE(doc.parsed());
    EXPECT_EQ(doc.attributes("body", "onload"),
              (std::vector<std::string>{"opener.annotation_file_onload(window,'p\\x27q/"
                                        "a\\x3Cb\\x3E&\\x27q\\x22.adb-annots.html', "
                                        "'1', 'FALSE')"}));
    EXPECT_EQ(doc.attributes("a", "href"), (std::vector<std::string>{nick + "-frameset.html"}));
    EXPECT_EQ(doc.attributes("a", "onclick"),
              (std::vector<std::string>{
                  "go_to_source(2,'Ann_L2','P','a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html');"}));
    EXPECT_NE(text.find("<TITLE>a&lt;b&gt;&amp;'q&quot;.adb</TITLE>"), std::string::npos);
    EXPECT_NE(text.find("x'&lt;y"), std::string::npos);
}

// A failure while one file is handled is logged and passed on; with the
// fault-tolerant switch the file is skipped and the others are written.
TEST_F(Annotations, AFailingFileStopsTheReportUnlessFaultTolerant) {
    run(1, {alpha1, {"solo.adb", "", {{S::PROCEDURE_ANNOTATION, "only", "only"}}}});
    // The procedure of solo.adb names a module and procedure that are not
    // stored: the file cannot be handled.
    std::vector<db::message_id_type> procedures;
    dbx::messages_tables::iterate(
        dbx::the_tables().subprogram_annotation_messages, [&](const db::message_record& m) {
            if (db::text(dbx::source_file(m.source_id).file_name).ends_with("solo.adb"))
                procedures.push_back(m.message_id);
        });
    ASSERT_EQ(procedures.size(), 1u);
    dbx::stored_message(procedures[0]).message_key.locator_id = 999'999;
    EXPECT_THROW(write(1, 1), std::exception);
    utils::debugging::fault_tolerant = true;
    EXPECT_NO_THROW(write(1, 1));
    utils::debugging::fault_tolerant = false;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/html/annotations-overview.html"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/html/p/alpha.adb-annots.html"));
}

// Something the run did not make at the name of one file's annotation page,
// or a file at the name of its package folder: that page alone is left
// out, its failure kept with its name and the reason, and every other page
// and the overview are written as without it.
TEST_F(Annotations, ABlockedAnnotationPageCostsNoOtherPage) {
    run(1, {alpha1, {"solo.adb", "", {{S::PROCEDURE_ANNOTATION, "only", "only"}}}});
    const std::filesystem::path html = dir.path() / "out/html";
    write(1, 1);
    const std::map<std::string, std::string> without = test_support::tree_of(html);
    const struct {
        std::string entry;  // below html/
        bool folder;
        std::string reason;
    } shapes[] = {{"solo.adb-annots.html", true, ":Errno 21: Is a directory"},
                  {"p/alpha.adb-annots.html", true, ":Errno 21: Is a directory"},
                  {"p", false, " already exists"}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.entry);
        std::filesystem::remove_all(html);
        utils::output::guarded_folders::forget_folder(html.string());
        std::filesystem::create_directories(s.folder ? html / s.entry : html);
        if (!s.folder) std::ofstream(html / s.entry) << "the user's\n";
        const report r = write(1, 1);
        ASSERT_EQ(r.not_written.size(), 1u);
        try {
            std::rethrow_exception(r.not_written[0]);
        } catch (const utils::exceptions::exception& e) {
            EXPECT_EQ(e.message(), " " + (html / s.entry).string() + s.reason);
        }
        std::map<std::string, std::string> expected;
        for (const auto& [name, text] : without)
            if (name != s.entry && !name.starts_with(s.entry + "/")) expected.emplace(name, text);
        std::map<std::string, std::string> found = test_support::tree_of(html);
        found.erase(s.entry);
        EXPECT_EQ(test_support::changes(expected, found), "");
    }
}

// The debug flag "annotations_" traces the tables on standard output: a
// renamed file, each file's procedures with their annotations, and its
// precondition counts by lineage.  The pages are the same.
TEST_F(Annotations, TheDebugFlagTracesTheTables) {
    config().database_path = intern(dir.file("db"));
    settings.has_history_database = true;
    run(1, {{"a/moved.adb",
             "m",
             {{S::PROCEDURE_ANNOTATION, "m1", "m1"}, {S::PRECONDITION_ANNOTATION, "m1", "K"}}}});
    run(2, {{"b/moved.adb",
             "m",
             {{S::PROCEDURE_ANNOTATION, "m2", "m2"}, {S::PRECONDITION_ANNOTATION, "m2", "L"}}}});
    const std::vector<const char*> argv = {"annotations", "-dbg-on", "annotations_"};
    utils::command_line::initialize(static_cast<int>(argv.size()), argv.data());
    db::command_arguments::process_command_line();
    ann::initialize();
    std::string trace;
    {
        test_capture::fd_capture out(1);
        write(2, 1);
        trace = out.text();
    }
    for (const std::string line :
         {"src/a/moved.adb (renamed)\n", "building list of procs for src/b/moved.adb\n",
          "\nm1\nm2\n", "Proc annotations for m1\n", "   pre  K\n \n", "Proc annotations for m2\n",
          "   pre  L\n \n",
          "dropped precondition count => 1\nunchanged precondition count => 0\nadded precondition "
          "count => 1\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;
}

using AnnotationPopUp = test_support::report_state_test;

TEST_F(AnnotationPopUp, Expression) {
    EXPECT_EQ(
        ann::html::popup_for_annotation("a/b", "f.adb-annots.html", false, "#x", "top", "000"),
        "top.annotation_popup_or_give_focus('a/b', 'f.adb-annots.html', false, '#x', "
        "'annotations_000')");
}

}  // namespace
