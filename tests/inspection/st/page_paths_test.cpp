#include "st/page_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/regex.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace pp = st::page_paths;
using pp::source_file;

// The report's own files of the html folder, and names beside them that are
// a source file's to take.
TEST(PagePaths, ReportPages) {
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"index.html", true},
        {"titlebar.html", true},
        {"overview.html", true},
        {"overview_tabs.html", true},
        {"partitions_for_files.html", true},
        {"dirlist.html", true},
        {"sourcelist.html", true},
        {"sourcelist_1.html", true},
        {"sourcelist_250.html", true},
        {"Part1_dirlist.html", true},
        {"Part12_sourcelist.html", true},
        {"Part3_sourcelist_7.html", true},
        {"status_overview.html", true},
        {"annotations-overview.html", true},
        {"error_history.html", true},
        {"partitions.html", true},
        {"race_part_summary.html", true},
        {"race_cond_index.html", true},
        {"race_cond_frameset_4.html", true},
        {"race_objs_4.html", true},
        {"classlist-frameset.html", true},
        {"UserGuide.html", true},
        {"AuditraConsoleHelp.html", true},
        {"sourcelist_.html", false},
        {"sourcelist_x.html", false},
        {"Part_dirlist.html", false},
        {"PartX_dirlist.html", false},
        {"Part1_overview.html", false},
        {"race_objs_.html", false},
        {"index.java.html", false},
        {"Index.html", false},
        {"index.js", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pp::is_report_page(c.name), c.reserved) << c.name;
    for (const char* name : {"overview.txt", "delta_flag.txt", "old_overview.txt"})
        EXPECT_TRUE(pp::is_overview_file(name)) << name;
    for (const char* name : {"overview.csv", "overview.java.txt", "Overview.txt"})
        EXPECT_FALSE(pp::is_overview_file(name)) << name;
}

// The names the writers give a partition's pages are the ones taken as the
// report's own.
TEST(PagePaths, PartitionPagesAsTheWritersNameThem) {
    using enum pp::report_page;
    const std::string dirs = pp::partition_page_name(3, pp::report_page_name(DIR_LIST));
    const std::string sources = pp::partition_page_name(12, pp::report_page_name(SOURCE_LIST));
    const std::string numbered = pp::page_of(
        pp::partition_page_name(3, pp::numbered_source_list_prefix) + "7", pp::listing_page_suffix);
    EXPECT_EQ(dirs, "Part3_dirlist.html");
    EXPECT_EQ(sources, "Part12_sourcelist.html");
    EXPECT_EQ(numbered, "Part3_sourcelist_7.html");
    for (const std::string& name : {dirs, sources, numbered})
        EXPECT_TRUE(pp::is_report_page(name)) << name;
}

// A distinct path is the plain path, "~" and hexadecimal digits that depend
// on the file name alone.
TEST(PagePaths, DistinctPathsComeFromTheFileName) {
    const std::string a8 = pp::distinct_path("p/X.java", "/r1/p/X.java", 8);
    const std::string a16 = pp::distinct_path("p/X.java", "/r1/p/X.java", 16);
    EXPECT_TRUE(std::regex_match(a8, std::regex("p/X\\.java~[0-9a-f]{8}"))) << a8;
    EXPECT_TRUE(std::regex_match(a16, std::regex("p/X\\.java~[0-9a-f]{16}"))) << a16;
    EXPECT_TRUE(a16.starts_with(a8));
    EXPECT_EQ(pp::distinct_path("p/X.java", "/r1/p/X.java", 8), a8);
    EXPECT_NE(pp::distinct_path("p/X.java", "/r2/p/X.java", 8), a8);
    // FNV-1a of the empty text, so the digits are the same on every machine.
    EXPECT_EQ(pp::distinct_path("x", "", 16), "x~cbf29ce484222325");
}

// Files that meet: the first by plain path and file name keeps its plain
// path, every other one takes a distinct path; files that meet nothing keep
// theirs.
TEST(PagePaths, FilesThatMeetTakeDistinctPaths) {
    const auto d = [](const char* plain, const char* file) {
        return pp::distinct_path(plain, file, 8);
    };
    const struct {
        const char* label;
        std::vector<source_file> files;
        pp::path_map expected;
    } cases[] = {
        {"files that meet nothing keep their paths",
         {{"/s/p/A.java", "p/A.java"}, {"/s/p/B.java", "p/B.java"}, {"/s/a.adb", "a.adb"}},
         {{"/s/p/A.java", "p/A.java"}, {"/s/p/B.java", "p/B.java"}, {"/s/a.adb", "a.adb"}}},
        {"one class in two source roots",
         {{"/m2/src/p/X.java", "p/X.java"}, {"/m1/src/p/X.java", "p/X.java"}},
         {{"/m1/src/p/X.java", "p/X.java"},
          {"/m2/src/p/X.java", d("p/X.java", "/m2/src/p/X.java")}}},
        {"three roots",
         {{"/c/p/X.java", "p/X.java"}, {"/b/p/X.java", "p/X.java"}, {"/a/p/X.java", "p/X.java"}},
         {{"/a/p/X.java", "p/X.java"},
          {"/b/p/X.java", d("p/X.java", "/b/p/X.java")},
          {"/c/p/X.java", d("p/X.java", "/c/p/X.java")}}},
        {"another file's messages page",
         {{"/a/p/A.java-msgs", "p/A.java-msgs"}, {"/b/p/A.java", "p/A.java"}},
         {{"/b/p/A.java", "p/A.java"},
          {"/a/p/A.java-msgs", d("p/A.java-msgs", "/a/p/A.java-msgs")}}},
        {"every page suffix",
         {{"/s/A", "A"},
          {"/s/A-msgs", "A-msgs"},
          {"/s/A-sum", "A-sum"},
          {"/s/A-frameset", "A-frameset"},
          {"/s/A-status", "A-status"},
          {"/s/A-msgmap", "A-msgmap"},
          {"/s/A-annots", "A-annots"},
          {"/s/A-other", "A-other"}},
         {{"/s/A", "A"},
          {"/s/A-msgs", d("A-msgs", "/s/A-msgs")},
          {"/s/A-sum", d("A-sum", "/s/A-sum")},
          {"/s/A-frameset", d("A-frameset", "/s/A-frameset")},
          {"/s/A-status", d("A-status", "/s/A-status")},
          {"/s/A-msgmap", d("A-msgmap", "/s/A-msgmap")},
          {"/s/A-annots", d("A-annots", "/s/A-annots")},
          {"/s/A-other", "A-other"}}},
        {"the report's own pages, without a package only",
         {{"/s/index", "index"},
          {"/s/overview", "overview"},
          {"/s/titlebar", "titlebar"},
          {"/s/error_history", "error_history"},
          {"/s/classlist", "classlist"},
          {"/s/sourcelist_2", "sourcelist_2"},
          {"/s/p/index", "p/index"},
          {"/s/index.java", "index.java"}},
         {{"/s/index", d("index", "/s/index")},
          {"/s/overview", d("overview", "/s/overview")},
          {"/s/titlebar", d("titlebar", "/s/titlebar")},
          {"/s/error_history", d("error_history", "/s/error_history")},
          {"/s/classlist", d("classlist", "/s/classlist")},
          {"/s/sourcelist_2", d("sourcelist_2", "/s/sourcelist_2")},
          {"/s/p/index", "p/index"},
          {"/s/index.java", "index.java"}}},
        {"one file named twice",
         {{"/s/p/A.java", "p/A.java"}, {"/s/p/A.java", "p/A.java"}},
         {{"/s/p/A.java", "p/A.java"}}},
        {"letter case tells paths apart",
         {{"/s/p/A.java", "p/A.java"}, {"/s/p/a.java", "p/a.java"}},
         {{"/s/p/A.java", "p/A.java"}, {"/s/p/a.java", "p/a.java"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pp::choose_page_paths(c.files), c.expected) << c.label;
        // The order the files come in changes nothing.
        std::vector<source_file> reversed(c.files.rbegin(), c.files.rend());
        EXPECT_EQ(pp::choose_page_paths(reversed), c.expected) << c.label << ", reversed";
    }
}

// The longest part of each name a file at `path` has: its pages' names, or
// its listing's.
std::size_t longest_part(const std::string& path, pp::path_kind kind) {
    std::size_t longest = 0;
    const auto part_of = [&](const std::string& name) {
        for (std::size_t start = 0;;) {
            const std::size_t slash = name.find('/', start);
            longest = std::max(longest, (slash == std::string::npos ? name.size() : slash) - start);
            if (slash == std::string::npos) return;
            start = slash + 1;
        }
    };
    if (kind == pp::path_kind::LISTINGS) {
        part_of(path + std::string(pp::listing_suffix));
    } else {
        for (std::string_view suffix : pp::page_suffixes) part_of(path + std::string(suffix));
    }
    return longest;
}

// Whether the text is whole UTF-8: no character cut.
bool whole_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Names up to what a name of the file system holds.  A file whose pages or
// listing fit keeps its plain path; one whose last part leaves no room for
// the longest suffix, or for the digits that tell it from a file it meets,
// takes a distinct path whose last part is cut, between UTF-8 characters,
// so that every name of its pages fits in 255 bytes; a folder renamed is
// cut too.  The files so placed never meet.
TEST(PagePaths, LongNamesAreFittedWithTheirDigits) {
    using enum pp::path_kind;
    EXPECT_EQ(pp::last_part_room(PAGES), 255u - std::string_view("-frameset.html").size());
    EXPECT_EQ(pp::last_part_room(LISTINGS), 255u - std::string_view(".txt").size());
    const std::string room = std::string(241, 'a');
    const std::string over = std::string(242, 'b');
    const std::string longest = std::string(255, 'c');
    const std::string listing_room = std::string(251, 'd');
    // 'é' is two bytes: "x" and 127 of them are 255 bytes.
    std::string accented = "x";
    for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";
    const std::string package = std::string(255, 'P');
    const auto d = [](const std::string& plain, const std::string& file, pp::path_kind kind) {
        return pp::distinct_path(plain, file, 8, kind);
    };
    const struct {
        const char* label;
        pp::path_kind kind;
        std::vector<source_file> files;
        pp::path_map expected;
    } cases[] = {
        {"the longest names whose pages fit keep them",
         PAGES,
         {{"/s/" + room, "p/" + room}, {"/s/" + package + "/A.java", package + "/A.java"}},
         {{"/s/" + room, "p/" + room}, {"/s/" + package + "/A.java", package + "/A.java"}}},
        {"one byte more for the pages, not for the listing",
         PAGES,
         {{"/s/" + over, "p/" + over}},
         {{"/s/" + over, d("p/" + over, "/s/" + over, PAGES)}}},
        {"the longest listing name",
         LISTINGS,
         {{"/s/" + listing_room, "p/" + listing_room}, {"/s/" + over, "p/" + over}},
         {{"/s/" + listing_room, "p/" + listing_room}, {"/s/" + over, "p/" + over}}},
        {"a name as long as the file system holds",
         LISTINGS,
         {{"/s/" + longest, package + "/" + longest}},
         {{"/s/" + longest, d(package + "/" + longest, "/s/" + longest, LISTINGS)}}},
        {"the longest fitting names meet",
         PAGES,
         {{"/m1/" + room, "p/" + room}, {"/m2/" + room, "p/" + room}},
         {{"/m1/" + room, "p/" + room}, {"/m2/" + room, d("p/" + room, "/m2/" + room, PAGES)}}},
        {"a cut between characters",
         PAGES,
         {{"/s/" + accented, "p/" + accented}},
         {{"/s/" + accented, d("p/" + accented, "/s/" + accented, PAGES)}}},
    };
    for (const auto& c : cases) {
        std::vector<pp::file_history> history;
        for (const source_file& f : c.files) history.push_back({f, {{1, 1}}});
        pp::path_walk placed(c.kind, history);
        placed.walk_to(1);
        const pp::path_map paths = placed.paths();
        EXPECT_EQ(paths, c.expected) << c.label;
        std::unordered_set<std::string> seen;
        for (const auto& [name, path] : paths) {
            EXPECT_LE(longest_part(path, c.kind), 255u) << c.label << ": " << path;
            EXPECT_TRUE(whole_utf8(path)) << c.label << ": " << path;
            EXPECT_TRUE(seen.insert(path).second) << c.label << ": " << path;
            // A path cut for its digits begins as the plain path does.
            const std::string plain =
                std::find_if(c.files.begin(), c.files.end(), [&file = name](const source_file& f) {
                    return f.file_name == file;
                })->plain_path;
            if (path != plain) {
                EXPECT_TRUE(plain.starts_with(path.substr(0, path.rfind('~'))))
                    << c.label << ": " << path;
            }
        }
    }
    // The cut keeps whole characters: "x", 115 of the 'é', "~" and eight
    // digits.
    const std::string cut = d("p/" + accented, "/s/" + accented, PAGES);
    EXPECT_EQ(cut.size() - 2, 240u) << cut;

    // Sixteen digits and a count: each fitted.
    const std::string eight = d("p/" + room, "/b/" + room, PAGES);
    const std::string sixteen = pp::distinct_path("p/" + room, "/b/" + room, 16);
    const std::string counted = pp::counted_path("p/" + room, "/b/" + room, 2);
    EXPECT_TRUE(std::regex_match(sixteen, std::regex("p/a{224}~[0-9a-f]{16}"))) << sixteen;
    EXPECT_TRUE(std::regex_match(counted, std::regex("p/a{222}~[0-9a-f]{16}~2"))) << counted;
    pp::path_walk walk(PAGES, {{{"/a/" + room, "p/" + room}, {{2, 2}}},
                               {{"/b/" + room, "p/" + room}, {{2, 2}}},
                               {{"/c/" + eight, eight}, {{1, 2}}},
                               {{"/d/" + sixteen, sixteen}, {{1, 2}}}});
    walk.walk_to(2);
    EXPECT_EQ(walk.paths().at("/b/" + room), counted);

    // A package part of 255 bytes named like another file's page: the
    // folder renamed is cut to leave room for its digits.
    const std::string stem = std::string(241, 'S');
    const pp::path_map folders = pp::choose_page_paths(
        {{"/s/" + stem, stem}, {"/s/x/X.java", stem + "-frameset.html/X.java"}});
    ASSERT_TRUE(folders.contains("/s/x/X.java"));
    const std::string moved = folders.at("/s/x/X.java");
    EXPECT_TRUE(std::regex_match(moved, std::regex("S{241}-fram~[0-9a-f]{8}/X\\.java"))) << moved;
    EXPECT_EQ(folders.at("/s/" + stem), stem);
}

// The files of the comparison inspection that are gone: the path they had
// there, unless it meets a current file's path other than by being equal
// (a rename) or another gone file's.
TEST(PagePaths, GoneFilesKeepTheirPathsOrTakeTheirRenames) {
    const auto d = [](const char* plain, const char* file) {
        return pp::distinct_path(plain, file, 8);
    };
    const pp::path_map current = {{"/new/p/X.java", "p/X.java"},
                                  {"/s/p/Y.java", "p/Y.java"},
                                  {"/s/p/Z.java", d("p/Z.java", "/s/p/Z.java")}};
    const pp::path_map comparison = {{"/old/p/X.java", "p/X.java"},
                                     {"/b/p/Y.java", d("p/Y.java", "/b/p/Y.java")},
                                     {"/s/p/Y.java-msgs", "p/Y.java-msgs"},
                                     {"/s/p/W.java", "p/W.java"}};
    const std::vector<source_file> gone = {
        {"/old/p/X.java", "p/X.java"},         {"/b/p/Y.java", "p/Y.java"},
        {"/s/p/Y.java-msgs", "p/Y.java-msgs"}, {"/s/p/W.java", "p/W.java"},
        {"/s/p/V.java", "p/V.java"},           {"/s/p/Y.java", "p/Y.java"}};
    const pp::path_map expected = {
        // moved to another root: the current file is its rename
        {"/old/p/X.java", "p/X.java"},
        // had a distinct path beside the current Y.java, keeps it
        {"/b/p/Y.java", d("p/Y.java", "/b/p/Y.java")},
        // its pages would be the current Y.java's messages page
        {"/s/p/Y.java-msgs", d("p/Y.java-msgs", "/s/p/Y.java-msgs")},
        {"/s/p/W.java", "p/W.java"},
        // not among the comparison's paths: its plain path
        {"/s/p/V.java", "p/V.java"},
        // a current file is never a gone one
    };
    EXPECT_EQ(pp::place_gone_files(gone, comparison, current), expected);
}

// A file given in a current file's place since the comparison inspection
// that was itself in the comparison inspection is no rename: the gone file
// takes a distinct path beside it.
TEST(PagePaths, AFileOfTheComparisonInspectionIsNoOnesRename) {
    const pp::path_map comparison = {
        {"/a/p/X.java", "p/X.java"},
        {"/b/p/X.java", pp::distinct_path("p/X.java", "/b/p/X.java", 8)}};
    // b was gone in between and came back to the plain path.
    const pp::path_map current = {{"/b/p/X.java", "p/X.java"}};
    EXPECT_EQ(pp::place_gone_files({{"/a/p/X.java", "p/X.java"}}, comparison, current),
              (pp::path_map{{"/a/p/X.java", pp::distinct_path("p/X.java", "/a/p/X.java", 8)}}));
}

// Through the history a file keeps its path for as long as it is in every
// inspection: a file that meets it and goes, or one that comes and would
// sort first, moves nothing.  A file new in an inspection may take the path
// of one gone since the inspection before.
TEST(PagePaths, AFileKeepsItsPathWhileOthersComeAndGo) {
    const auto d = [](const char* plain, const char* file) {
        return pp::distinct_path(plain, file, 8);
    };
    using ranges = std::vector<std::pair<int, int>>;
    const struct {
        const char* label;
        std::vector<pp::file_history> history;
        int at;
        pp::path_map expected;
    } cases[] = {
        {"the first of three roots is gone",
         {{{"/a/p/X.java", "p/X.java"}, ranges{{1, 1}}},
          {{"/b/p/X.java", "p/X.java"}, ranges{{1, 3}}},
          {{"/c/p/X.java", "p/X.java"}, ranges{{1, 3}}}},
         3,
         {{"/b/p/X.java", d("p/X.java", "/b/p/X.java")},
          {"/c/p/X.java", d("p/X.java", "/c/p/X.java")}}},
        {"a file that sorts first comes",
         {{{"/b/p/X.java", "p/X.java"}, ranges{{1, 2}}},
          {{"/a/p/X.java", "p/X.java"}, ranges{{2, 2}}}},
         2,
         {{"/b/p/X.java", "p/X.java"}, {"/a/p/X.java", d("p/X.java", "/a/p/X.java")}}},
        {"a moved file takes the path of the one gone",
         {{{"/b/p/X.java", "p/X.java"}, ranges{{1, 1}}},
          {{"/a/p/X.java", "p/X.java"}, ranges{{1, 1}}},
          {{"/c/p/X.java", "p/X.java"}, ranges{{2, 2}}}},
         2,
         {{"/c/p/X.java", "p/X.java"}}},
        {"inspections one after another are one stay",
         {{{"/b/p/X.java", "p/X.java"}, ranges{{2, 3}, {1, 1}}},
          {{"/a/p/X.java", "p/X.java"}, ranges{{2, 3}}}},
         3,
         {{"/b/p/X.java", "p/X.java"}, {"/a/p/X.java", d("p/X.java", "/a/p/X.java")}}},
        {"files new together choose by file name",
         {{{"/b/p/X.java", "p/X.java"}, ranges{{1, 2}}},
          {{"/a/p/X.java", "p/X.java"}, ranges{{1, 2}}}},
         2,
         {{"/a/p/X.java", "p/X.java"}, {"/b/p/X.java", d("p/X.java", "/b/p/X.java")}}},
    };
    for (const auto& c : cases) {
        pp::path_walk walk(pp::path_kind::PAGES, c.history);
        walk.walk_to(1);
        walk.walk_to(c.at);
        EXPECT_EQ(walk.paths(), c.expected) << c.label;
    }
    // The last step may be given by the files of its inspection, as the
    // history would give them: the same paths.
    for (const auto& c : cases) {
        std::vector<pp::file_history> before;
        std::vector<source_file> last;
        for (const pp::file_history& f : c.history) {
            std::vector<std::pair<int, int>> earlier;
            for (const auto& [first, end] : f.present) {
                if (first <= c.at && c.at <= end) last.push_back(f.file);
                if (first < c.at) earlier.emplace_back(first, std::min(end, c.at - 1));
            }
            if (!earlier.empty()) before.push_back({f.file, earlier});
        }
        pp::path_walk walk(pp::path_kind::PAGES, before);
        // Given twice, a file is one.
        if (!last.empty()) last.push_back(last.front());
        walk.walk_to(c.at, last);
        EXPECT_EQ(walk.paths(), c.expected) << c.label << ", the last step given";
    }
}

// A folder of a file's path that would be one of the report's own files or
// another file's page or listing takes another name, the same for every
// file in it; a file whose page or listing would be a folder of another
// file takes a distinct path.
TEST(PagePaths, FoldersAndFilesGetPlacesOfTheirOwn) {
    const auto moved = [](const std::string& folder, const std::string& rest) {
        return pp::distinct_path(folder, folder, 8) + rest;
    };
    const pp::path_map pages =
        pp::choose_page_paths({{"/s/B.adb", "B.adb"},
                               {"/s/x/X.java", "B.adb.html/X.java"},
                               {"/s/x/Y.java", "B.adb.html/Y.java"},
                               {"/s/i/I.java", "index.html/I.java"},
                               {"/s/c/C.java", "style.css/sub/C.java"},
                               {"/s/h/H.java", "AuditraConsoleHelp_files/H.java"},
                               {"/s/a/I.java", "a/index.html/I.java"},
                               {"/s/p/A.java", "p/A.java"},
                               {"/s/q/Z.java", "p/A.java-sum.html/Z.java"},
                               {"/s/T.java", "B.adb.txt/T.java"}});
    const pp::path_map expected_pages = {
        {"/s/B.adb", "B.adb"},
        {"/s/x/X.java", moved("B.adb.html", "/X.java")},
        {"/s/x/Y.java", moved("B.adb.html", "/Y.java")},
        {"/s/i/I.java", moved("index.html", "/I.java")},
        {"/s/c/C.java", moved("style.css", "/sub/C.java")},
        {"/s/h/H.java", moved("AuditraConsoleHelp_files", "/H.java")},
        {"/s/a/I.java", "a/index.html/I.java"},
        {"/s/p/A.java", "p/A.java"},
        {"/s/q/Z.java", moved("p/A.java-sum.html", "/Z.java")},
        // a page is no listing
        {"/s/T.java", "B.adb.txt/T.java"}};
    EXPECT_EQ(pages, expected_pages);

    // A folder there first keeps its name; the file that comes takes a
    // distinct path.
    pp::path_walk walk(pp::path_kind::PAGES, {{{"/s/x/X.java", "B.adb.html/X.java"}, {{1, 2}}},
                                              {{"/s/B.adb", "B.adb"}, {{2, 2}}}});
    walk.walk_to(2);
    EXPECT_EQ(walk.paths(),
              (pp::path_map{{"/s/x/X.java", "B.adb.html/X.java"},
                            {"/s/B.adb", pp::distinct_path("B.adb", "/s/B.adb", 8)}}));

    pp::path_walk listings(pp::path_kind::LISTINGS,
                           {{{"/s/B.adb", "B.adb"}, {{1, 1}}},
                            {{"/s/T.java", "B.adb.txt/T.java"}, {{1, 1}}},
                            {{"/s/x/X.java", "B.adb.html/X.java"}, {{1, 1}}},
                            {{"/s/o/O.java", "overview.txt/O.java"}, {{1, 1}}},
                            {{"/s/o/C.java", "overview.csv/C.java"}, {{1, 1}}}});
    listings.walk_to(1);
    EXPECT_EQ(listings.paths(), (pp::path_map{{"/s/B.adb", "B.adb"},
                                              {"/s/T.java", moved("B.adb.txt", "/T.java")},
                                              {"/s/x/X.java", "B.adb.html/X.java"},
                                              {"/s/o/O.java", moved("overview.txt", "/O.java")},
                                              {"/s/o/C.java", moved("overview.csv", "/C.java")}}));
}

// What tells apart names that would read the same: the parts between those
// all of them begin with and those all of them end with.
TEST(PagePaths, DifferingParts) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> parts;
    } cases[] = {
        {{"src/m1/src/org/x/X.java", "src/m2/src/org/x/X.java"}, {"m1", "m2"}},
        {{"src/m1/src/org/x/", "src/m2/src/org/x/"}, {"m1", "m2"}},
        {{"com/a/Main.java", "com/b/c/Main.java"}, {"a", "b/c"}},
        {{"p/X.java", "m1/p/X.java"}, {"", "m1"}},
        {{"r/a/X.java", "r/b/c/X.java", "X.java"}, {"r/a", "r/b/c", ""}},
        // Only '/' separates: a device or a backslash is part of a name.
        {{"C:\\a\\x.adb", "C:\\b\\x.adb"}, {"C:\\a\\x.adb", "C:\\b\\x.adb"}},
        {{"src/m1/p/back\\slash.java", "src/m2/p/back\\slash.java"}, {"m1", "m2"}},
        {{"r/c:d.java", "r/d.java"}, {"c:d.java", "d.java"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pp::differing_parts(c.names), c.parts) << c.names[0];
}

// Writes every listing chosen and settles: the moves, and each file's path.
std::vector<std::pair<std::string, std::string>> settled(
    pp::listing_paths& listings, const std::vector<std::vector<source_file>>& message_files) {
    for (const auto& files : message_files) {
        listings.choose(files);
        for (const source_file& f : files) listings.written(f.file_name);
    }
    return listings.settle();
}

// The listings of a run: a file takes one path however many message files
// list it, the same paths whatever message files list the files and in
// whatever order, and those of one inspection's files taken alone as pages
// take them (but for the pages' own names).  A listing written first under
// another path is moved.  Another run's listings start afresh.
TEST(ListingPaths, AcrossMessageFiles) {
    const std::vector<source_file> files = {
        {"/m2/p/X.java", "p/X.java"}, {"/m1/p/X.java", "p/X.java"},
        {"/s/overview", "overview"},  {"/s/X.java-msgs", "X.java-msgs"},
        {"/s/X.java", "X.java"},      {"/m0/p/X.java", "p/X.java"}};
    const pp::path_map expected = {
        {"/m0/p/X.java", "p/X.java"},
        {"/m1/p/X.java", pp::distinct_path("p/X.java", "/m1/p/X.java", 8)},
        {"/m2/p/X.java", pp::distinct_path("p/X.java", "/m2/p/X.java", 8)},
        {"/s/overview", pp::distinct_path("overview", "/s/overview", 8)},
        // A listing has one suffix: these meet nothing.
        {"/s/X.java-msgs", "X.java-msgs"},
        {"/s/X.java", "X.java"},
    };
    const struct {
        const char* label;
        std::vector<std::vector<source_file>> message_files;
    } cases[] = {
        {"one message file", {files}},
        {"each in a message file of its own, in order",
         {{files[0]}, {files[1]}, {files[2]}, {files[3]}, {files[4]}, {files[5]}}},
        {"the first file last, listed twice",
         {{files[5], files[1]}, {files[2], files[3]}, {files[4], files[0]}, {files[1]}}},
    };
    for (const auto& c : cases) {
        pp::listing_paths listings;
        const auto moves = settled(listings, c.message_files);
        for (const auto& [file, path] : expected) {
            const std::string* listed = listings.path_of(file);
            ASSERT_NE(listed, nullptr) << c.label << ": " << file;
            EXPECT_EQ(*listed, path) << c.label << ": " << file;
        }
        // Whatever moved, no two listings were written under one path, and
        // each moved to its own.
        std::unordered_set<std::string> from;
        for (const auto& [before, after] : moves) {
            EXPECT_NE(before, after) << c.label;
            EXPECT_TRUE(from.insert(before).second) << c.label << ": " << before;
        }
        EXPECT_EQ(listings.path_of("/s/unknown"), nullptr);
    }
    EXPECT_EQ(pp::listing_paths().path_of("/m1/p/X.java"), nullptr);

    // A file first in a later message file moves the listing written under
    // its path to the one decided.
    pp::listing_paths listings;
    EXPECT_EQ(settled(listings, {{files[0]}, {files[1]}}),
              (std::vector<std::pair<std::string, std::string>>{
                  {"p/X.java", pp::distinct_path("p/X.java", "/m2/p/X.java", 8)},
                  {pp::distinct_path("p/X.java", "/m1/p/X.java", 8), "p/X.java"}}));
    // A file chosen for but not written is none of the run's: the one
    // written takes the path it would have kept.
    pp::listing_paths unwritten;
    unwritten.choose({files[0], files[1]});
    unwritten.written(files[0].file_name);
    EXPECT_EQ(unwritten.settle(),
              (std::vector<std::pair<std::string, std::string>>{
                  {pp::distinct_path("p/X.java", "/m2/p/X.java", 8), "p/X.java"}}));
}

// A listing that could not be written under the path chosen for it is
// kept: its file is one of the run's, so that the others take the paths
// they take beside it; nothing of it moves, and it is given once, with its
// text and the path decided for it.  Written by a later message file after
// all, it is no longer kept.
TEST(ListingPaths, AListingThatCouldNotBeWrittenIsKeptForItsPath) {
    const source_file kept{"/m1/p/X.java", "p/X.java"}, other{"/m2/p/X.java", "p/X.java"};
    pp::listing_paths listings;
    listings.choose({kept});
    listings.not_written(kept.file_name, "the listing of m1");
    listings.choose({other});
    listings.written(other.file_name);
    EXPECT_TRUE(listings.settle().empty());
    EXPECT_EQ(*listings.path_of(other.file_name), pp::distinct_path("p/X.java", "/m2/p/X.java", 8));
    const std::vector<pp::kept_listing> given = listings.take_kept_listings();
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].written_under, "p/X.java");
    EXPECT_EQ(given[0].path, "p/X.java");
    EXPECT_EQ(given[0].text, "the listing of m1");
    EXPECT_TRUE(listings.take_kept_listings().empty());

    pp::listing_paths later;
    later.choose({kept});
    later.not_written(kept.file_name, "the listing of m1");
    later.written(kept.file_name);
    later.settle();
    EXPECT_TRUE(later.take_kept_listings().empty());
}

// The listings of a run follow the history, whatever message files list the
// files: a file of the inspection before keeps its listing path although the
// file that had the plain one is gone, a new file takes the path of the one
// gone, and no new file is written under the path of a file of the
// inspection before that a later message file lists.
TEST(ListingPaths, FollowTheHistory) {
    const std::vector<pp::file_history> history = {{{"/a/p/X.java", "p/X.java"}, {{1, 1}}},
                                                   {{"/b/p/X.java", "p/X.java"}, {{1, 2}}},
                                                   {{"/n2/q/Y.java", "q/Y.java"}, {{2, 2}}},
                                                   {{"/n1/q/Y.java", "q/Y.java"}, {{2, 2}}}};
    const pp::path_map expected = {
        {"/b/p/X.java", pp::distinct_path("p/X.java", "/b/p/X.java", 8)},
        // new: takes the path of a, gone
        {"/c/p/X.java", "p/X.java"},
        {"/n1/q/Y.java", "q/Y.java"},
        {"/n2/q/Y.java", pp::distinct_path("q/Y.java", "/n2/q/Y.java", 8)},
        // new beside the two: the first by file name of the new ones
        {"/m/q/Y.java", pp::distinct_path("q/Y.java", "/m/q/Y.java", 8)},
    };
    const source_file b{"/b/p/X.java", "p/X.java"}, c{"/c/p/X.java", "p/X.java"},
        n1{"/n1/q/Y.java", "q/Y.java"}, n2{"/n2/q/Y.java", "q/Y.java"},
        m{"/m/q/Y.java", "q/Y.java"};
    const std::vector<std::vector<std::vector<source_file>>> groupings = {
        {{n2, c, m}, {b, n1}},
        {{b, n1}, {n2, c, m}},
        {{m}, {n1}, {n2}, {c}, {b}},
        {{c, b, n1, n2, m}},
    };
    for (const auto& message_files : groupings) {
        pp::listing_paths listings;
        EXPECT_FALSE(listings.has_history());
        listings.set_history(history, 2);
        EXPECT_TRUE(listings.has_history());
        // Written first: the files of the inspection before under their
        // paths, the new ones under none of those.
        for (const auto& files : message_files) listings.choose(files);
        for (const source_file& f : {b, n1, n2})
            EXPECT_EQ(*listings.path_of(f.file_name), expected.at(f.file_name)) << f.file_name;
        EXPECT_NE(*listings.path_of(m.file_name), "q/Y.java");
        for (const auto& files : message_files)
            for (const source_file& f : files) listings.written(f.file_name);
        listings.settle();
        for (const auto& [file, path] : expected) {
            const std::string* listed = listings.path_of(file);
            ASSERT_NE(listed, nullptr) << file;
            EXPECT_EQ(*listed, path) << file;
        }
    }
}

// A file whose eight digits meet another path takes sixteen; when those
// meet one too, a count follows them until a path is free: choosing never
// fails.
TEST(ListingPaths, LongerDigitsAndThenACount) {
    const std::string eight = pp::distinct_path("p/X.java", "/b/p/X.java", 8);
    const std::string sixteen = pp::distinct_path("p/X.java", "/b/p/X.java", 16);
    {
        pp::listing_paths listings;
        listings.set_history({{{"/c/" + eight, eight}, {{1, 1}}}}, 1);
        settled(listings, {{{"/c/" + eight, eight}},
                           {{"/a/p/X.java", "p/X.java"}, {"/b/p/X.java", "p/X.java"}}});
        ASSERT_NE(listings.path_of("/b/p/X.java"), nullptr);
        EXPECT_EQ(*listings.path_of("/b/p/X.java"), sixteen);
    }

    const std::string second = pp::counted_path("p/X.java", "/b/p/X.java", 2);
    EXPECT_EQ(second, sixteen + "~2");
    pp::listing_paths listings;
    listings.set_history({{{"/c/" + eight, eight}, {{1, 1}}},
                          {{"/d/" + sixteen, sixteen}, {{1, 1}}},
                          {{"/e/" + second, second}, {{1, 1}}}},
                         1);
    settled(listings,
            {{{"/c/" + eight, eight}, {"/d/" + sixteen, sixteen}, {"/e/" + second, second}},
             {{"/a/p/X.java", "p/X.java"}, {"/b/p/X.java", "p/X.java"}}});
    ASSERT_NE(listings.path_of("/b/p/X.java"), nullptr);
    EXPECT_EQ(*listings.path_of("/b/p/X.java"), pp::counted_path("p/X.java", "/b/p/X.java", 3));
    EXPECT_EQ(*listings.path_of("/a/p/X.java"), "p/X.java");

    // The same for pages: files named like b's choices were there first.
    pp::path_walk walk(pp::path_kind::PAGES, {{{"/a/p/X.java", "p/X.java"}, {{2, 2}}},
                                              {{"/b/p/X.java", "p/X.java"}, {{2, 2}}},
                                              {{"/c/" + eight, eight}, {{1, 2}}},
                                              {{"/d/" + sixteen, sixteen}, {{1, 2}}}});
    walk.walk_to(2);
    EXPECT_EQ(walk.paths().at("/b/p/X.java"), second);
    // And for a gone file whose every choice is taken.
    const pp::path_map others = {{"/a/p/X.java", "p/X.java"},
                                 {"/c/" + eight, eight},
                                 {"/d/" + sixteen, sixteen},
                                 {"/e/" + second, second}};
    EXPECT_EQ(pp::place_gone_files({{"/b/p/X.java", "p/X.java"}}, others, others).at("/b/p/X.java"),
              pp::counted_path("p/X.java", "/b/p/X.java", 3));
}

// A run's decided page paths: a file's path, whether a gone file and its
// rename share it, and the parts that tell names apart; none decided, none
// given.
TEST(DecidedPaths, PathsSharedPathsAndReaderParts) {
    const pp::decided_paths none;
    EXPECT_EQ(none.page_path("/s/p/A.java"), nullptr);
    EXPECT_FALSE(none.page_path_is_shared("/s/p/A.java"));
    EXPECT_EQ(none.nick_part("/s/p/A.java"), nullptr);

    const pp::decided_paths run({{"/s/p/A.java", "p/A.java~0123abcd"},
                                 {"/old/p/B.java", "p/B.java"},
                                 {"/new/p/B.java", "p/B.java"}},
                                {.by_nick = {{"/s/p/A.java", "s"}},
                                 .by_path = {{"/new/p/B.java", "new"}},
                                 .by_folder = {{"/s/p", "s"}}});
    ASSERT_NE(run.page_path("/s/p/A.java"), nullptr);
    EXPECT_EQ(*run.page_path("/s/p/A.java"), "p/A.java~0123abcd");
    EXPECT_FALSE(run.page_path_is_shared("/s/p/A.java"));
    EXPECT_TRUE(run.page_path_is_shared("/old/p/B.java"));
    EXPECT_TRUE(run.page_path_is_shared("/new/p/B.java"));
    EXPECT_FALSE(run.page_path_is_shared("/unknown"));
    ASSERT_NE(run.nick_part("/s/p/A.java"), nullptr);
    EXPECT_EQ(*run.nick_part("/s/p/A.java"), "s");
    ASSERT_NE(run.path_part("/new/p/B.java"), nullptr);
    EXPECT_EQ(*run.path_part("/new/p/B.java"), "new");
    ASSERT_NE(run.folder_part("/s/p"), nullptr);
    EXPECT_EQ(*run.folder_part("/s/p"), "s");
    EXPECT_EQ(run.nick_part("/new/p/B.java"), nullptr);
}

}  // namespace
