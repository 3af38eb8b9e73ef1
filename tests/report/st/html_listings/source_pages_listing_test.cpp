#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/command_arguments.hpp"
#include "utils/command_line.hpp"
#include "source_pages_fixture.hpp"
#include "support/golden_files.hpp"
#include "support/regex.hpp"
#include "support/report_links.hpp"

namespace {

using namespace source_pages_test_support;

// What the HTML parser reports about the page, other than what the pages'
// fixed texts are known to hold and a browser mends without a change of
// structure: repeated ids, "&nbsp" without ';', <wbr>, a closing </P>
// after a table, and the end tags of the bold, italic and courier marks
// written in the opposite order.
std::vector<std::string> structural_parse_errors(const std::string& page) {
    std::vector<std::string> errors;
    xmlSetStructuredErrorFunc(&errors, [](void* ctx, xmlError* e) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(e->message != nullptr ? e->message
                                                                                     : "");
    });
    xmlDocPtr doc =
        htmlReadMemory(page.data(), int(page.size()), "page.html", "UTF-8", HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeDoc(doc);
    const char* tolerated[] = {"already defined",
                               "Tag wbr invalid",
                               "expecting ';'",
                               "Unexpected end tag : p\n",
                               "Opening and ending tag mismatch: b and i",
                               "Unexpected end tag : i\n",
                               "Opening and ending tag mismatch: b and font",
                               "Unexpected end tag : font\n"};
    std::erase_if(errors, [&](const std::string& e) {
        return std::any_of(std::begin(tolerated), std::end(tolerated),
                           [&](const char* t) { return e.find(t) != std::string::npos; });
    });
    return errors;
}

TEST_F(ListingPagesTest, PagesOfASourceWithMessages) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    use_database();
    settings.gen_message_status = true;
    make_router();
    const auto pages = pages_of("net");
    ASSERT_EQ(pages.size(), 4u);
    test_support::expect_matches_golden("st/html_listings/router.adb.html",
                                        pages.at("router.adb.html"));
    test_support::expect_matches_golden("st/html_listings/router.adb-msgs.html",
                                        pages.at("router.adb-msgs.html"));
    expect_links_resolve(pages);
    for (const auto& [file, text] : pages)
        EXPECT_EQ(structural_parse_errors(text), std::vector<std::string>()) << file;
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
    const std::string& listing = pages.at("router.adb.html");
    EXPECT_NE(
        listing.find("<A NAME=\"E3\"></A><FONT COLOR=\"black\"><B>    </B></FONT><A ID=\"ID_P3\" "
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
    test_support::expect_matches_golden("st/html_listings/router.adb-nosrc.html",
                                        pages.at("router.adb.html"));
    test_support::expect_matches_golden("st/html_listings/router.adb-nosrc-msgs.html",
                                        pages.at("router.adb-msgs.html"));
    const std::string& msgs = pages.at("router.adb-msgs.html");
    EXPECT_EQ(msgs.find("Next Msg</FONT></A>"), std::string::npos);
    EXPECT_NE(msgs.find("<FONT SIZE=\"-1\" COLOR=\"gray\"> Next Msg</FONT>"), std::string::npos);
    EXPECT_EQ(file_.file_available, mt::availability_enum::NOT_AVAILABLE);
    expect_links_resolve(pages);
    for (const auto& [file, text] : pages)
        EXPECT_EQ(structural_parse_errors(text), std::vector<std::string>()) << file;
}

// Lines with messages past the end of the text: each is a row of its own
// after the text, numbered and anchored by its line and linked to that
// line's messages, so that the messages page's Prev, Next and Last Msg and
// the summary's links to a line find the row that holds its messages.
TEST_F(ListingPagesTest, LinesPastTheEndOfTheTextKeepTheirNumbers) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    const struct {
        const char* what;
        // The file's package and name.
        std::string package;
        std::string name;
        std::string text;
        int text_lines;
        // Lines with a countable error; those after text_lines are rows past
        // the end.
        std::vector<int> lines;
    } cases[] = {
        {"gaps between lines past the end", "p1", "f1.adb", "a\nb\nc\n", 3, {2, 5, 6, 8}},
        {"a last line without its end", "p2", "f2.adb", "a\nb", 2, {1, 4}},
        {"the lines right after the end", "p3", "f3.adb", "a\n", 1, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_file(c.name, c.package, 0, c.text);
        lines_.clear();
        procs_.clear();
        int index = 0;
        std::set<int> rows;
        for (int l = 1; l <= c.text_lines; ++l) rows.insert(l);
        for (int line : c.lines) {
            add_line(line, {message(S::RAISE_CHECK, "false", line, 10 * ++index, "Route")});
            rows.insert(line);
        }
        // A method of no known line whose kind links the last line.
        method("Route", int(mt::max_line),
               {{S::RAISE_CHECK, L::LOW, lineage_enum::UNCHANGED, c.lines.back()}});
        const auto pages = pages_of(c.package);
        const std::string& name = c.name;
        const std::string& listing = pages.at(name + ".html");
        const std::string& messages = pages.at(name + "-msgs.html");
        // Every row of the listing, by the line its anchor names.
        std::set<int> anchored;
        const std::regex anchor("<A NAME=\"E([0-9]+)\"></A>");
        for (std::sregex_iterator i(listing.begin(), listing.end(), anchor), end; i != end; ++i)
            anchored.insert(std::stoi((*i)[1].str()));
        EXPECT_EQ(anchored, rows) << listing;
        index = 0;
        for (int line : c.lines) {
            const std::string id = std::to_string(10 * ++index);
            if (line <= c.text_lines) continue;
            const std::string l = std::to_string(line);
            EXPECT_NE(
                listing.find("<A NAME=\"E" + l + "\"></A>" + line_image(8, line) + "<A ID=\"ID_E" +
                             l + "\" HREF=\"" + name + "-msgs.html#" + id + "\""),
                std::string::npos)
                << line << "\n"
                << listing;
            EXPECT_NE(messages.find("<A NAME=\"" + id + "\"></A>\n<A NAME=\"Src" + l + "\"></A>"),
                      std::string::npos)
                << line;
        }
        // The style sheet that the report copies beside its pages.
        dir.write_file("out/html/style.css", "");
        EXPECT_EQ(test_support::report_links::describe(
                      test_support::report_links::broken_references(dir.file("out/html"))),
                  "");
    }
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
    EXPECT_NE(pages.at("router.adb.html").find("style=\"text-decoration:none\""),
              std::string::npos);
}

}  // namespace
