#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/xml/database.hpp"
#include "st/db_message_patterns.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns.hpp"
#include "support/golden_files.hpp"
#include "support/history_database.hpp"
#include "support/html_document.hpp"
#include "utils/output/streams/storage.hpp"

namespace {

using namespace st::html_listings;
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

class SourcePagesTest : public test_support::history_database_test {
protected:
    void SetUp() override {
        history_database_test::SetUp();
        mt::initialize();
        st::message_patterns::reset();
        previous_comparison_ = st::db_message_patterns::set_comparison_inspection_function([] { return 1; });
        config().diffable_output = true;
        st::html_output::gen_unique_window_id();
        start_inspection(1, 2);
        // Texts holding "high" or "medium" get those levels; other checks
        // are LOW, informational warnings INFORMATIONAL.
        st::message_leveling_and_suppression::read_message_pattern_configuration_files(dir.write_file(
            "patterns.xml",
            "<Message_Patterns>"
            "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern><String_Specifier "
            "Name_Of_String_Attribute=\"TEXT\" String_To_Match=\"*high*\"/></Message_Pattern></Message_Rule>"
            "<Message_Rule Matching_Probability=\"MEDIUM\"><Message_Pattern><String_Specifier "
            "Name_Of_String_Attribute=\"TEXT\" String_To_Match=\"*medium*\"/></Message_Pattern></Message_Rule>"
            "</Message_Patterns>"));
    }
    void TearDown() override {
        st::db_message_patterns::set_comparison_inspection_function(previous_comparison_);
        st::message_patterns::reset();
        history_database_test::TearDown();
    }

    void use_database() { config().database_path = intern(dir.file("hist")); }

    // The file under src/ with its package, stored as a version of the
    // current inspection.
    void make_file(const std::string& name, const std::string& package, int checks) {
        const db::spelling file = source(name);
        dbx::add_file(file, intern(package), intern(name.ends_with(".java") ? "JAVA_LANGUAGE" : "ADA_LANGUAGE"),
                      file);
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
        const auto r = dbx::add_one_message(intern(text), utils::spellings::no_spelling, file_rec_->source_id, key, 1);
        db::message_table_enum table;
        dbx::table_of(kind, table);
        dbx::add_one_message_history(table, r.message_id, utils::messages::source_position(line, 1), index,
                                     file_rec_->history_id);
        return &dbx::stored_message(r.message_id);
    }

    void add_line(int line, std::vector<db::message_record*> msgs) {
        lines_.push_back({});
        lines_.back().line = line;
        lines_.back().messages = db::message_seqs::to_seq(std::span<db::message_record* const>(msgs));
    }

    mt::proc_rec& method(const std::string& name, int line, std::vector<count_entry> counts = {}) {
        mt::proc_rec& p = procs_.emplace_back();
        p.proc_name = intern(name);
        p.module_name = intern("Router");
        p.srcpos = utils::messages::source_position(line, 4);
        for (const count_entry& c : counts) {
            p.error_counts[c.lineage][c.level] += 1;
            p.proc_error_summary[c.lineage][c.kind][c.level] += 1;
            if (p.proc_error_line[static_cast<int>(c.kind)] == 0) p.proc_error_line[static_cast<int>(c.kind)] = c.line;
            file_.error_counts[c.lineage][c.level] += 1;
            file_.file_error_summary[c.lineage][c.kind][c.level] += 1;
        }
        return p;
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
        t.which_database = config().database_path;
        t.inspection_id = 2;
        t.old_inspection_id = 1;
        t.line_seq = mt::line_with_messages_seqs::to_seq(std::span<mt::line_with_messages_rec* const>(ls));
        t.modules_in_file = mt::module_seqs::to_seq(std::span<mt::module_rec* const>(ms));
        t.current_file_info = &file_;
        t.message_is_new = [this](const db::message_record& m) { return new_ids_.count(m.message_id) != 0; };
        return t;
    }

    template <class F>
    static std::string written(F&& f) {
        utils::output::streams::storage::stream s;
        f(s);
        return s.contents();
    }

    std::string summary_page() {
        source_pages pages(tables());
        return written([&](out_stream& s) { pages.write_summary_page(s); });
    }

    db::source_history_record* file_rec_ = nullptr;
    mt::file_info file_;
    mt::module_rec module_;
    std::deque<mt::proc_rec> procs_;
    std::deque<mt::line_with_messages_rec> lines_;
    std::set<db::message_id_type> new_ids_;
    st::db_message_patterns::comparison_inspection_function previous_comparison_ = nullptr;
};

// Every in-page link target (HREF="#x" and push_new_sum_anchor('x')) is
// named by an anchor of the page.
void expect_anchors_exist(const std::string& page) {
    test_support::html_document doc(page);
    ASSERT_TRUE(doc.parsed());
    std::set<std::string> names;
    for (const std::string& n : doc.attributes("a", "name")) names.insert(n);
    for (const std::string& href : doc.attributes("a", "href"))
        if (href.starts_with("#")) {
            EXPECT_TRUE(names.count(href.substr(1))) << href;
        }
    const std::regex push("push_new_sum_anchor\\('([^']*)'\\)");
    for (const std::string& click : doc.attributes("a", "onclick")) {
        std::smatch m;
        if (std::regex_search(click, m, push) && m[1] != "#") {
            EXPECT_TRUE(names.count(m[1])) << click;
        }
    }
}

// An Ada file with a history database: hot spots with ties, an operator
// whose name holds '"' and '<', a method that does not return, one that
// fails on every call, a dropped method and a kind whose messages were all
// dropped.
TEST_F(SourcePagesTest, SummaryPageWithDatabase) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    use_database();
    make_file("router.adb", "net", 12);
    db::message_record* high1 = message(S::ARRAY_INDEXING_CHECK, "high index", 10, 3);
    db::message_record* high2 = message(S::ARRAY_INDEXING_CHECK, "high bound", 10, 4);
    add_line(10, {high1, high2});
    add_line(20, {message(S::NUMERIC_RANGE_CHECK, "x in 1 .. 3", 20, 7, "\"<\"")});
    add_line(30, {message(S::NUMERIC_RANGE_CHECK, "y in 1 .. 3", 30, 9, "Tie_B")});
    add_line(40, {message(S::NUMERIC_RANGE_CHECK, "z in 1 .. 3", 40, 11, "Tie_A")});
    method("Route", 8,
           {{S::ARRAY_INDEXING_CHECK, L::HIGH, lineage_enum::ADDED, 10},
            {S::ARRAY_INDEXING_CHECK, L::HIGH, lineage_enum::UNCHANGED, 10},
            {S::NUMERIC_RANGE_CHECK, L::MEDIUM, lineage_enum::DROPPED, 12}});
    method("\"<\"", 18, {{S::NUMERIC_RANGE_CHECK, L::LOW, lineage_enum::ADDED, 20}});
    method("Reset", 24).procedure_does_not_return = true;
    method("Tie_B", 28, {{S::NUMERIC_RANGE_CHECK, L::LOW, lineage_enum::ADDED, 30}});
    method("Tie_A", 38, {{S::NUMERIC_RANGE_CHECK, L::LOW, lineage_enum::ADDED, 40}});
    method("Check_All", 44).check_fails_on_every_call = true;
    method("Gone", 50, {{S::DIVIDE_BY_ZERO_CHECK, L::LOW, lineage_enum::DROPPED, 52}}).is_dropped = true;
    method("Idle", 60);
    const std::string page = summary_page();
    test_support::expect_matches_golden("st/html_listings/router.adb-sum.html", page);
    expect_anchors_exist(page);
    // The operator's name is text, not markup.
    test_support::html_document doc(page);
    const auto cells = doc.texts("td");
    EXPECT_NE(std::find(cells.begin(), cells.end(), "\"<\""), cells.end());
}

// A Java file without messages and without a history database: no hot
// spots, the methods table first without a "top" link, plain method names
// except for the method that fails on every call.
TEST_F(SourcePagesTest, SummaryPageWithoutMessages) {
    st::languages::language_scope java(st::languages::source_language::JAVA_LANGUAGE);
    make_file("Widget.java", "com/acme", 0);
    method("paint", 5);
    method("resize", 9).check_fails_on_every_call = true;
    const std::string page = summary_page();
    test_support::expect_matches_golden("st/html_listings/Widget.java-sum.html", page);
    expect_anchors_exist(page);
    EXPECT_EQ(page.find("Hot Spots"), std::string::npos);
}

TEST_F(SourcePagesTest, DroppedFileHeadingIsGrey) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    use_database();
    make_file("old.adb", "", 0);
    source_file_tables t = tables();
    t.is_dropped_file = true;
    source_pages pages(t);
    const std::string page = written([&](out_stream& s) { pages.write_summary_page(s); });
    EXPECT_NE(page.find("File Summary: <FONT color=\"gray\">old.adb</FONT>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<A HREF=\"old.adb-frameset.html\""), std::string::npos);
}

// The rows of a line are grouped HIGH, MEDIUM, LOW, then informational,
// each group in list order; annotations and messages of level NOT_AN_ERROR
// are left out.
TEST_F(SourcePagesTest, MessageBlockOrdersRowsByLevel) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 3);
    db::message_record* high = message(S::ARRAY_INDEXING_CHECK, "high: i in 1 .. 4294967295", 10, 1);
    db::message_record* info = message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext.Op not analyzed", 10, 2);
    db::message_record* medium = message(S::NUMERIC_RANGE_CHECK, "init'ed X (medium)", 10, 3);
    db::message_record* low = message(S::INVALID_OR_NULL_CHECK, "false", 10, 4);
    add_line(10, {low, high, info, medium});
    source_pages pages(tables());
    const std::string block =
        written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), true); });
    test_support::html_document doc(block);
    const auto rows = doc.texts("tr");
    ASSERT_EQ(rows.size(), 4u) << block;
    EXPECT_NE(rows[0].find("High Prob."), std::string::npos);
    EXPECT_NE(rows[1].find("check if init'ed X (medium)"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("check always fails"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("Info"), std::string::npos);
    EXPECT_NE(block.find("2<SUP>32</SUP>-1"), std::string::npos) << block;
}

// The rows of a line with a history database and message status pages (a
// new message marked "+", the edit icon), and the same line without either
// (no "+" for a message that is new, no edit icon); without source text
// the rows carry the line and no table is opened.
TEST_F(SourcePagesTest, MessageBlockGolden) {
    st::languages::language_scope java(st::languages::source_language::JAVA_LANGUAGE);
    make_file("Widget.java", "com/acme", 3);
    db::message_record* high = message(S::ARRAY_INDEXING_CHECK, "high: a[i] & b < c", 14, 1, "resize");
    db::message_record* info = message(S::NON_ANALYZED_CALL_WARNING, "Call to \"Ext\" not analyzed", 14, 2, "resize");
    add_line(14, {info, high});
    new_ids_.insert(high->message_id);
    std::string text;
    {
        use_database();
        config().gen_message_status = true;
        source_pages pages(tables());
        text += written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), true); });
    }
    {
        config().database_path = utils::spellings::no_spelling;
        config().gen_message_status = false;
        source_pages pages(tables());
        text += written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), true); });
        text += written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), false); });
    }
    test_support::expect_matches_golden("st/html_listings/Widget.java-msg-rows.html", text);
    // Only the run with a history database marks the new message.
    EXPECT_EQ(text.find("courier\">+"), text.rfind("courier\">+"));
    EXPECT_NE(text.find("courier\">+"), std::string::npos);
}

// A method's annotation table: the procedure annotation, then its other
// annotations; rows without level cell, a precondition with the anchor
// that precondition checks link to, a suppressed annotation left out.
TEST_F(SourcePagesTest, AnnotationBlock) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 0);
    db::message_record* proc = message(S::PROCEDURE_ANNOTATION, "procedure Route", 8, 1);
    db::message_record* pre = message(S::PRECONDITION_ANNOTATION, "X /= null", 8, 2);
    db::message_record* post = message(S::POSTCONDITION_ANNOTATION, "Route'Result in 1 .. 3", 8, 3);
    db::message_record* call = message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext not analyzed", 8, 4);
    mt::proc_rec& route = method("Route", 8);
    std::vector<db::message_record*> anns{pre, post, call};
    route.proc_annotations = db::message_seqs::to_seq(std::span<db::message_record* const>(anns));
    source_pages pages(tables());
    const std::string block = written([&](out_stream& s) { pages.print_annotation_block(s, *proc, route); });
    test_support::expect_matches_golden("st/html_listings/router.adb-annotations.html", block);
    EXPECT_NE(block.find("<A NAME=\"8-P"), std::string::npos) << block;
}

// A method name holding markup characters is text in every cell.
TEST_F(SourcePagesTest, MethodNamesAreEscaped) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("ops.adb", "", 0);
    add_line(3, {message(S::NUMERIC_RANGE_CHECK, "x in 1 .. 3", 3, 1, "\"&\"")});
    method("\"&\"", 2, {{S::NUMERIC_RANGE_CHECK, L::LOW, lineage_enum::ADDED, 3}});
    method("Plain_Name", 6);
    const std::string page = summary_page();
    EXPECT_EQ(page.find(">\"&\"<"), std::string::npos) << page;
    EXPECT_NE(page.find("&quot;&amp;&quot;"), std::string::npos);
    EXPECT_NE(page.find("<TD>Plain_Name</TD>"), std::string::npos) << page;
}

}  // namespace
