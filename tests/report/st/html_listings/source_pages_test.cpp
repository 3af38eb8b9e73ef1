/*
 * Generates the pages of two unusual sources, one without line records and one stored inside a
 * .jar, and checks the text and the set of files written. Each test opens its language scope,
 * fills the fixture's records, and only then generates, since the pages are built from those
 * records.
 */
#include "st/html_listings/source_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/message_directory.hpp"
#include "utils/files.hpp"
#include "source_pages_fixture.hpp"
#include "support/golden_files.hpp"

namespace {

using namespace source_pages_test_support;

// A file without line records: the skipped notice, then the whole text
// without links; a dropped file gets its summary page alone.
TEST_F(ListingPagesTest, SkippedAndDroppedFiles) {
    st::languages::language_scope ada(st::languages::source_language::ADA_LANGUAGE);
    make_file("router.adb", "net", 0, std::string(router_text));
    const auto pages = pages_of("net");
    const std::string& listing = pages.at("router.adb.html");
    EXPECT_NE(
        listing.find("<CENTER><H3>File was skipped during inspection.</H3></CENTER>\n<PRE>\n"),
        std::string::npos);
    EXPECT_NE(listing.find("<A NAME=\"E11\"></A>    11  end Router;\n</PRE>"), std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("<A ID="), std::string::npos);
    source_file_tables t = tables();
    t.is_dropped_file = true;
    // A fresh output folder keeps the pages already generated above out of the count below, which
    // must find the summary as the sole entry.
    st::output_paths::set_message_directory(dir.file("out2"));
    gen_html_listing(run(), dir.file("out2/html"), t);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out2/html/router.adb-sum.html")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out2/html")),
                            std::filesystem::directory_iterator()),
              1);
}

// A Java source inside a .jar: the listing shows the member's text.
TEST_F(ListingPagesTest, SourceInsideAJar) {
    st::languages::language_scope java(st::languages::source_language::JAVA_LANGUAGE);
    const std::string text =
        "package com.acme;\nclass Widget {\n  int size(int[] a) { return a[3]; }\n}\n";
    std::filesystem::create_directories(dir.path() / "lib");
    test_support::add_to_jar(dir.path() / "lib" / "classes.jar", "com/acme/Widget.java", text);
    // The member's path runs through the archive as if it were a folder.
    const db::spelling file = intern(dir.file("lib/classes.jar/com/acme/Widget.java"));
    dbx::add_file(file, intern("com/acme"), intern("JAVA_LANGUAGE"), file);
    const db::source_file_id_type id = dbx::get_source_file_id(db::path_relative_to_library(file));
    // The version is looked up by the archive's timestamp, because the member is no file on disk
    // with a time of its own.
    file_rec_ = &dbx::source_version(dbx::get_history_file_id(
        id, utils::files::image(utils::files::get_timestamp(dir.file("lib/classes.jar")))));
    file_.file_rec = *file_rec_;
    file_.file_name = dbx::source_file_name(*file_rec_);
    add_line(3, {message(S::ARRAY_INDEXING_CHECK, "a.length > 3", 3, 1, "size")});
    method("size", 3, {{S::ARRAY_INDEXING_CHECK, L::LOW, lineage_enum::ADDED, 3}}).module_name =
        intern("Router");
    const auto pages = pages_of("com/acme");
    test_support::expect_matches_golden("st/html_listings/Widget.java.html",
                                        pages.at("Widget.java.html"));
    EXPECT_EQ(file_.file_available, mt::availability_enum::AVAILABLE);
    expect_links_resolve(pages);
}

}  // namespace
