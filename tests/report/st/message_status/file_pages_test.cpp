#include "st/message_status/file_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/page_names.hpp"
#include "support/partition_history.hpp"
#include "support/regex.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"

namespace {

using namespace st::message_status::html;
namespace config = st::inspection_configuration;
using be::be_messages::be_message_subkind;
using test_support::scratch_directory;

TEST(StatusPageMessages, OnlyWarningsAndChecksOfAnErrorLevelAreShown) {
    using enum be_message_subkind;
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
        {PRECONDITION_ANNOTATION, severity::HIGH, false},  // an annotation
        // Informational kinds, raised to a counted level: counted, so shown.
        {NON_ANALYZED_CALL_WARNING, severity::HIGH, true},
        {UNKNOWN_CALL_WARNING, severity::MEDIUM, true},
        {DEAD_BLOCK_CONTINUATION_WARNING, severity::LOW, true},
        {NON_ANALYZED_CALL_WARNING, severity::INFORMATIONAL, false},
        {LOCAL_LOCK_OF_GLOBAL_OBJECT, severity::HIGH, true},
        {PROCEDURE_DOES_NOT_RETURN_ERROR, severity::HIGH, false},  // neither warning nor check
    };
    for (const auto& c : cases) {
        db::message_record m;
        m.message_key.message_kind = c.kind;
        EXPECT_EQ(is_shown_message(m, c.level), c.shown)
            << be::be_messages::image(c.kind) << " " << be::be_messages::image(c.level);
    }
}

class StatusPages : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    }
    static status_row row(db::message_id_type id, int line, be_message_subkind kind, severity level,
                          std::string text) {
        status_row r;
        r.message_id = id;
        r.unique_id = "4";
        r.line = line;
        r.procedure = "Pkg.Route(x: Integer)";
        r.kind = kind;
        r.level = level;
        r.text = std::move(text);
        r.first_appearance = "0000-00-00";
        return r;
    }
    std::string status_page() const {
        return scratch_directory::read_file(d_.file("router3.adb-status.html"));
    }
    std::string map_page() const {
        return scratch_directory::read_file(d_.file("router3.adb-msgmap.html"));
    }

    scratch_directory d_{"status_pages"};
    const status_heading diffable{
        "0000-00-00", "???", std::make_pair(std::string("0000-00-00"), std::string("???")), "000"};
};

// Two messages of one line share the line's id in their links; a dropped
// file's rows are disabled, without links.
TEST_F(StatusPages, CurrentAndDroppedRows) {
    file_status_pages pages(d_.path().string(), "router3.adb", "p/router3.adb-frameset.html",
                            "../");
    pages.start(diffable);
    status_row first =
        row(11, 4, be_message_subkind::ARRAY_INDEXING_CHECK, severity::HIGH, "check that i <= 10");
    first.is_new = true;
    const status_row second =
        row(12, 4, be_message_subkind::DEAD_STORE_WARNING, severity::LOW, "unused x");
    for (const status_row& r : {first, second}) pages.message_row(r);
    pages.dropped_row(
        row(13, 9, be_message_subkind::DIVIDE_BY_ZERO_CHECK, severity::MEDIUM, "check that y /= 0"),
        "9");
    for (const status_row& r : {first, second}) pages.map_entry(r);
    pages.finish();
    test_support::expect_matches_golden("st/message_status/router3.adb-status.html", status_page());
    test_support::expect_matches_golden("st/message_status/router3.adb-msgmap.html", map_page());
    test_support::expect_names_listed(status_page() + map_page());
    const test_support::html_document doc(status_page());
    std::vector<std::string> links;
    for (const std::string& click : doc.attributes("a", "onclick"))
        if (click.starts_with("set_msg_status_anchors")) links.push_back(click);
    EXPECT_EQ(links, std::vector<std::string>(
                         2, "set_msg_status_anchors(4,'4','E','p/router3.adb-frameset.html')"));
    EXPECT_EQ(doc.attributes("select", "disabled").size(), 1u);
}

// With every message hidden the map holds only its closing entry; without a
// history database the base key says so.
TEST_F(StatusPages, NothingShown) {
    file_status_pages pages(d_.path().string(), "router3.adb", "router3.adb-frameset.html", "");
    pages.start({"2026-12-12 14:00:00", "7", std::nullopt, "000"});
    pages.finish();
    const std::string map = map_page();
    EXPECT_NE(map.find("Msg_Map_Array = [\n [\"end\",0,\"end\",\"end\"]\n ];\n"), std::string::npos)
        << map;
    const std::string status = status_page();
    EXPECT_NE(status.find("<B>base = </B><I>current inspection (no database)</I></FONT></TD>\n"),
              std::string::npos);
    EXPECT_NE(status.find("<B>current inspection  = </B> 2026-12-12 14:00:00 (id #7)</FONT>"),
              std::string::npos);
    EXPECT_NE(status.find("('./UserGuide.html','help_000'"), std::string::npos);
    EXPECT_TRUE(status.ends_with("</TR>\n</TABLE><BR>\n</HTML>\n"));
}

// Names and texts holding HTML and script meta characters stay text on the
// page and strings in its scripts.
TEST_F(StatusPages, OddNamesAndTextsStayTextAndStrings) {
    const std::string nick = "a<b>&'q\".adb";
    const std::string frameset = "p'q/" + nick + "-frameset.html";
    {
        file_status_pages pages(d_.path().string(), nick, frameset, "../");
        pages.start(diffable);
        status_row r = row(5, 2, be_message_subkind::ASSERTION_CHECK, severity::HIGH,
                           "check that a<b & c>d\nor e");
        r.procedure = "P.\"<\"(a, b)";
        pages.message_row(r);
        pages.map_entry(r);
        pages.finish();
    }
    const test_support::html_document doc(
        scratch_directory::read_file(d_.file(nick + "-status.html")));
    ASSERT_TRUE(doc.parsed());
    EXPECT_EQ(doc.texts("h2"), std::vector<std::string>{nick});
    EXPECT_EQ(doc.attributes("input", "value", {"name", "file_name"}),
              std::vector<std::string>{frameset});
    EXPECT_EQ(doc.attributes("body", "onload"),
              std::vector<std::string>{"opener.msg_status_onload(window, "
                                       "'p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html')"});
    EXPECT_EQ(
        doc.attributes("a", "onclick").back(),
        "set_msg_status_anchors(2,'4','E','p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html')");
    EXPECT_EQ(doc.attributes("a", "href").back(), nick + "-frameset.html");
    // The message text and method cells show the texts (break hints are
    // <wbr> elements, which add no text).
    const std::vector<std::string> cells = doc.texts("td");
    EXPECT_NE(std::find(cells.begin(), cells.end(), "check that a<b & c>d\nor e"), cells.end());
    bool method_shown = false;
    for (const std::string& c : cells) method_shown |= c.find("P.\"<\"(a, b)") != std::string::npos;
    EXPECT_TRUE(method_shown);
    const std::string map = scratch_directory::read_file(d_.file(nick + "-msgmap.html"));
    EXPECT_NE(
        map.find(
            "opener.Msg_Map_Restore_File(\"p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-frameset.html\");"),
        std::string::npos);
    EXPECT_NE(map.find("Restoring p'q/a&lt;b&gt;&amp;'q&quot;.adb-frameset.html...."),
              std::string::npos);
}

// ------------------------------------------------ the pages of a partition

namespace driver {

namespace mt = st::message_tables;
using S = be_message_subkind;
using test_support::run_file;
using test_support::run_message;

// A message of the procedure Run (or proc) of the module, whose likelihood
// the variant picks.
run_message check(S kind, int line, int variant, std::string module = "Zeta",
                  std::string proc = "Run") {
    return {kind, line, module, module + "__" + proc, variant};
}

// The message patterns put the messages of the procedures Quiet at
// SUPPRESSED, Aside at INFORMATIONAL and Loud at HIGH.
class StatusPagesOfAPartition : public test_support::partition_history_test {
protected:
    void SetUp() override {
        partition_history_test::SetUp();
        settings.diffable_output = true;
        std::string rules = "<Message_Patterns>";
        for (const auto& [method, level] :
             {std::pair{"quiet", "SUPPRESSED"}, {"aside", "INFORMATIONAL"}, {"loud", "HIGH"}})
            rules += std::string("<Message_Rule Matching_Probability=\"") + level +
                     "\"><Message_Pattern><String_Specifier Name_Of_String_Attribute=\"METHOD\" "
                     "String_To_Match=\"*" +
                     method + "*\"/></Message_Pattern></Message_Rule>";
        st::message_leveling_and_suppression::read_message_pattern_configuration_files(
            dir.write_file("patterns.xml", rules + "</Message_Patterns>"));
    }
    // Two runs; the pages of every file of the second, against the first,
    // written as the listing driver writes them into html/<package>.
    // Returns the tables they were written from.
    test_support::partition_tables write_pages(const std::vector<run_file>& first,
                                               const std::vector<run_file>& second) {
        return write_pages_of({first, second}, 1);
    }
    // Runs 1, 2, ... with the files of each in turn, run n starting on
    // 2026-12-0n; the pages of every file of the last, against `base`.
    test_support::partition_tables write_pages_of(const std::vector<std::vector<run_file>>& runs,
                                                  db::inspection_id_type base) {
        db::inspection_id_type last = 0;
        for (const std::vector<run_file>& files : runs) run(++last, files);
        // The first appearance of a message is its inspection's stored
        // start time, shown under diffable output too.
        for (db::inspection_id_type id = 1; id <= last; ++id)
            db::xml::database::inspection(id).start_time =
                utils::spellings::intern("2026-12-0" + std::to_string(id) + " 09:00:00");
        const test_support::partition_tables p = build(last, base);
        auto write = [&](mt::file_info_ptr f, bool is_dropped) {
            const std::string package(db::text(f->file_rec.package_name));
            const std::string page_dir = html().string() + (package.empty() ? "" : "/" + package);
            std::filesystem::create_directories(page_dir);
            const mt::file_tables& t = p.tables.at(f);
            mt::source_file_tables file;
            file.file_rec = &f->file_rec;
            file.line_seq = t.line_seq;
            file.current_file_info = f;
            file.is_dropped_file = is_dropped;
            file.message_age_mapping = t.message_age_mapping;
            file.dropped_messages = t.dropped_messages;
            process_one_file_for_message_status(*context, page_dir, file, p.dropped);
        };
        for (mt::file_info_ptr f : p.dropped_files) write(f, true);
        for (mt::file_info_ptr f : p.current_files) write(f, false);
        return p;
    }
    std::filesystem::path html() const { return dir.path() / "html"; }
    std::string page(const std::string& name) const {
        return scratch_directory::read_file((html() / name).string());
    }
    // The message ids of the page's rows, in page order.
    std::vector<std::string> row_ids(const std::string& name) const {
        const test_support::html_document doc(page(name));
        std::vector<std::string> ids;
        for (const std::string& a : doc.attributes("a", "name"))
            if (a.starts_with("id_")) ids.push_back(a.substr(3));
        return ids;
    }
};

// A current file: two messages of one line share the line's id; messages
// hidden by their level (SUPPRESSED, INFORMATIONAL) and annotations give no
// row and no map entry, while an informational kind raised to HIGH is
// counted and gets both; a message gone since the base inspection follows
// as a disabled row at its old line unless it is hidden too.
// A dropped file gives only disabled rows.  A file whose counted message is
// an informational kind raised to HIGH lists it; a file without counted
// messages gets no pages.
TEST_F(StatusPagesOfAPartition, CurrentDroppedAndHiddenMessages) {
    const run_file gone{"gone.adb",
                        "",
                        {check(S::DIVIDE_BY_ZERO_CHECK, 2, 1, "Gone"),
                         check(S::ARRAY_INDEXING_CHECK, 5, 2, "Gone")}};
    const run_message kept = check(S::DIVIDE_BY_ZERO_CHECK, 4, 1);
    const run_message vanishing = check(S::NUMERIC_RANGE_CHECK, 9, 2);
    const run_message hidden[] = {
        check(S::ARRAY_INDEXING_CHECK, 7, 3, "Zeta", "Quiet"),
        check(S::NUMERIC_OVERFLOW_CHECK, 8, 4, "Zeta", "Aside"),
        check(S::NON_ANALYZED_CALL_WARNING, 8, 5, "Zeta", "Loud"),
        check(S::PRECONDITION_ANNOTATION, 3, 6),
    };
    // Gone too, of an informational kind at level HIGH: counted as dropped,
    // so a disabled row.
    const run_message vanishing_informational =
        check(S::NON_ANALYZED_CALL_WARNING, 10, 8, "Zeta", "Loud");
    run_file router{"p/router3.adb", "p", {kept, vanishing, vanishing_informational}};
    run_file router_now{"p/router3.adb", "p", {kept, check(S::ARRAY_INDEXING_CHECK, 4, 7)}};
    router_now.messages.insert(router_now.messages.end(), std::begin(hidden), std::end(hidden));
    const run_file all_hidden{"p/hush.adb",
                              "p",
                              {check(S::ARRAY_INDEXING_CHECK, 7, 3, "Hush", "Quiet"),
                               check(S::NON_ANALYZED_CALL_WARNING, 8, 5, "Hush", "Loud")}};
    const run_file nothing_counted{"p/still.adb",
                                   "p",
                                   {check(S::ARRAY_INDEXING_CHECK, 7, 3, "Still", "Quiet"),
                                    check(S::NUMERIC_OVERFLOW_CHECK, 8, 4, "Still", "Aside")}};
    write_pages({gone, router, all_hidden, nothing_counted},
                {router_now, all_hidden, nothing_counted});
    test_support::expect_directory_matches_golden(html(), "st/message_status/partition");

    // Both rows of line 4 link with the index of its first message.
    const test_support::html_document doc(page("p/router3.adb-status.html"));
    ASSERT_TRUE(doc.parsed());
    std::vector<std::string> links;
    for (const std::string& click : doc.attributes("a", "onclick"))
        if (click.starts_with("set_msg_status_anchors"))
            links.push_back(click.substr(0, click.find(",'E'")));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], links[1]);
    EXPECT_NE(links[0], "set_msg_status_anchors(4,''");
    EXPECT_NE(links[2], links[0]);  // line 8
    // Five rows: the two current messages of line 4, the raised one of line
    // 8 and the two vanished ones.
    EXPECT_EQ(row_ids("p/router3.adb-status.html").size(), 5u);
    EXPECT_EQ(doc.attributes("select", "disabled").size(), 2u);
    // The dropped file: every control disabled, no link.
    const test_support::html_document dropped(page("gone.adb-status.html"));
    EXPECT_EQ(dropped.attributes("select", "disabled").size(), 2u);
    EXPECT_EQ(dropped.attributes("select", "name").size(), 2u);
    for (const std::string& click : dropped.attributes("a", "onclick"))
        EXPECT_FALSE(click.starts_with("set_msg_status_anchors")) << click;
    // The raised informational kind beside a hidden message: its row alone.
    EXPECT_EQ(row_ids("p/hush.adb-status.html").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(html() / "p/still.adb-status.html"));
}

// A file whose only counted message is gone, its current messages all
// hidden: the gone one as a disabled row, and a map with only its end
// entry.
TEST_F(StatusPagesOfAPartition, AFileWhoseCountedMessagesAreGoneHasAnEmptyMap) {
    write_pages({{"p/calm.adb", "p", {check(S::DIVIDE_BY_ZERO_CHECK, 3, 9, "Calm")}}},
                {{"p/calm.adb", "p", {check(S::ARRAY_INDEXING_CHECK, 7, 3, "Calm", "Quiet")}}});
    EXPECT_EQ(row_ids("p/calm.adb-status.html").size(), 1u);
    const test_support::html_document doc(page("p/calm.adb-status.html"));
    EXPECT_EQ(doc.attributes("select", "disabled").size(), 1u);
    EXPECT_NE(page("p/calm.adb-msgmap.html")
                  .find("Msg_Map_Array = [\n [\"end\",0,\"end\",\"end\"]\n ];\n"),
              std::string::npos);
}

// A file moved to another directory keeps its package and name: it takes
// the dropped file's place.  A message present in both inspections is
// listed once, as a current message; the one gone is a disabled row.
TEST_F(StatusPagesOfAPartition, RenamedFileListsAMessageOfBothInspectionsOnce) {
    const run_message both = check(S::DIVIDE_BY_ZERO_CHECK, 3, 1);
    write_pages({{"old/w.adb", "p", {both, check(S::DIVIDE_BY_ZERO_CHECK, 5, 2)}}},
                {{"new/w.adb", "p", {both, check(S::ARRAY_INDEXING_CHECK, 7, 6)}}});
    test_support::expect_matches_golden("st/message_status/renamed/w.adb-status.html",
                                        page("p/w.adb-status.html"));
    const std::vector<std::string> ids = row_ids("p/w.adb-status.html");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
    const test_support::html_document doc(page("p/w.adb-status.html"));
    EXPECT_EQ(doc.attributes("select", "disabled").size(), 1u);
}

// With a patterns file that raises UNKNOWN_CALL_WARNING to MEDIUM, those
// messages are counted; on the page of each current file every counted
// message has a row and a map entry and every message counted as dropped a
// disabled row, so the rows agree with the file's figures.  The dropped
// ones include a kind after DEAD_EDGE_WARNING and a message that another
// body of the same module still reports.
TEST_F(StatusPagesOfAPartition, RowsAgreeWithTheCountsOfTheirFile) {
    st::message_leveling_and_suppression::read_message_pattern_configuration_files(dir.write_file(
        "raise.xml",
        "<Message_Patterns><Message_Rule Matching_Probability=\"MEDIUM\"><Message_Pattern>"
        "<String_Specifier Name_Of_String_Attribute=\"CHECK_KIND\" "
        "String_To_Match=\"UNKNOWN_CALL_WARNING\"/></Message_Pattern></Message_Rule>"
        "</Message_Patterns>"));
    const run_message kept = check(S::DIVIDE_BY_ZERO_CHECK, 4, 1);
    const run_message unknown_call = check(S::UNKNOWN_CALL_WARNING, 6, 2);
    const run_message lock = check(S::LOCAL_LOCK_OF_GLOBAL_OBJECT, 8, 3);
    const run_message shared = check(S::DIVIDE_BY_ZERO_CHECK, 12, 4, "Memory", "Alloc");
    const run_message not_analyzed = check(S::NON_ANALYZED_CALL_WARNING, 14, 5);  // not counted
    const run_message own = check(S::ARRAY_INDEXING_CHECK, 3, 6, "Memory", "Free");
    const test_support::partition_tables p =
        write_pages({{"p/s-memory.adb", "p", {kept, unknown_call, lock, shared, not_analyzed}},
                     {"p/memtrack.adb", "p", {shared, own}}},
                    {{"p/s-memory.adb",
                      "p",
                      {kept, unknown_call, check(S::UNKNOWN_CALL_WARNING, 7, 7), not_analyzed}},
                     {"p/memtrack.adb", "p", {shared, own}}});
    const struct {
        const char* file;
        int now;
        int dropped;
    } cases[] = {
        {"p/s-memory.adb", 3, 2},
        {"p/memtrack.adb", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const mt::file_info_ptr f = named(p.current_files, c.file);
        int now = 0;
        for (severity l : {severity::LOW, severity::MEDIUM, severity::HIGH})
            now += mt::calculate_now(f->error_counts, l);
        EXPECT_EQ(now, c.now);
        EXPECT_EQ(mt::sum_severity_array(f->error_counts[mt::lineage_enum::DROPPED]), c.dropped);

        const std::string name = std::string(c.file) + "-status.html";
        const test_support::html_document doc(page(name));
        ASSERT_TRUE(doc.parsed());
        const std::size_t disabled = doc.attributes("select", "disabled").size();
        EXPECT_EQ(row_ids(name).size() - disabled, static_cast<std::size_t>(c.now));
        EXPECT_EQ(disabled, static_cast<std::size_t>(c.dropped));
        const std::string map = page(std::string(c.file) + "-msgmap.html");
        int entries = 0;
        for (std::size_t at = map.find("\n    ["); at != std::string::npos;
             at = map.find("\n    [", at + 1))
            ++entries;
        EXPECT_EQ(entries, c.now);
    }
}

// The rows of a status page, each as its message's text and Date Of First
// Appearance, in page order.
std::vector<std::string> dated_rows(const std::string& page) {
    static const std::regex row(
        R"(<TD align="center">([^<]*)</TD>\n<TD align="center">(\d{4}-\d\d-\d\d [0-9:]{8})</TD>)");
    std::vector<std::string> rows;
    for (std::sregex_iterator i(page.begin(), page.end(), row), end; i != end; ++i)
        rows.push_back((*i)[1].str() + " " + (*i)[2].str());
    return rows;
}

// One history for StatusDates: the files of each run, the run the last is
// compared with, and the dated rows of the page of a.adb.
struct status_dates_case {
    const char* name;
    std::vector<std::vector<run_file>> runs;
    db::inspection_id_type base;
    std::vector<std::string> rows;
};

void PrintTo(const status_dates_case& c, std::ostream* os) { *os << c.name; }

class StatusDates : public StatusPagesOfAPartition,
                    public ::testing::WithParamInterface<status_dates_case> {};

// A message is dated on a file's status page by the first inspection in
// which that file, or a file whose page it goes on from (the gone file
// whose page it takes over, and each file that one's page went on from,
// while it held the page), reported it.  The page of a.adb is taken over
// by a file of another folder (d<n>/a.adb) in each run.
TEST_P(StatusDates, AMessageIsDatedByTheFilesOfThePage) {
    const status_dates_case& c = GetParam();
    write_pages_of(c.runs, c.base);
    EXPECT_EQ(dated_rows(page("a.adb-status.html")), c.rows);
}

// Y (line 3) is reported from run 1 on, X (line 5) from run 2 on.
const run_message y_msg = check(S::DIVIDE_BY_ZERO_CHECK, 3, 1);
const run_message x_msg = check(S::DIVIDE_BY_ZERO_CHECK, 5, 2);
const std::string y_row = "count@3 &lt;= limit_1 2026-12-01 09:00:00";
run_file in_folder(int n, std::vector<run_message> messages) {
    return {"d" + std::to_string(n) + "/a.adb", "", std::move(messages)};
}

INSTANTIATE_TEST_SUITE_P(
    Histories, StatusDates,
    ::testing::Values(status_dates_case{"PageTakenOverOnce",
                                        {{in_folder(1, {y_msg})}, {in_folder(2, {y_msg, x_msg})}},
                                        1,
                                        {y_row, "count@5 &lt;= limit_2 2026-12-02 09:00:00"}},
                      status_dates_case{"PageTakenOverTwice",
                                        {{in_folder(1, {y_msg})},
                                         {in_folder(2, {y_msg, x_msg})},
                                         {in_folder(3, {y_msg, x_msg})}},
                                        1,
                                        {y_row, "count@5 &lt;= limit_2 2026-12-02 09:00:00"}},
                      status_dates_case{"PageTakenOverTwiceAgainstTheRunBefore",
                                        {{in_folder(1, {y_msg})},
                                         {in_folder(2, {y_msg, x_msg})},
                                         {in_folder(3, {y_msg, x_msg})}},
                                        2,
                                        {y_row, "count@5 &lt;= limit_2 2026-12-02 09:00:00"}},
                      status_dates_case{"PageTakenOverThreeTimes",
                                        {{in_folder(1, {y_msg})},
                                         {in_folder(2, {y_msg, x_msg})},
                                         {in_folder(3, {y_msg})},
                                         {in_folder(4, {y_msg, x_msg})}},
                                        1,
                                        {y_row, "count@5 &lt;= limit_2 2026-12-02 09:00:00"}},
                      status_dates_case{"PageTakenOverThreeTimesAgainstTheRunBefore",
                                        {{in_folder(1, {y_msg})},
                                         {in_folder(2, {y_msg, x_msg})},
                                         {in_folder(3, {y_msg})},
                                         {in_folder(4, {y_msg, x_msg})}},
                                        3,
                                        {y_row, "count@5 &lt;= limit_2 2026-12-02 09:00:00"}},
                      // A run without the page between d1 and d3: against that run d3 is
                      // new, no file's rename, and dates what it reports by its own runs.
                      status_dates_case{
                          "PageLeftForARunIsNoTakeover",
                          {{in_folder(1, {y_msg})},
                           {{"b.adb", "", {check(S::DIVIDE_BY_ZERO_CHECK, 3, 7, "Beta")}}},
                           {in_folder(3, {y_msg, x_msg})}},
                          2,
                          {"count@3 &lt;= limit_1 2026-12-03 09:00:00",
                           "count@5 &lt;= limit_2 2026-12-03 09:00:00"}}),
    [](const ::testing::TestParamInfo<status_dates_case>& info) { return info.param.name; });

}  // namespace driver

}  // namespace
