/*
 * Writes pages into scratch directories and compares what is read back from disk, either with a
 * golden file or as parsed HTML. The frameset generator is given its directory and returns the
 * path of the page, while the annotation report takes no argument and depends on the message
 * directory set before the call.
 */
#include "st/html_listings/simple_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "st/output_paths.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/spellings.hpp"

namespace {

using namespace st::html_listings;
using test_support::scratch_directory;

TEST(FramesetPage, ListingAboveMessagesInFramesNamedByTheWindowId) {
    scratch_directory d("frameset");
    const std::string name = gen_frameset_page(d.path().string(), "router3.adb", "000");
    EXPECT_EQ(name, d.file("router3.adb-frameset.html"));
    test_support::expect_matches_golden("st/html_listings/router3.adb-frameset.html",
                                        scratch_directory::read_file(name));
}

// The name holds a tag, an ampersand and both quotes, so a missing escape would alter the parsed
// title or cut an attribute short.
TEST(FramesetPage, OddNamesStayTextAndAttributeValues) {
    scratch_directory d("frameset");
    const std::string nick = "a<b>&'q\".adb";
    const test_support::html_document page(
        scratch_directory::read_file(gen_frameset_page(d.path().string(), nick, "123")));
    ASSERT_TRUE(page.parsed());
    EXPECT_EQ(page.texts("title"), std::vector<std::string>{nick});
    EXPECT_EQ(page.attributes("frame", "src"),
              (std::vector<std::string>{nick + ".html", nick + "-msgs.html"}));
    // The id differs from the golden test's "000", so a fixed suffix would fail here.
    EXPECT_EQ(page.attributes("frame", "name"),
              (std::vector<std::string>{"source_text_123", "messages_123"}));
}

using AnnotationPlaceholder = test_support::report_state_test;

TEST_F(AnnotationPlaceholder, ReplacesAnEarlierReport) {
    scratch_directory d("placeholder");
    std::filesystem::create_directory(d.path() / "html");
    // Filler left over from the earlier file would break the golden comparison.
    const std::string page = d.write_file("html/annotations-overview.html", std::string(5000, 'x'));
    // This is the parent of html/, not html/ itself.
    st::output_paths::set_message_directory(d.path().string());
    gen_html_annotation_report();
    test_support::expect_matches_golden("st/html_listings/annotations-overview.html",
                                        scratch_directory::read_file(page));
}

}  // namespace
