#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include "support/regex.hpp"
#include <set>
#include <string>
#include <vector>

#include "db/command_arguments.hpp"
#include "db/xml/database.hpp"
#include "st/db_message_patterns.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_patterns.hpp"
#include "st/output_paths.hpp"
#include "support/golden_files.hpp"
#include "support/history_database.hpp"
#include "support/html_document.hpp"
#include <libxml/xmlerror.h>
#include "support/message_directory.hpp"
#include "support/scratch_region.hpp"
#include "utils/command_line.hpp"
#include "utils/files.hpp"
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
        // Stored names are relative to the library's directory.
        dbx::inspection(2).library_path = intern(dir.path().string() + "/");
        dbx::inspection(2).original_library_path = dbx::inspection(2).library_path;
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
    void make_file(const std::string& name, const std::string& package, int checks, const std::string& text = "x\n") {
        const db::spelling file = source(name);
        dir.write_file("src/" + name, text);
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
        last_history_ = dbx::add_one_message_history(table, r.message_id, utils::messages::source_position(line, 1),
                                                     index, file_rec_->history_id);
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
        t.message_age_mapping = &ages_;
        return t;
    }

    template <class F>
    static std::string written(F&& f) {
        utils::output::streams::storage::stream s;
        f(s);
        return s.contents();
    }

    // The pages of the file, written into html/<package>, by name.
    std::map<std::string, std::string> pages_of(const std::string& package, bool through_source_search = true) {
        st::output_paths::set_message_directory(dir.file("out"));
        const std::string page_dir = dir.file("out/html") + (package.empty() ? "" : "/" + package);
        if (through_source_search)
            gen_html_listing(page_dir, tables());
        else
            gen_html_listing_for_source("", page_dir, tables());
        std::map<std::string, std::string> result;
        for (const auto& e : std::filesystem::directory_iterator(page_dir))
            result[e.path().filename().string()] = test_support::scratch_directory::read_file(e.path().string());
        return result;
    }

    std::string summary_page() {
        source_pages pages(tables());
        return written([&](out_stream& s) { pages.write_summary_page(s); });
    }

    db::source_history_record* file_rec_ = nullptr;
    db::message_history_id_type last_history_ = db::no_message_history_id;
    mt::file_info file_;
    mt::module_rec module_;
    std::deque<mt::proc_rec> procs_;
    std::deque<mt::line_with_messages_rec> lines_;
    mt::message_to_age_mapping ages_;
    void mark_new(const db::message_record* m) { mt::message_to_age_mappings::insert(ages_, *m, mt::age_rec{true}); }
    st::db_message_patterns::comparison_inspection_function previous_comparison_ = nullptr;
    // The tables a test builds are freed with its region.
    test_support::scratch_region region_{"Source_Pages_Test_Pool"};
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
    mark_new(high);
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

// A precondition check links to its callee's frameset, from the html
// folder, at the anchor of the callee's precondition.
TEST_F(SourcePagesTest, PreconditionCheckLinksToTheCallee) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("stack.adb", "lib", 0);
    const db::source_history_id_type callee = file_rec_->history_id;
    make_file("router.adb", "net", 1);
    db::message_record* check = message(S::PRECONDITION_CHECK, "Stack.Pop: S /= null", 5, 1);
    dbx::add_one_precondition_check(last_history_, 2, utils::messages::source_position(12, 4), intern("Stack"), callee);
    source_pages pages(tables());
    const std::string row =
        written([&](out_stream& s) { pages.print_entry_source_error_msg_tbl(s, *check, "", false, 5); });
    EXPECT_NE(row.find("<TD><A HREF=\"../lib/stack.adb-frameset.html\" TARGET=\"main_frame_000\" "
                       "onClick=\"precond_click(12,'12-P2','lib/stack.adb-frameset.html')\">"),
              std::string::npos)
        << row;
}

// The callee's frameset from the html folder: its package path, none for a
// callee without package or of the package "Unknown"; a check without its
// callee record names the stand-ins the database gives.
TEST_F(SourcePagesTest, PreconditionCalleeFramesetFromTheHtmlFolder) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    const struct {
        const char* package;
        bool with_callee;
        const char* frameset;
    } cases[] = {
        {"lib/deep", true, "lib/deep/stack.adb-frameset.html"},
        {"", true, "stack.adb-frameset.html"},
        {"Unknown", true, "stack.adb-frameset.html"},
        {"Unknown2", true, "Unknown2/stack.adb-frameset.html"},
        {"lib", false, "Unknown_Package/Source not found-frameset.html"},
    };
    int index = 1;
    for (const auto& c : cases) {
        const std::string callee_dir = "callee" + std::to_string(index);
        std::filesystem::create_directories(dir.path() / "src" / callee_dir);
        make_file(callee_dir + "/stack.adb", c.package, 0);
        const db::source_history_id_type callee = file_rec_->history_id;
        make_file("router.adb", "net", 1);
        db::message_record* check =
            message(S::PRECONDITION_CHECK, "Stack.Pop: S /= null " + std::to_string(index), 5, index);
        if (c.with_callee)
            dbx::add_one_precondition_check(last_history_, 2, utils::messages::source_position(12, 4), intern("Stack"),
                                            callee);
        EXPECT_EQ(html_frameset_file_name_for_precond_from_root(*file_rec_, *check), c.frameset) << c.package;
        ++index;
    }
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

// An Ada source with every kind of line: plain lines, a method header with
// its annotations shown as comments (the 11th precondition and the 6th
// presumption cut to "..."), a line of mixed levels with a new message, a
// line with an informational message only, and a record past the end of
// the text; the three lines with countable errors have the navigation
// between them.
constexpr std::string_view router_text =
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
        db::message_record* proc = message(S::PROCEDURE_ANNOTATION, "procedure Route (X : access Integer)", 3, 1);
        std::vector<db::message_record*> anns;
        for (int i = 1; i <= 11; ++i)
            anns.push_back(message(S::PRECONDITION_ANNOTATION, "X.all /= " + std::to_string(i), 3, 1 + i));
        for (int i = 1; i <= 6; ++i)
            anns.push_back(message(S::PRESUMPTION_ANNOTATION, "Ext.Op'Result < 2**31 - " + std::to_string(i), 3, 12 + i));
        anns.push_back(message(S::POSTCONDITION_ANNOTATION, "X.all in 0 .. 3", 3, 19));
        db::message_record* high = message(S::ARRAY_INDEXING_CHECK, "high: X.all in Table'Range", 5, 20);
        db::message_record* info5 = message(S::NON_ANALYZED_CALL_WARNING, "Call to Table not analyzed", 5, 21);
        db::message_record* medium = message(S::NUMERIC_OVERFLOW_CHECK, "medium: X.all + 1 <= 2**31 - 1", 5, 22);
        db::message_record* info6 = message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext.Op not analyzed", 6, 23);
        db::message_record* low = message(S::RAISE_CHECK, "false", 8, 24);
        db::message_record* beyond = message(S::INVALID_CHECK, "X.all'Valid", 14, 25);
        add_line(3, {proc});
        add_line(5, {high, info5, medium});
        add_line(6, {info6});
        add_line(8, {low});
        add_line(14, {beyond});
        mark_new(high);
        mt::proc_rec& route = method("Route", 3,
                                     {{S::ARRAY_INDEXING_CHECK, L::HIGH, lineage_enum::ADDED, 5},
                                      {S::NUMERIC_OVERFLOW_CHECK, L::MEDIUM, lineage_enum::UNCHANGED, 5},
                                      {S::RAISE_CHECK, L::LOW, lineage_enum::UNCHANGED, 8},
                                      {S::INVALID_CHECK, L::LOW, lineage_enum::UNCHANGED, 14}});
        route.proc_annotations = db::message_seqs::to_seq(std::span<db::message_record* const>(anns));
    }
};

// Every link of the file's pages that names a page of the file and an
// anchor finds that anchor there; in-page links find theirs.
void expect_links_resolve(const std::map<std::string, std::string>& pages) {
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

// What the HTML parser reports about the page, other than what the pages'
// fixed texts are known to hold and a browser mends without a change of
// structure: repeated ids, "&nbsp" without ';', <wbr>, a closing </P>
// after a table, and the end tags of the bold, italic and courier marks
// written in the opposite order.
std::vector<std::string> structural_parse_errors(const std::string& page) {
    std::vector<std::string> errors;
    xmlSetStructuredErrorFunc(&errors, [](void* ctx, xmlError* e) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(e->message != nullptr ? e->message : "");
    });
    xmlDocPtr doc = htmlReadMemory(page.data(), int(page.size()), "page.html", "UTF-8", HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeDoc(doc);
    const char* tolerated[] = {"already defined", "Tag wbr invalid", "expecting ';'", "Unexpected end tag : p\n",
                               "Opening and ending tag mismatch: b and i", "Unexpected end tag : i\n",
                               "Opening and ending tag mismatch: b and font", "Unexpected end tag : font\n"};
    std::erase_if(errors, [&](const std::string& e) {
        return std::any_of(std::begin(tolerated), std::end(tolerated),
                           [&](const char* t) { return e.find(t) != std::string::npos; });
    });
    return errors;
}

TEST_F(ListingPagesTest, PagesOfASourceWithMessages) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    use_database();
    config().gen_message_status = true;
    make_router();
    const auto pages = pages_of("net");
    ASSERT_EQ(pages.size(), 4u);
    test_support::expect_matches_golden("st/html_listings/router.adb.html", pages.at("router.adb.html"));
    test_support::expect_matches_golden("st/html_listings/router.adb-msgs.html", pages.at("router.adb-msgs.html"));
    expect_links_resolve(pages);
    for (const auto& [file, text] : pages) EXPECT_EQ(structural_parse_errors(text), std::vector<std::string>()) << file;
    EXPECT_EQ(file_.file_available, mt::availability_enum::AVAILABLE);
}

// With -dbg-off show_annotations the method's line shows "P/P" linked to
// its annotation table instead of its number, and no comment lines.
TEST_F(ListingPagesTest, AnnotationsSwitchedOff) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    const char* argv[] = {"trindle", "-dbg-off", "show_annotations", "out"};
    utils::command_line::initialize(4, argv);
    db::command_arguments::process_command_line();
    make_router();
    const auto pages = pages_of("net");
    db::command_arguments::reset();
    utils::command_line::reset();
    const std::string& listing = pages.at("router.adb.html");
    EXPECT_NE(listing.find("<A NAME=\"E3\"></A><FONT COLOR=\"black\"><B>    </B></FONT><A ID=\"ID_P3\" "
                           "HREF=\"router.adb-msgs.html#1-Ann\""),
              std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("Preconditions:"), std::string::npos);
    expect_links_resolve(pages);
}

// Without source text the listing page holds the message tables, rows with
// their lines, and the method headers; the navigation after a table has
// "Prev Msg" and "Next Msg" grey.
TEST_F(ListingPagesTest, MissingSource) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_router();
    std::filesystem::remove(dir.file("src/router.adb"));
    const auto pages = pages_of("net");
    test_support::expect_matches_golden("st/html_listings/router.adb-nosrc.html", pages.at("router.adb.html"));
    test_support::expect_matches_golden("st/html_listings/router.adb-nosrc-msgs.html", pages.at("router.adb-msgs.html"));
    const std::string& msgs = pages.at("router.adb-msgs.html");
    EXPECT_EQ(msgs.find("Next Msg</FONT></A>"), std::string::npos);
    EXPECT_NE(msgs.find("<FONT SIZE=\"-1\" COLOR=\"gray\"> Next Msg</FONT>"), std::string::npos);
    EXPECT_EQ(file_.file_available, mt::availability_enum::NOT_AVAILABLE);
    expect_links_resolve(pages);
    for (const auto& [file, text] : pages) EXPECT_EQ(structural_parse_errors(text), std::vector<std::string>()) << file;
}

// A file without line records: the skipped notice, then the whole text
// without links; a dropped file gets its summary page alone.
TEST_F(ListingPagesTest, SkippedAndDroppedFiles) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 0, std::string(router_text));
    const auto pages = pages_of("net");
    const std::string& listing = pages.at("router.adb.html");
    EXPECT_NE(listing.find("<CENTER><H3>File was skipped during inspection.</H3></CENTER>\n<PRE>\n"),
              std::string::npos);
    EXPECT_NE(listing.find("<A NAME=\"E11\"></A>    11  end Router;\n</PRE>"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("<A ID="), std::string::npos);
    source_file_tables t = tables();
    t.is_dropped_file = true;
    st::output_paths::set_message_directory(dir.file("out2"));
    gen_html_listing(dir.file("out2/html"), t);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out2/html/router.adb-sum.html")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out2/html")),
                            std::filesystem::directory_iterator()),
              1);
}

// A Java source inside a .jar: the listing shows the member's text.
TEST_F(ListingPagesTest, SourceInsideAJar) {
    st::languages::language_scope java(st::languages::source_language::JAVA_LANGUAGE);
    const std::string text = "package com.acme;\nclass Widget {\n  int size(int[] a) { return a[3]; }\n}\n";
    std::filesystem::create_directories(dir.path() / "lib");
    test_support::add_to_jar(dir.path() / "lib" / "classes.jar", "com/acme/Widget.java", text);
    const db::spelling file = intern(dir.file("lib/classes.jar/com/acme/Widget.java"));
    dbx::add_file(file, intern("com/acme"), intern("JAVA_LANGUAGE"), file);
    const db::source_file_id_type id = dbx::get_source_file_id(db::path_relative_to_library(file));
    file_rec_ = &dbx::source_version(dbx::get_history_file_id(
        id, utils::files::image(utils::files::get_timestamp(dir.file("lib/classes.jar")))));
    file_.file_rec = *file_rec_;
    file_.file_name = dbx::source_file_name(*file_rec_);
    add_line(3, {message(S::ARRAY_INDEXING_CHECK, "a.length > 3", 3, 1, "size")});
    method("size", 3, {{S::ARRAY_INDEXING_CHECK, L::LOW, lineage_enum::ADDED, 3}}).module_name = intern("Router");
    const auto pages = pages_of("com/acme");
    test_support::expect_matches_golden("st/html_listings/Widget.java.html", pages.at("Widget.java.html"));
    EXPECT_EQ(file_.file_available, mt::availability_enum::AVAILABLE);
    expect_links_resolve(pages);
}

// A source whose messages are all informational: no Last/First links, no
// "err" anchors and no navigation.
TEST_F(ListingPagesTest, NoCountableError) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 0, std::string(router_text));
    add_line(6, {message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext.Op not analyzed", 6, 1)});
    const auto pages = pages_of("net");
    const std::string& msgs = pages.at("router.adb-msgs.html");
    for (const char* absent : {"Last Msg", "First Msg", "NAME=\"err", "Prev Msg", "Next Msg"})
        EXPECT_EQ(msgs.find(absent), std::string::npos) << absent;
    EXPECT_NE(pages.at("router.adb.html").find("style=\"text-decoration:none\""), std::string::npos);
}

}  // namespace
