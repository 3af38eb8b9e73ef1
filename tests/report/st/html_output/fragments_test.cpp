/*
 * Compares the small pieces of report pages, such as count cells, headers, links, pop-up calls and
 * page scripts, with their exact text. Most tests hand a writer to a helper that runs it on an
 * in-memory page and returns what was written; the rest check functions that return strings. The
 * tests of stored file versions first fill process-wide inspection tables, and others set the
 * process-wide current language, so the order of set-up calls matters there. Diffable settings
 * replace versions and dates with fixed text, which lets the expected strings be literals.
 */
#include "st/html_output/fragments.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "db/db_handle.hpp"
#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/page_names.hpp"
#include "support/report_state.hpp"
#include "support/scratch_region.hpp"
#include "utils/output/streams/storage.hpp"
#include "versions/versions.hpp"

namespace {

using namespace st::html_output::fragments;
using out_stream = st::html_output::page_stream::stream;
using be::be_messages::be_message_subkind;
namespace config = st::inspection_configuration;

using writer = std::function<void(out_stream&)>;

// Taking a std::function instead of a template parameter lets the cases below keep writers of
// different lambda types in one array, next to their expected text.
std::string written(const writer& w) {
    utils::output::streams::storage::stream s;
    out_stream page(s);
    w(page);
    return s.contents();
}

using FragmentsTest = test_support::report_state_test;

// The settings of a run under diffable output, without and with message
// status pages.
const st::run_settings diffable{.diffable_output = true, .window_id = "000"};
const st::run_settings diffable_with_status{
    .diffable_output = true, .gen_message_status = true, .window_id = "000"};

TEST_F(FragmentsTest, CountCells) {
    // A zero is shown in a way that depends on its cell. In deltas a zero side is left out, and
    // two zeros give a blank cell. A base of 0 is a blank, while a now count of 0 is a blank in an
    // ordinary row and the digit in the Total row, chosen by the last argument.
    const struct {
        const char* label;
        writer w;
        std::string expected;
    } cases[] = {
        {"deltas 0,0 is an empty cell", [](out_stream& s) { gen_deltas_count(s, 0, 0); },
         "<TD class=\"delta\">&nbsp;</TD>\n"},
        {"deltas 3,0 dropped only", [](out_stream& s) { gen_deltas_count(s, 3, 0); },
         "<TD class=\"delta\">-3</TD>\n"},
        {"deltas 0,2 added only", [](out_stream& s) { gen_deltas_count(s, 0, 2); },
         "<TD class=\"delta\">+2</TD>\n"},
        {"deltas 3,2 both", [](out_stream& s) { gen_deltas_count(s, 3, 2); },
         "<TD class=\"delta\">-3/+2</TD>\n"},
        {"now 0 in a row has no semicolon",
         [](out_stream& s) { gen_now_count(s, severity::HIGH, 0, false); },
         "<TD class=\"now_High\" >&nbsp</TD>\n"},
        {"now 0 in the Total row is the digit",
         [](out_stream& s) { gen_now_count(s, severity::MEDIUM, 0, true); },
         "<TD class=\"now_Medium\" >0</TD>\n"},
        {"now 12 in a row", [](out_stream& s) { gen_now_count(s, severity::LOW, 12, false); },
         "<TD class=\"now_Low\" >12</TD>\n"},
        {"base 0 is a blank", [](out_stream& s) { gen_base_count(s, 0); },
         "<TD class=\"base\">&nbsp;</TD>\n"},
        {"base 7", [](out_stream& s) { gen_base_count(s, 7); }, "<TD class=\"base\">7</TD>\n"},
        {"style sheet link has two blanks before href",
         [](out_stream& s) { gen_link_to_style_sheet(s, "../"); },
         "<LINK rel=\"stylesheet\" type=\"text/css\"  href=\"../style.css\"/>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.w), c.expected) << c.label;
}

TEST_F(FragmentsTest, Headers) {
    EXPECT_EQ(written([](out_stream& s) { error_header_no_database(s); }),
              "<TH>High Prob.</TH>\n<TH>Medium Prob.</TH>\n<TH>Low Prob.</TH>\n");

    // Each severity heading spans the three columns below it: base, deltas and now. The writer
    // ends the first row and opens the second itself, but neither opens the first nor closes the
    // second, so its caller has to supply those two tags.
    std::string valid =
        "<TH colspan=\"3\">High Prob.</TH>\n<TH colspan=\"3\">Medium Prob.</TH>\n"
        "<TH colspan=\"3\">Low Prob.</TH>\n</TR>\n<TR>\n";
    // The copy is taken before the loop adds anything, so both variants start from the same
    // heading row. They then differ only in the base and deltas headings; the now heading is the
    // same for both.
    std::string grey = valid;
    for (const char* sev : {"High", "Medium", "Low"}) {
        const std::string now =
            std::string("<TH title=\"messages in current inspection\" class=\"now_") + sev +
            "\">now</TH>\n";
        valid +=
            "<TH title= \"messages in base inspection\">base</TH>\n"
            "<TH title=\"changes between base and current inspections\">deltas</TH>\n" +
            now;
        grey +=
            "<TH><FONT color=\"silver\">base</FONT></TH>\n<TH><FONT "
            "color=\"silver\">deltas</FONT></TH>\n" +
            now;
    }
    EXPECT_EQ(written([](out_stream& s) { error_header_database_exists(s, true); }), valid);
    EXPECT_EQ(written([](out_stream& s) { error_header_database_exists(s, false); }), grey);

    // The closing TD and TR at the end belong to the cell and row opened in front of this table,
    // so the writer leaves nothing open. Counts are grouped by thousands: 1234 is shown as 1,234.
    const std::string totals_table =
        "    <TABLE BORDER=\"0\">\n      <TR>\n        <TH align=\"left\">Total Check-Related "
        "Messages</TH>\n"
        "        <TD align=\"right\"><b>1,234</b></TD>\n      </TR>\n      <TR>\n"
        "         <TH align=\"left\">Total Other Messages</TH>\n         <TD "
        "align=\"right\"><b>5</b></TD>\n"
        "      </TR>\n    </TABLE>\n  </TD>\n</TR>\n";
    // The flag only changes how many columns the cell spans, 11 or 10; the table inside it stays
    // the same.
    EXPECT_EQ(
        written([](out_stream& s) { display_check_and_non_check_error_counts(s, 1234, 5, true); }),
        "<TR>\n  <TD colspan=\"11\">\n" + totals_table);
    EXPECT_EQ(
        written([](out_stream& s) { display_check_and_non_check_error_counts(s, 1234, 5, false); }),
        "<TR>\n  <TD colspan=\"10\">\n" + totals_table);
}

// Counts by lineage: HIGH 2 unchanged, 1 added, 3 dropped; MEDIUM nothing;
// LOW 4 added.
st::message_tables::error_counts_array sample_counts() {
    using st::message_tables::lineage_enum;
    // Entries that are not set below must read as zero, as the expected MEDIUM cells rely on it.
    // Base is unchanged plus dropped, so HIGH gives 2+3 = 5; now is unchanged plus added, so HIGH
    // gives 2+1 = 3. LOW has base 0 and now 4.
    st::message_tables::error_counts_array c;
    c[lineage_enum::UNCHANGED][severity::HIGH] = 2;
    c[lineage_enum::ADDED][severity::HIGH] = 1;
    c[lineage_enum::DROPPED][severity::HIGH] = 3;
    c[lineage_enum::ADDED][severity::LOW] = 4;
    return c;
}

TEST_F(FragmentsTest, TotalRowAndRowCells) {
    const auto counts = sample_counts();
    // Without a history database only the added messages count as now: HIGH is 1 here, not 2+1 =
    // 3. The zero for MEDIUM is written as the digit, in a plain row as well as in the Total row.
    const std::string now_only =
        "<TD class=\"now_High\">1</TD>\n<TD class=\"now_Medium\">0</TD>\n<TD "
        "class=\"now_Low\">4</TD>\n";
    EXPECT_EQ(written([&](out_stream& s) {
                  display_total_error_severity(s, counts, false, true, false);
              }),
              "<TR><TD><b>Total</b></TD>\n" + now_only + "</TR>\n");
    EXPECT_EQ(written([&](out_stream& s) { display_error_counts(s, counts, false); }), now_only);

    // With a history database.
    EXPECT_EQ(
        written([&](out_stream& s) { display_total_error_severity(s, counts, true, true, true); }),
        "<TR><TD colspan=\"2\"><b>Total</b></TD>\n"
        "<TD class=\"base\">5</TD>\n<TD class=\"delta\">-3/+1</TD>\n<TD class=\"now_High\" "
        ">3</TD>\n"
        "<TD class=\"base\">&nbsp;</TD>\n<TD class=\"delta\">&nbsp;</TD>\n<TD "
        "class=\"now_Medium\" >0</TD>\n"
        "<TD class=\"base\">&nbsp;</TD>\n<TD class=\"delta\">+4</TD>\n<TD class=\"now_Low\" "
        ">4</TD>\n</TR>\n");
    // The cells that stand in for a base inspection that is not valid are spelled unlike those of
    // a zero count: the blank has no semicolon, and the class is deltas where a counted cell has
    // delta. The now cells do not depend on the base, so HIGH is still 3.
    const std::string empty_base =
        "<TD class=\"base\">&nbsp</TD>\n<TD class=\"deltas\">&nbsp</TD>\n";
    EXPECT_EQ(written([&](out_stream& s) {
                  display_total_error_severity(s, counts, true, false, false);
              }),
              "<TR><TD><b>Total</b></TD>\n" + empty_base + "<TD class=\"now_High\" >3</TD>\n" +
                  empty_base + "<TD class=\"now_Medium\" >0</TD>\n" + empty_base +
                  "<TD class=\"now_Low\" >4</TD>\n</TR>\n");
    // A row shows base and delta cells from its counts, whether the base
    // inspection is valid or not; its empty now cell has the semicolon.
    const std::string row =
        "<TD class=\"base\">5</TD>\n<TD class=\"delta\">-3/+1</TD>\n<TD class=\"now_High\" "
        ">3</TD>\n"
        "<TD class=\"base\">&nbsp;</TD>\n<TD class=\"delta\">&nbsp;</TD>\n<TD class=\"now_Medium\" "
        ">&nbsp;</TD>\n"
        "<TD class=\"base\">&nbsp;</TD>\n<TD class=\"delta\">+4</TD>\n<TD class=\"now_Low\" "
        ">4</TD>\n";
    EXPECT_EQ(written([&](out_stream& s) { display_error_counts(s, counts, true); }), row);
}

TEST_F(FragmentsTest, BaseKeyCell) {
    // The expected text is split inside the question marks because two of them followed by a
    // closing parenthesis form a trigraph in C++ before C++17. Adjacent literals are joined after
    // trigraphs are replaced, so the compared text still has three question marks.
    EXPECT_EQ(written([](out_stream& s) { gen_key_for_old_new(s, "0000-00-00", "???"); }),
              "  <TD align=\"right\"><FONT SIZE=\"-1\"><B>base = </B>0000-00-00  (id #??"
              "?)</FONT></TD>\n");
}

TEST_F(FragmentsTest, VersionLine) {
    // Diffable output hides the version behind question marks, so reports of different builds
    // compare equal. The literal is split for the same reason as in the base key cell: two
    // question marks before a less-than sign are a trigraph too.
    EXPECT_EQ(written([](out_stream& s) { put_auditra_version(s, diffable); }),
              "<FONT COLOR=\"navy\">Quillmark Auditra Build Version : ?.??"
              "?</FONT><BR>\n");
    // Default settings show the real revision, which is asked for here instead of being written
    // out, so the test holds for whichever revision is built.
    EXPECT_EQ(written([](out_stream& s) { put_auditra_version(s, st::run_settings{}); }),
              "<FONT COLOR=\"navy\">Quillmark Auditra Build Version : " + versions::rcs_revision() +
                  "</FONT><BR>\n");
}

TEST_F(FragmentsTest, Percentages) {
    // A zero denominator is a case of its own, without padding: 0/0 counts as complete and 5/0 has
    // no answer. Other results are right-aligned in ten characters before the percent sign. Of the
    // two exact halves, 1/32 tells the rounding modes apart: half-to-even would give 3.12, while
    // 9.375 becomes 9.38 either way. The last case, 2147483647 times 100, does not fit in a 32-bit
    // int, so the arithmetic has to be wider.
    const struct {
        int numerator, denominator;
        std::string expected;
    } cases[] = {
        {0, 0, "100.00%"},
        {5, 0, "?"},
        {2, 3, "     66.67%"},
        {1, 3, "     33.33%"},
        {1, 32, "      3.13%"},  // exactly 3.125: halves round away from zero
        {3, 32, "      9.38%"},  // exactly 9.375
        {1, 1, "    100.00%"},
        {0, 7, "      0.00%"},
        {2147483647, 1, "214748364700.00%"},  // longer than the field: not cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent(c.numerator, c.denominator), c.expected)
            << c.numerator << "/" << c.denominator;
}

TEST_F(FragmentsTest, LineImages) {
    // The number is right-aligned in the field less two characters, and two blanks follow it. A
    // field of 8 therefore has room for six digits: 123456 fits, and 1234567 fills the whole field
    // with z. The result keeps the field's width in either case, so columns of a listing stay
    // aligned.
    const struct {
        int field_size, lineno;
        std::string expected;
    } cases[] = {
        {8, 42, "    42  "}, {8, 123456, "123456  "}, {8, 1234567, "zzzzzzzz"},
        {3, 1, "1  "},       {3, 10, "zzz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_image(c.field_size, c.lineno), c.expected) << c.lineno;
}

TEST_F(FragmentsTest, AssertionTextsInRuleOrder) {
    // The language decides the last word of an unconditional assertion: throw for Java, and raise
    // for Ada at the end of this test.
    st::languages::set_current_language(st::languages::source_language::JAVA_LANGUAGE);
    using enum be_message_subkind;
    // The first matching rule wins. The exact text "false" comes first, then "unconditional", then
    // preconditions and warnings, which keep their text as it is. Only other checks get a prefix:
    // "check if" before an init'ed text and "check that" before the rest. The match on "false" is
    // case-sensitive, so "False" falls through to the last rule.
    const struct {
        be_message_subkind subkind;
        const char* text;
        std::string expected;
    } cases[] = {
        {PRECONDITION_CHECK, "false", "check always fails"},  // before the precondition rule
        {DEAD_STORE_WARNING, "false", "check always fails"},  // before the warning rule
        {PRECONDITION_CHECK, "unconditional", "unconditional throw"},
        {PRECONDITION_CHECK, "init'ed(x)", "init'ed(x)"},
        {DEAD_STORE_WARNING, "init'ed(x)", "init'ed(x)"},
        {NON_ANALYZED_CALL_WARNING, "x > 0", "x > 0"},
        {ARRAY_INDEXING_CHECK, "init'ed(x)", "check if init'ed(x)"},
        {ARRAY_INDEXING_CHECK, "i <= 10", "check that i <= 10"},
        {ARRAY_INDEXING_CHECK, "False", "check that False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(improve_error_assertion(c.subkind, c.text), c.expected) << c.text;
    st::languages::reset();
    st::languages::set_current_language(st::languages::source_language::ADA_LANGUAGE);
    EXPECT_EQ(improve_error_assertion(ARRAY_INDEXING_CHECK, "unconditional"),
              "unconditional raise");
}

TEST_F(FragmentsTest, PopUpCalls) {
    // The window's name is a fixed word for its kind followed by the run's window id, so reports
    // with different ids get pop-ups of their own. The expected text keeps the exact spacing,
    // which for race conditions has no blank after the first comma.
    EXPECT_EQ(popup_for_online_help("help.html", "000"),
              "top.popup_or_give_focus('help.html', 'help_000',600,600)");
    EXPECT_EQ(popup_for_error_history("error_history.html", "042"),
              "top.popup_or_give_focus('error_history.html', 'error_history_042',600,650)");
    EXPECT_EQ(popup_for_race_conditions("races.html", "000"),
              "top.popup_or_give_focus('races.html','race_conditions_000',700,600)");
    EXPECT_EQ(popup_for_class_list("classes.html", "000"),
              "top.popup_or_give_focus('classes.html', 'class_list_000',600,650)");
    // A quote in a page name becomes a hex escape; written as it stands, it would end the
    // single-quoted script string early.
    EXPECT_EQ(popup_for_class_list("it's.html", "000"),
              "top.popup_or_give_focus('it\\x27s.html', 'class_list_000',600,650)");
}

TEST_F(FragmentsTest, LinksMovingTheFrames) {
    constexpr auto line = st::html_output::src_id_prefix_enum::LINE;
    // The address loads the frameset, and the click handler passes on the line, the summary
    // anchor, the message anchor and a letter for the kind of source anchor: E for LINE here, P
    // for METHOD further down.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_link_to_srcfile(s, "12", "p/f.adb-frameset.html", 12, "S1", line, "Src12",
                                      false);
              }),
              "<A HREF=\"p/f.adb-frameset.html\" "
              "onClick=\"set_all_anchors(12,'S1','Src12','E')\">12</A>");
    // A "#" of the frameset's name is part of the name, not an anchor.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_link_to_srcfile(s, "12", "p/f#L12.adb-frameset.html", 12, "S1", line, "Src12",
                                      false);
              }),
              "<A HREF=\"p/f%23L12.adb-frameset.html\" "
              "onClick=\"set_all_anchors(12,'S1','Src12','E')\">12</A>");
    // With the last argument true there is no link at all, only grey text; the page name, line and
    // anchors do not show in the output.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_link_to_srcfile(s, "12", "x", 12, "S1", line, "Src12", true);
              }),
              "<FONT color=\"gray\">12</FONT>");
    // A method's link moves to the anchor of its heading.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_link_to_srcfile(s, "Run", "p/f.adb-frameset.html", 30, "M2",
                                      st::html_output::src_id_prefix_enum::METHOD, "Ann_L30",
                                      false);
              }),
              "<A HREF=\"p/f.adb-frameset.html\" "
              "onClick=\"set_all_anchors(30,'M2','Ann_L30','P')\">Run</A>");
    // The page is given twice: the link uses the relative path with the leading dots, while the
    // script call gets the path without them. The target frame's name ends in the window id.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_precond_click(s, "q/g.adb-frameset.html", "Precondition",
                                    "../q/g.adb-frameset.html", 7, "7-P1", "000");
              }),
              "<A HREF=\"../q/g.adb-frameset.html\" TARGET=\"main_frame_000\" "
              "onClick=\"precond_click(7,'7-P1','q/g.adb-frameset.html')\">Precondition</A>");
    // Both copies of the path are turned into URLs. The percent sign needs its own escape, 50%
    // becoming 50%25, because a browser would otherwise read it as the start of an escape
    // sequence.
    EXPECT_EQ(written([](out_stream& s) {
                  gen_precond_click(s, "q/g 50%?.adb-frameset.html", "Precondition",
                                    "../q/g 50%?.adb-frameset.html", 7, "7-P1", "000");
              }),
              "<A HREF=\"../q/g%2050%25%3F.adb-frameset.html\" TARGET=\"main_frame_000\" "
              "onClick=\"precond_click(7,'7-P1','q/g%2050%25%3F.adb-frameset.html')\">"
              "Precondition</A>");
}

// Input-derived text lands in HTML text, attributes and script strings; each
// is escaped for its place, so the page structure cannot be broken by a name.
TEST_F(FragmentsTest, NamesAreEscapedForTheirContext) {
    constexpr auto line = st::html_output::src_id_prefix_enum::LINE;
    // This name holds the five characters that matter in HTML or in script strings: less-than,
    // greater-than, ampersand, single quote and double quote.
    const std::string odd = "a<b>&'q\".adb";
    EXPECT_EQ(
        written([&](out_stream& s) { gen_link_to_srcfile(s, odd, "x", 1, "S", line, "A", true); }),
        "<FONT color=\"gray\">a&lt;b&gt;&amp;'q&quot;.adb</FONT>");
    // The click handler is a script string inside an attribute, and a browser decodes the
    // attribute's entities before it runs the script. Quotes therefore get hex escapes, since an
    // entity would turn back into a quote and end the string. The ampersand is the one character
    // escaped for the attribute. In the address the single quote can stay, because the attribute
    // is delimited by double quotes.
    EXPECT_EQ(
        written([&](out_stream& s) { gen_link_to_srcfile(s, odd, odd, 1, odd, line, "A", false); }),
        "<A HREF=\"a&lt;b&gt;&amp;'q&quot;.adb\" "
        "onClick=\"set_all_anchors(1,'a\\x3Cb\\x3E&amp;\\x27q\\x22.adb','A','E')\">a&lt;b&gt;&amp;'"
        "q&quot;.adb</A>");
    EXPECT_EQ(
        written([&](out_stream& s) { gen_precond_click(s, odd, odd, odd, 3, "3-P1", "000"); }),
        "<A HREF=\"a&lt;b&gt;&amp;'q&quot;.adb\" TARGET=\"main_frame_000\" "
        "onClick=\"precond_click(3,'3-P1','a\\x3Cb\\x3E&amp;\\x27q\\x22.adb')\">a&lt;b&gt;&amp;'q&"
        "quot;.adb</A>");
    // Entities are not decoded inside a SCRIPT element, so the ampersand stays bare here, unlike
    // in the click handlers. The simple name is given as a closing tag to show that it cannot end
    // the element.
    const std::string script = written([&](out_stream& s) {
        gen_listing_onload_function(s, "p'k/" + odd, diffable, "</SCRIPT>");
    });
    EXPECT_NE(
        script.find("\"p\\x27k/a\\x3Cb\\x3E&\\x27q\\x22.adb\", \"000\", \"\\x3C/SCRIPT\\x3E\");"),
        std::string::npos)
        << script;
    // The closing tag and its line end take 9+1 = 10 characters, so finding the first such tag at
    // size - 10 proves that no earlier one came from a name.
    EXPECT_EQ(script.find("</SCRIPT>"), script.size() - 10) << script;
}

TEST_F(FragmentsTest, PageScripts) {
    // The script body sits inside an HTML comment, which hides it from browsers that do not know
    // scripts. The end marker follows two slashes so that the script itself reads that line as a
    // comment.
    const std::string end = "  }\n//-->\n</SCRIPT>\n";
    const std::string begin = "<SCRIPT TYPE=\"text/javascript\">\n<!--\n";
    EXPECT_EQ(
        written([](out_stream& s) { gen_set_all_anchors_function(s, "p/f.adb-frameset.html"); }),
        begin +
            "  function set_all_anchors(src_line, sum_anchor,\n    msg_anchor, src_id_pfx, "
            "source_frameset)\n  {\n"
            "    top.push_complete_view(src_line, src_id_pfx, sum_anchor,\n      msg_anchor, "
            "\"p/f.adb-frameset.html\");\n" +
            end);
    EXPECT_EQ(
        written([](out_stream& s) {
            gen_scroll_src_and_set_msg_anchor_function(s, "f.adb-frameset.html");
        }),
        begin +
            "  function scroll_src_and_set_msg_anchor(src_line,\n    msg_anchor, src_id_pfx)\n  {\n"
            "    top.scroll_src_and_set_msg_anchor_common(\n     src_line, msg_anchor, src_id_pfx, "
            "\"f.adb-frameset.html\");\n" +
            end);
    EXPECT_EQ(written([](out_stream& s) {
                  gen_set_src_and_msg_anchors_function(s, "f.adb-frameset.html");
              }),
              begin +
                  "  function set_src_and_msg_anchors(src_line,\n    msg_anchor, src_id_pfx)\n  {\n"
                  "    top.set_src_and_msg_anchors_common(src_line, msg_anchor,\n      src_id_pfx, "
                  "\"f.adb-frameset.html\");\n" +
                  end);
    EXPECT_EQ(written([](out_stream& s) {
                  gen_summary_onload_function(s, "p/f.adb-sum.html", "000", "f.adb");
              }),
              begin +
                  "  function summary_onload()\n  {\n    top.summary_onload_common(window, \n"
                  "      \"p/f.adb-sum.html\", \"000\", \"f.adb\");\n\n" +
                  end);

    // The status updates are called only when status pages are generated.
    const std::string msg = begin +
                            "  function msg_onload()\n  {\n    top.msg_onload_common(window, \n    "
                            "  \"F\", \"000\");\n\n";
    const std::string listing =
        begin +
        "  function listing_onload()\n  {\n    top.listing_onload_common(window, \n      \"F\", "
        "\"000\", \"f.adb\");\n";
    // Both settings must give the same text up to the closing brace, apart from one added line.
    // The message page then calls Msg_Window_Update and the listing Update_Message_Status, each
    // with the page name that the common call also gets.
    for (bool status : {false, true}) {
        const st::run_settings& settings = status ? diffable_with_status : diffable;
        EXPECT_EQ(written([&](out_stream& s) { gen_msg_onload_function(s, "F", settings); }),
                  msg + (status ? "    top.Msg_Window_Update(\"F\")\n" : "") + end);
        EXPECT_EQ(
            written([&](out_stream& s) { gen_listing_onload_function(s, "F", settings, "f.adb"); }),
            listing + (status ? "    top.Update_Message_Status(\"F\")\n" : "") + end);
    }
}

// A version of /nowhere/src/Main.java in the tables of one inspection.
db::source_history_record stored_main_java() {
    namespace dbx = db::xml::database;
    using utils::spellings::intern;
    // The version carries just a source id, so the simple name Main.java in the expected pages has
    // to come from these process-wide tables. The directory /nowhere/src does not show up in a
    // page path; the package name alone decides the directories there. Both tests that use this
    // helper call it before they create their handle and run context.
    dbx::the_tables().current_id_record = {1, 1, false};
    config::inspection().library_file_name = intern("/nowhere/lib.lib");
    db::source_history_record version;
    version.source_id = dbx::get_source_file_id(intern("/nowhere/src/Main.java"));
    return version;
}

// The scripts and prefix of a stored file version come from its page path
// and the run's window id.
TEST_F(FragmentsTest, ScriptsAndPrefixOfAFileVersion) {
    using utils::spellings::intern;
    db::source_history_record version = stored_main_java();
    db::xml::xml_db_handle handle;
    const st::run_context run(handle, 1, db::no_inspection_id, nullptr, diffable);
    // The page's directory follows the package, and the prefix climbs back one level for each of
    // its parts: none for no package, one for a, two for a/b.
    const struct {
        db::spelling package;
        const char* prefix;
        const char* frameset;
    } cases[] = {
        {utils::spellings::no_spelling, "", "Main.java-frameset.html"},
        {intern("a"), "../", "a/Main.java-frameset.html"},
        {intern("a/b"), "../../", "a/b/Main.java-frameset.html"},
    };
    for (const auto& c : cases) {
        version.package_name = c.package;
        EXPECT_EQ(file_prefix_back_to_html_dir(run, version), c.prefix);
        // The form that takes a stored version is compared with the form that takes plain names,
        // whose literal text the page script test checks. A mismatch here thus points to how the
        // path, simple name or window id was derived.
        EXPECT_EQ(written([&](out_stream& s) { gen_listing_onload_function(s, run, version); }),
                  written([&](out_stream& s) {
                      gen_listing_onload_function(s, c.frameset, diffable, "Main.java");
                  }));
        EXPECT_EQ(
            written([&](out_stream& s) { gen_msg_onload_function(s, run, version); }),
            written([&](out_stream& s) { gen_msg_onload_function(s, c.frameset, diffable); }));
        EXPECT_EQ(written([&](out_stream& s) { gen_set_all_anchors_function(s, run, version); }),
                  written([&](out_stream& s) { gen_set_all_anchors_function(s, c.frameset); }));
    }
    // The summary script names the summary page itself, ending in -sum.html, not the frameset that
    // the other scripts are given.
    version.package_name = intern("a");
    EXPECT_EQ(
        written([&](out_stream& s) { gen_summary_onload_function(s, run, version, "Main.java"); }),
        written([&](out_stream& s) {
            gen_summary_onload_function(s, "a/Main.java-sum.html", "000", "Main.java");
        }));
}

// The time-stamp table: the file, then its generated files in the order of
// their lower-cased simple names without extension (equal names in the
// order given), names shown as text.
TEST_F(FragmentsTest, TimeStampTableOfAFileAndItsGeneratedFiles) {
    test_support::scratch_region region;
    using utils::spellings::intern;
    db::source_history_record version = stored_main_java();
    db::xml::xml_db_handle handle;
    // This global pointer refers to a local handle, so it is set back to null at the end of the
    // test, before the handle goes out of scope. The EXPECT checks in between do not leave the
    // function when they fail, so the reset is still reached.
    db::inspection_database_handle = &handle;
    const st::run_context run(handle, 1, db::no_inspection_id, nullptr, diffable);
    version.file_timestamp = intern("2026-12-12 10:00:00");
    std::vector<db::gen_file_record> generated;
    // The names separate the parts of the sorting rule. Without lower-casing, ALPHA and Zed would
    // come first. With extensions kept, alpha$1.class would precede alpha.ser, as a dollar sign
    // sorts before a dot; without them alpha is a prefix and comes first. The names alpha.ser and
    // ALPHA.class share the key alpha and stay in the order given.
    for (const char* name :
         {"o/Zed.class", "o/alpha$1.class", "o/a<b>.class", "o/alpha.ser", "o/ALPHA.class"}) {
        db::gen_file_record g;
        g.file_name = intern(name);
        g.file_timestamp = intern("2026-12-12 10:00:00");
        generated.push_back(g);
    }
    const db::gen_file_seqs::seq sorted = sort_root_source_files(
        db::gen_file_seqs::to_seq(std::span<const db::gen_file_record>(generated)));
    std::string rows;
    // Main.java leads because it is the version itself and not part of the sorted sequence. The
    // real time stamps do not appear, since diffable output shows a fixed date.
    for (const char* nick : {"Main.java", "a&lt;b&gt;.class", "alpha.ser", "ALPHA.class",
                             "alpha$1.class", "Zed.class"})
        rows += std::string("  <TR>\n    <TD><FONT COLOR=\"navy\">") + nick +
                "</FONT></TD>\n    <TD><FONT COLOR = \"navy\">0000-00-00</FONT></TD>\n  </TR>\n";
    EXPECT_EQ(written([&](out_stream& s) { put_all_source_timestamps(s, run, version, sorted); }),
              "<TABLE>\n" + rows + "</TABLE>\n");
    db::inspection_database_handle = nullptr;
}

// Every function called on top, and every style class, of these fragments is
// in the list of names the installed script and style sheet must provide.
TEST_F(FragmentsTest, NamesUsedAreListed) {
    // The flags are picked to bring out as many names as possible. A base that is not valid yields
    // the class deltas, the separate cell writers add delta and base, and the settings with status
    // pages bring in the two update calls. A new fragment that uses another class or top function
    // has to be added here, or its names go unchecked.
    std::string all = written([](out_stream& s) {
        display_total_error_severity(s, sample_counts(), true, false, true);
        gen_deltas_count(s, 1, 1);
        gen_base_count(s, 1);
        for (severity sev : column_severities) gen_now_count(s, sev, 1, false);
        error_header_database_exists(s, true);
        gen_set_all_anchors_function(s, "F");
        gen_scroll_src_and_set_msg_anchor_function(s, "F");
        gen_set_src_and_msg_anchors_function(s, "F");
        gen_msg_onload_function(s, "F", diffable_with_status);
        gen_listing_onload_function(s, "F", diffable_with_status, "n");
        gen_summary_onload_function(s, "S", "000", "n");
    });
    // One pop-up is enough, as the four kinds all call the same function on top.
    all += popup_for_online_help("h", "000");
    test_support::expect_names_listed(all);
}

}  // namespace
