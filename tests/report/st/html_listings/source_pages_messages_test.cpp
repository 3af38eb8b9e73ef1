#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "source_pages_fixture.hpp"
#include "support/golden_files.hpp"

namespace {

using namespace source_pages_test_support;

// The rows of a line are grouped HIGH, MEDIUM, LOW, then informational,
// each group in list order; annotations and messages of level NOT_AN_ERROR
// are left out.
TEST_F(SourcePagesTest, MessageBlockOrdersRowsByLevel) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 3);
    db::message_record* high =
        message(S::ARRAY_INDEXING_CHECK, "high: i in 1 .. 4294967295", 10, 1);
    db::message_record* info =
        message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext.Op not analyzed", 10, 2);
    db::message_record* medium = message(S::NUMERIC_RANGE_CHECK, "init'ed X (medium)", 10, 3);
    db::message_record* low = message(S::INVALID_OR_NULL_CHECK, "false", 10, 4);
    add_line(10, {low, high, info, medium});
    source_pages pages(run(), tables());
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
    db::message_record* high =
        message(S::ARRAY_INDEXING_CHECK, "high: a[i] & b < c", 14, 1, "resize");
    db::message_record* info =
        message(S::NON_ANALYZED_CALL_WARNING, "Call to \"Ext\" not analyzed", 14, 2, "resize");
    add_line(14, {info, high});
    mark_new(high);
    std::string text;
    {
        use_database();
        settings.gen_message_status = true;
        source_pages pages(run(), tables());
        text += written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), true); });
    }
    {
        config().database_path = utils::spellings::no_spelling;
        settings.has_history_database = false;
        settings.gen_message_status = false;
        source_pages pages(run(), tables());
        text += written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), true); });
        text +=
            written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), false); });
    }
    test_support::expect_matches_golden("st/html_listings/Widget.java-msg-rows.html", text);
    // Only the run with a history database marks the new message.
    EXPECT_EQ(text.find("courier\">+"), text.rfind("courier\">+"));
    EXPECT_NE(text.find("courier\">+"), std::string::npos);
}

// Without source text a row carries its line: the number, or "line ??" for
// the messages of no known line, whose anchor keeps the number that
// stands for it.
TEST_F(SourcePagesTest, RowLineCellWithoutSource) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    const struct {
        int line;
        const char* cell;
    } cases[] = {
        {12, R"(<TD ID="ID_E12"><A NAME="E12"></A>line 12</TD>)"},
        {static_cast<int>(mt::max_line),
         R"(<TD ID="ID_E2097151"><A NAME="E2097151"></A>line ??</TD>)"},
    };
    make_file("router.adb", "net", 2);
    int index = 0;
    for (const auto& c : cases) {
        ++index;
        db::message_record* low =
            message(S::INVALID_OR_NULL_CHECK, "false " + std::to_string(index), 12, index);
        lines_.clear();
        add_line(c.line, {low});
        source_pages pages(run(), tables());
        const std::string block =
            written([&](out_stream& s) { pages.print_message_block(s, lines_.front(), false); });
        EXPECT_NE(block.find(c.cell), std::string::npos) << block;
        EXPECT_EQ(block.find("<table"), std::string::npos) << block;
    }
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
    db::message_record* call =
        message(S::NON_ANALYZED_CALL_WARNING, "Call to Ext not analyzed", 8, 4);
    mt::proc_rec& route = method("Route", 8);
    std::vector<db::message_record*> anns{pre, post, call};
    route.proc_annotations = db::message_seqs::to_seq(std::span<db::message_record* const>(anns));
    source_pages pages(run(), tables());
    const std::string block =
        written([&](out_stream& s) { pages.print_annotation_block(s, *proc, route); });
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
    dbx::add_one_precondition_check(last_history_, 2, utils::messages::source_position(12, 4),
                                    intern("Stack"), callee);
    source_pages pages(run(), tables());
    const std::string row = written(
        [&](out_stream& s) { pages.print_entry_source_error_msg_tbl(s, *check, false, 5); });
    EXPECT_NE(row.find("<TD><A HREF=\"../lib/stack.adb-frameset.html\" TARGET=\"main_frame_000\" "
                       "onClick=\"precond_click(12,'12-P2','lib/stack.adb-frameset.html')\">"),
              std::string::npos)
        << row;
}

// A precondition check links to the page the run shows its callee by: the
// frameset of a callee with every page, the summary of one gone since the
// comparison inspection (its only page), and none for a callee the run
// writes no page of.
TEST_F(SourcePagesTest, PreconditionCheckLinksOnlyToAPageTheRunWrites) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("stack.adb", "lib", 0);
    const db::source_history_id_type callee = file_rec_->history_id;
    const std::string callee_name(db::text(dbx::source_file_name(*file_rec_)));
    make_file("router.adb", "net", 1);
    db::message_record* check = message(S::PRECONDITION_CHECK, "Stack.Pop: S /= null", 5, 1);
    dbx::add_one_precondition_check(last_history_, 2, utils::messages::source_position(12, 4),
                                    intern("Stack"), callee);
    const struct {
        const char* what;
        bool decided;
        bool summary_only;
        const char* cell;
    } cases[] = {
        {"a callee with every page", true, false,
         "<TD><A HREF=\"../lib/stack.adb~1-frameset.html\" TARGET=\"main_frame_000\" "
         "onClick=\"precond_click(12,'12-P2','lib/stack.adb~1-frameset.html')\">"
         "precondition failure</A></TD>"},
        {"a callee gone since the comparison inspection", true, true,
         "<TD><A HREF=\"../lib/stack.adb~1-sum.html\" TARGET=\"main_frame_000\" "
         "onClick=\"precond_click(12,'12-P2','lib/stack.adb~1-sum.html')\">"
         "precondition failure</A></TD>"},
        {"a callee the run shows no page of", false, false, "<TD>precondition failure</TD>"},
    };
    for (const auto& c : cases) {
        st::page_paths::path_map paths;
        if (c.decided) paths[callee_name] = "lib/stack.adb~1";
        std::set<std::string, std::less<>> summary_only;
        if (c.summary_only) summary_only.insert(callee_name);
        st::run_context& r = run();
        r.set_page_paths(st::page_paths::decided_paths(paths, {}), summary_only);
        source_pages pages(r, tables());
        const std::string row = written(
            [&](out_stream& s) { pages.print_entry_source_error_msg_tbl(s, *check, false, 5); });
        EXPECT_NE(row.find(c.cell), std::string::npos) << c.what << "\n" << row;
    }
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
        db::message_record* check = message(
            S::PRECONDITION_CHECK, "Stack.Pop: S /= null " + std::to_string(index), 5, index);
        if (c.with_callee)
            dbx::add_one_precondition_check(
                last_history_, 2, utils::messages::source_position(12, 4), intern("Stack"), callee);
        EXPECT_EQ(precondition_callee_page_from_root(run(), *file_rec_, *check), c.frameset)
            << c.package;
        ++index;
    }
}

}  // namespace
