#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/regex.hpp"
#include "source_pages_fixture.hpp"
#include "support/golden_files.hpp"

namespace {

using namespace source_pages_test_support;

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
    method("Gone", 50, {{S::DIVIDE_BY_ZERO_CHECK, L::LOW, lineage_enum::DROPPED, 52}}).is_dropped =
        true;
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
    source_pages pages(run(), t);
    const std::string page = written([&](out_stream& s) { pages.write_summary_page(s); });
    EXPECT_NE(page.find("File Summary: <FONT color=\"gray\">old.adb</FONT>"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("<A HREF=\"old.adb-frameset.html\""), std::string::npos);
    // A dropped file has no frameset: the page hands the script its
    // summary as the page of the file's views.
    EXPECT_EQ(page.find("-frameset.html"), std::string::npos) << page;
    EXPECT_NE(page.find("msg_anchor, \"old.adb-sum.html\");"), std::string::npos) << page;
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
