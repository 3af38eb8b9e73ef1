/*
 * Generates the status page and the message map of one source file in a scratch directory and
 * checks their contents. A writer is made for the file, started with a heading, given rows and map
 * entries, and finished; only then are the two pages read back. Some checks compare with golden
 * files or raw text, others parse the HTML and look at the decoded texts and attributes. A
 * separate test covers which messages are shown at all.
 */
#include "st/message_status/file_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/page_names.hpp"
#include "support/scratch_directory.hpp"

namespace {

using namespace st::message_status::html;
namespace config = st::inspection_configuration;
using be::be_messages::be_message_subkind;
using test_support::scratch_directory;

TEST(StatusPageMessages, OnlyWarningsAndChecksOfAnErrorLevelAreShown) {
    using enum be_message_subkind;
    // Both the kind and the level must qualify. An array indexing check is shown from LOW to HIGH
    // but not at INFORMATIONAL, and HIGH does not help an annotation or an informational warning.
    const struct {
        be_message_subkind kind;
        severity level;
        bool shown;
    } cases[] = {
        {ARRAY_INDEXING_CHECK, severity::LOW, true},
        {ARRAY_INDEXING_CHECK, severity::HIGH, true},
        {DEAD_STORE_WARNING, severity::MEDIUM, true},
        {ARRAY_INDEXING_CHECK, severity::INFORMATIONAL, false},
        {ARRAY_INDEXING_CHECK, severity::NOT_AN_ERROR, false},
        {ARRAY_INDEXING_CHECK, severity::SUPPRESSED, false},
        {PRECONDITION_ANNOTATION, severity::HIGH, false},       // an annotation
        {NON_ANALYZED_CALL_WARNING, severity::HIGH, false},     // informational
        {DEAD_BLOCK_CONTINUATION_WARNING, severity::HIGH, false},
        {PROCEDURE_DOES_NOT_RETURN_ERROR, severity::HIGH, false},  // neither warning nor check
    };
    for (const auto& c : cases) {
        // Only the kind is set in the record; the level is passed beside it, as it is not taken
        // from the message.
        db::message_record m;
        m.message_key.message_kind = c.kind;
        EXPECT_EQ(is_shown_message(m, c.level), c.shown) << be::be_messages::image(c.kind) << " "
                                                          << be::be_messages::image(c.level);
    }
}

// Configuration and current language are global, so they are set up afresh for each test and reset
// afterwards.
class StatusPages : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset();
        st::languages::reset();
        config::inspection().diffable_output = true;
        st::html_output::gen_unique_window_id();
        st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    }
    void TearDown() override {
        st::languages::reset();
        config::reset();
    }
    static status_row row(db::message_id_type id, int line, be_message_subkind kind, severity level, std::string text) {
        status_row r;
        r.message_id = id;
        // All rows have the same unique id, and it shows up as the quoted '4' in the expected
        // links, whatever the line or message id of the row.
        r.unique_id = "4";
        r.line = line;
        r.procedure = "Pkg.Route(x: Integer)";
        r.kind = kind;
        r.level = level;
        r.text = std::move(text);
        r.first_appearance = "0000-00-00";
        return r;
    }
    // Both page names are the file's short name with a suffix added, so the readers here work only
    // for tests that use "router3.adb".
    std::string status_page() const { return scratch_directory::read_file(d_.file("router3.adb-status.html")); }
    std::string map_page() const { return scratch_directory::read_file(d_.file("router3.adb-msgmap.html")); }

    scratch_directory d_{"status_pages"};
    // The heading holds fixed placeholders in place of a date and an inspection id, so the golden
    // pages do not vary between runs. The last member is the base inspection, present here and
    // left out in NothingShown.
    const status_heading diffable{"0000-00-00", "???", std::make_pair(std::string("0000-00-00"), std::string("???"))};
};

// Two messages of one line share the line's id in their links; a dropped
// file's rows are disabled, without links.
TEST_F(StatusPages, CurrentAndDroppedRows) {
    // The frameset path is repeated in the links of the page, while the last argument leads from
    // the page's directory up to shared files such as the user guide.
    file_status_pages pages(d_.path().string(), "router3.adb", "p/router3.adb-frameset.html", "../");
    pages.start(diffable);
    status_row first = row(11, 4, be_message_subkind::ARRAY_INDEXING_CHECK, severity::HIGH, "check that i <= 10");
    first.is_new = true;
    const status_row second = row(12, 4, be_message_subkind::DEAD_STORE_WARNING, severity::LOW, "unused x");
    for (const status_row& r : {first, second}) pages.message_row(r);
    pages.dropped_row(row(13, 9, be_message_subkind::DIVIDE_BY_ZERO_CHECK, severity::MEDIUM, "check that y /= 0"), "9");
    // The map gets entries for the two current rows only; the dropped row is on the status page
    // but not in the map.
    for (const status_row& r : {first, second}) pages.map_entry(r);
    pages.finish();
    test_support::expect_matches_golden("st/message_status/router3.adb-status.html", status_page());
    test_support::expect_matches_golden("st/message_status/router3.adb-msgmap.html", map_page());
    test_support::expect_names_listed(status_page() + map_page());
    const test_support::html_document doc(status_page());
    std::vector<std::string> links;
    for (const std::string& click : doc.attributes("a", "onclick"))
        if (click.starts_with("set_msg_status_anchors")) links.push_back(click);
    EXPECT_EQ(links, std::vector<std::string>(2, "set_msg_status_anchors(4,'4','E','p/router3.adb-frameset.html')"));
    // The single disabled selection belongs to the dropped row.
    EXPECT_EQ(doc.attributes("select", "disabled").size(), 1u);
}

// With every message hidden the map holds only its closing entry; without a
// history database the base key says so.
TEST_F(StatusPages, NothingShown) {
    file_status_pages pages(d_.path().string(), "router3.adb", "router3.adb-frameset.html", "");
    // With no base inspection the heading has to say that there is no database, while the current
    // date and id are printed as given.
    pages.start({"2026-12-12 14:00:00", "7", std::nullopt});
    pages.finish();
    const std::string map = map_page();
    EXPECT_NE(map.find("Msg_Map_Array = [\n [\"end\",0,\"end\",\"end\"]\n ];\n"), std::string::npos) << map;
    const std::string status = status_page();
    EXPECT_NE(status.find("<B>base = </B><I>current inspection (no database)</I></FONT></TD>\n"), std::string::npos);
    EXPECT_NE(status.find("<B>current inspection  = </B> 2026-12-12 14:00:00 (id #7)</FONT>"), std::string::npos);
    // An empty prefix still yields a relative path to the guide, beginning with "./".
    EXPECT_NE(status.find("('./UserGuide.html','help_000'"), std::string::npos);
    EXPECT_TRUE(status.ends_with("</TR>\n</TABLE><BR>\n</HTML>\n"));
}

// Names and texts holding HTML and script meta characters stay text on the
// page and strings in its scripts.
TEST_F(StatusPages, OddNamesAndTextsStayTextAndStrings) {
    const std::string nick = "a<b>&'q\".adb";
    const std::string frameset = "p'q/" + nick + "-frameset.html";
    {
        // The inner block ends the writer's lifetime before its files are opened below.
        file_status_pages pages(d_.path().string(), nick, frameset, "../");
        pages.start(diffable);
        status_row r = row(5, 2, be_message_subkind::ASSERTION_CHECK, severity::HIGH, "check that a<b & c>d\nor e");
        r.procedure = "P.\"<\"(a, b)";
        pages.message_row(r);
        pages.map_entry(r);
        pages.finish();
    }
    const test_support::html_document doc(scratch_directory::read_file(d_.file(nick + "-status.html")));
    ASSERT_TRUE(doc.parsed());
    EXPECT_EQ(doc.texts("h2"), std::vector<std::string>{nick});
    EXPECT_EQ(doc.attributes("input", "value", {"name", "file_name"}), std::vector<std::string>{frameset});
    // The parser has already undone the HTML escaping, so what remains is the script's own: a
    // single quote is \x27, angle brackets are \x3C and \x3E, and a double quote is \x22. Without
    // it the quote in the name would end the script string early.
    EXPECT_EQ(doc.attributes("body", "onload"),
              std::vector<std::string>{"opener.msg_status_onload(window, 'p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html')"});
    EXPECT_EQ(doc.attributes("a", "onclick").back(),
              "set_msg_status_anchors(2,'4','E','p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html')");
    // Here the directory "p'q/" is left off, since the link is relative to the page, whereas the
    // script calls use the full frameset path.
    EXPECT_EQ(doc.attributes("a", "href").back(), nick + "-frameset.html");
    // The message text and method cells show the texts (break hints are
    // <wbr> elements, which add no text).
    const std::vector<std::string> cells = doc.texts("td");
    // The cell must equal the message text exactly, including its line break.
    EXPECT_NE(std::find(cells.begin(), cells.end(), "check that a<b & c>d\nor e"), cells.end());
    bool method_shown = false;
    // The method is looked for as part of a cell, so other text beside it does not matter.
    for (const std::string& c : cells) method_shown |= c.find("P.\"<\"(a, b)") != std::string::npos;
    EXPECT_TRUE(method_shown);
    const std::string map = scratch_directory::read_file(d_.file(nick + "-msgmap.html"));
    // The map page is searched as raw text, so the two encodings of one name can be compared:
    // backslash escapes inside the script call, character entities in the visible line below,
    // where the single quote stays as it is.
    EXPECT_NE(map.find("opener.Msg_Map_Restore_File(\"p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html\");"),
              std::string::npos);
    EXPECT_NE(map.find("Restoring p'q/a&lt;b&gt;&amp;'q&quot;.adb-frameset.html...."), std::string::npos);
}

}  // namespace
