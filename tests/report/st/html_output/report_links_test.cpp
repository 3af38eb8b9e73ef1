// The link checker of the tests (support/report_links.hpp) on small html
// folders written by hand: each reference that leads nowhere is found, and
// none that leads somewhere is.
#include "support/report_links.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_directory.hpp"

namespace {

using test_support::report_links::broken_references;
using test_support::report_links::describe;

// A file's pages: a frameset of a listing with lines 1 and 7 (7 marked)
// and of a messages page with the anchors 12 and err1; its summary.
const std::map<std::string, std::string> file_pages = {
    {"p/A.java-frameset.html",
     "<HTML><FRAMESET ROWS=\"78%,22%\"><FRAME NAME=\"source_text_000\" SRC=\"A.java.html\">"
     "<FRAME NAME=\"messages_000\" SRC=\"A.java-msgs.html\"></FRAMESET></HTML>\n"},
    {"p/A.java.html",
     "<HTML><BODY><PRE><A NAME=\"E1\"></A>     1  x\n<A NAME=\"E7\"></A>     7  "
     "<A ID=\"ID_E7\" HREF=\"A.java-msgs.html#12\">y</A>\n</PRE></BODY></HTML>\n"},
    {"p/A.java-msgs.html", "<HTML><BODY><A NAME=\"12\"></A><A NAME=\"err1\"></A></BODY></HTML>\n"},
    {"p/A.java-sum.html",
     "<HTML><HEAD><SCRIPT TYPE=\"text/javascript\">\n<!--\n  function set_all_anchors(src_line, "
     "sum_anchor,\n    msg_anchor, src_id_pfx, source_frameset)\n  {\n"
     "    top.push_complete_view(src_line, src_id_pfx, sum_anchor,\n      msg_anchor, "
     "\"p/A.java-frameset.html\");\n  }\n//-->\n</SCRIPT></HEAD><BODY></BODY></HTML>\n"},
    {"overview_tabs.html", "<HTML><BODY><A NAME=\"p/A.java-sum.html\"></A></BODY></HTML>\n"},
};

// Each case writes the same five pages, adds its own p/B.html and compares the joined problems as
// one text. A missing problem, one too many and a changed order therefore fail alike, and an empty
// expectation demands that no reference in the whole folder is reported, those of the five pages
// included.
TEST(ReportLinks, FindsEveryReferenceThatLeadsNowhere) {
    const struct {
        const char* what;
        // A page added to the file's pages, at p/B.html.
        std::string page;
        // The problems found, one a line; empty for none.
        std::string problems;
    } cases[] = {
        {"a link and a frame to pages that are there",
         R"x(<A HREF="A.java-frameset.html">a</A><A HREF="../p/A.java-msgs.html#err1">b</A>)x"
         R"x(<A HREF="#">c</A><A HREF="javascript:void(0)">d</A><IMG SRC="A%2Ejava.html">)x",
         ""},
        {"a link to a page that is not there", R"x(<A HREF="../q/A.java-frameset.html">a</A>)x",
         "no file p/../q/A.java-frameset.html"},
        {"a link to an anchor that is not there", R"x(<A HREF="A.java-msgs.html#13">a</A>)x",
         "no anchor 13 in p/A.java-msgs.html"},
        {"a precondition's callee without a frameset",
         R"x(<A onClick="precond_click(3,'3-P1','p/A.java-sum.html')">a</A>)x"
         R"x(<A onClick="precond_click(3,'3-P1','q/C.java-frameset.html')">b</A>)x",
         "no file q/C.java-frameset.html"},
        {"views of lines that are there, and of a line of no place",
         R"x(<A onClick="set_msg_status_anchors(7,'12','E','p/A.java-frameset.html')">a</A>)x"
         R"x(<A onClick="precond_click(1,'1-P4','p/A.java-frameset.html')">b</A>)x"
         R"x(<A onClick="go_to_source(2097151,'Ann_L2097151','P','A.java-frameset.html')">c</A>)x",
         ""},
        {"a view of a line past the listing and of a missing message anchor",
         R"x(<A onClick="set_msg_status_anchors(9,'12','E','p/A.java-frameset.html')">a</A>)x"
         R"x(<A onClick="go_to_source(7,'Ann_L7','P','A.java-frameset.html')">b</A>)x",
         "no line 9 in p/A.java.html\nno anchor Ann_L7 in p/A.java-msgs.html"},
        {"a page's own view function and the frameset it names",
         "<SCRIPT>\n  function scroll_src_and_set_msg_anchor(src_line, msg_anchor, src_id_pfx)\n  "
         "{\n"
         "    top.scroll_src_and_set_msg_anchor_common(\n"
         "     src_line, msg_anchor, src_id_pfx, \"p/A.java-frameset.html\");\n  }\n</SCRIPT>"
         R"x(<A NAME="err1"></A><A HREF="#err1" onClick="scroll_src_and_set_msg_anchor(7,'err1','E')">a</A>)x"
         R"x(<A HREF="#err1" onClick="scroll_src_and_set_msg_anchor(8,'err1','E')">b</A>)x",
         "no line 8 in p/A.java.html"},
        {"a summary hands the script a frameset that is not there",
         "<SCRIPT>\n  function summary_onload()\n  {\n    top.summary_onload_common(window, "
         "\n      \"p/A.java-sum.html\", \"000\", \"A.java\");\n  }\n"
         "  function set_all_anchors(a, b, c, d)\n  {\n    top.push_complete_view(a, d, b,\n"
         "      c, \"p/B.java-frameset.html\");\n  }\n</SCRIPT>",
         "no file p/B.java-frameset.html"},
        {"tabs, pop-ups, the analyzer's pages, and what names no page to show",
         R"x(<A onClick="top.set_index_tabs_anchor('p/A.java-sum.html')">a</A>)x"
         R"x(<A onClick="top.set_index_tabs_anchor('p/B.java-sum.html')">b</A>)x"
         R"x(<A onClick="top.popup_or_give_focus('race_cond_index.html','r_000',7,6)">c</A>)x"
         R"x(<A HREF="../race_objs_1.html">c</A><A HREF="about:blank">c</A>)x"
         R"x(<A onClick="top.popup_or_give_focus('error_history.html','e_000',7,6)">d</A>)x"
         R"x(<A onClick="opener.popup_or_give_focus_with_anchor('..//p/A.java-sum.html','h',6,6,'#x')">e</A>)x"
         R"x(<A onClick="top.msg_status_popup_or_give_focus('p','A.java-msgs.html',false,'#err1','s','U','Low')">f</A>)x"
         R"x(<FORM onSubmit="opener.msg_status_onload(window, 'p/Gone.java-frameset.html')">)x"
         R"x(<INPUT onChange="opener.Change_Message_Status('p/Gone.java-frameset.html', 4, '', '', 'Low')"></FORM>)x",
         "no tab p/B.java-sum.html in overview_tabs.html\nno file error_history.html"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case constructs its own directory object and needs the
        // shared pages written again.
        test_support::scratch_directory dir("report_links");
        for (const auto& [name, text] : file_pages) {
            // The names carry their folder, so p has to be made before a page is written there.
            // For overview_tabs.html the parent is the scratch directory itself, and
            // create_directories accepts a folder that exists.
            std::filesystem::create_directories((dir.path() / name).parent_path());
            dir.write_file(name, text);
        }
        // The page lies in p, beside the file's pages, which decides how its names are read.
        // HREF="A.java-msgs.html#13" is looked up in p, and "../q/A.java-frameset.html" is
        // reported unreduced, as p/../q/A.java-frameset.html. Most script calls name a frameset
        // from the top folder, as 'p/A.java-frameset.html', but go_to_source names it from p.
        dir.write_file("p/B.html", "<HTML><BODY>" + c.page + "</BODY></HTML>\n");
        std::string problems;
        // The newline goes before each problem but the first, so two problems give "x\ny" without
        // a trailing newline and no problem gives the empty text, as the cases write them.
        for (const auto& b : broken_references(dir.path()))
            problems += (problems.empty() ? "" : "\n") + b.problem;
        // The folder is checked a second time for the description, but only on failure: the
        // operands streamed after EXPECT_EQ are not evaluated when it holds.
        EXPECT_EQ(problems, c.problems) << c.what << "\n"
                                        << describe(broken_references(dir.path()));
    }
}

}  // namespace
