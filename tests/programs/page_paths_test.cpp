// Both programs run as processes on inspections whose source files would
// share pages: one class in two source roots, a file named after one of the
// report's own pages, a file whose name is another file's page name.  Every
// file gets pages of its own that show its own source and messages, the
// annotation report links the same pages, the text listings are apart too,
// and the next run gives every file the same pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "st/page_paths.hpp"
#include "support/directory_tree.hpp"
#include "support/file_size_limit.hpp"
#include "support/message_directory.hpp"
#include "support/other_user.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using be::be_messages::be_message_subkind;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";
const std::string annotations_program = std::string(TRINDLE_BIN_DIR) + "/annotations";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One source file of the inspection: its full name, package and nick name,
// the partition whose message file names it, and a word that only its
// source, its method and its messages hold.
struct source_group {
    std::string file_name;
    std::string package;
    std::string nick;
    std::string word;
    int partition = 1;
};

class PagePaths : public test_support::program_run_test {
protected:
    PagePaths() : program_run_test("page_paths") {}

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path html() const { return messages() / "html"; }
    fs::path list() const { return messages() / "list"; }

    // The full name of a source file under the scratch directory.
    std::string source(const std::string& relative) const { return dir.file("src/" + relative); }

    // Writes the sources and one message file per partition (one
    // "msgs.xml" when partitions is 0), with a history database and the
    // annotation report.
    void write_inspection(const std::vector<source_group>& groups, int partitions = 0,
                          const test_support::attribute_list& more = {}) const {
        fs::create_directories(messages());
        for (int part = 1; part <= std::max(partitions, 1); ++part) {
            test_support::message_file_text file;
            // These runs keep the race conditions and the class list on.
            test_support::attribute_list kept = {{"Race_Conditions", "TRUE"},
                                                 {"Class_List", "TRUE"}};
            kept.insert(kept.end(), more.begin(), more.end());
            const test_support::attribute_list record =
                test_support::scratch_run_record(partitions > 0 ? part : 0, partitions, dir.path(),
                                                 std::string(TRINDLE_BIN_DIR) + "/data", kept);
            file.inspection_record(record);
            for (const source_group& g : groups) {
                if (g.partition != std::max(part, 1) && partitions > 0) continue;
                write_source(g);
                file.begin_group({{"File_Name", g.file_name},
                                  {"Nick_Name", g.nick},
                                  {"Other_Nick_Name", "C_" + g.word},
                                  {"Package_Name", g.package},
                                  {"Language_Name", "JAVA_LANGUAGE"}});
                const std::string module =
                    g.package.empty() ? "C_" + g.word : g.package + "/C_" + g.word;
                const std::string procedure = "method_" + g.word + "(I)V";
                int key = 0;
                for (const auto& [kind, line] : std::vector<std::pair<be_message_subkind, int>>{
                         {be_message_subkind::MODULE_ANNOTATION, 1},
                         {be_message_subkind::PROCEDURE_ANNOTATION, 3},
                         {be_message_subkind::DIVIDE_BY_ZERO_CHECK, 4},
                         {be_message_subkind::END_PROCEDURE_ANNOTATION, 5},
                         {be_message_subkind::END_MODULE_ANNOTATION, 6}}) {
                    test_support::message_spec spec;
                    spec.subkind = kind;
                    spec.line = line;
                    spec.column = 5;
                    spec.module = module;
                    spec.procedure = procedure;
                    spec.primary_key = ++key;
                    file.message(test_support::message_attributes(spec),
                                 be::be_messages::is_check_kind(kind) ? 1 : 0);
                }
                file.end_group();
            }
            file.write(messages() / (partitions > 0 ? "part" + std::to_string(part) + "_msgs.xml"
                                                    : std::string("msgs.xml")));
        }
    }

    static void write_source(const source_group& g) {
        fs::create_directories(fs::path(g.file_name).parent_path());
        std::ofstream(g.file_name) << "package " << g.package << ";\n"
                                   << "// source of " << g.word << "\n"
                                   << "class C_" << g.word << " {\n"
                                   << "  int method_" << g.word << "(int x) {\n"
                                   << "    return 1 / x;\n"
                                   << "  }\n"
                                   << "}\n";
    }

    // Runs trindle (which starts annotations) and expects success.
    void run_trindle() const {
        const test_support::process_result r =
            test_support::run_program(trindle_program, {messages().string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(holds(r.err, "rror")) << r.err;
    }

    // Every file under the html and list folders with its contents.
    std::map<std::string, std::string> report() const {
        return test_support::files_under({html(), list()}, messages());
    }

    // The names of the files under the html and list folders.
    std::vector<std::string> report_names() const {
        std::vector<std::string> names;
        for (const auto& [name, text] : report()) names.push_back(name);
        return names;
    }

    // The page path of each source file whose summary page the report
    // holds, by the word only its source and methods hold.
    std::map<std::string, std::string> summary_paths(const std::vector<source_group>& all) const {
        std::map<std::string, std::string> paths;
        for (const auto& e : fs::recursive_directory_iterator(html())) {
            const std::string name = fs::relative(e.path(), html()).string();
            if (!name.ends_with("-sum.html")) continue;
            std::string text = read(e.path());
            for (std::size_t at; (at = text.find("<wbr>")) != std::string::npos;) text.erase(at, 5);
            for (const source_group& g : all) {
                if (!holds(text, "method_" + g.word)) continue;
                EXPECT_FALSE(paths.contains(g.word)) << g.word << ": " << name;
                paths[g.word] = name.substr(0, name.size() - std::string("-sum.html").size());
            }
        }
        return paths;
    }

    // The listing (from the list folder) of each source file, by its word.
    std::map<std::string, std::string> listing_paths(const std::vector<source_group>& all) const {
        std::map<std::string, std::string> paths;
        for (const auto& e : fs::recursive_directory_iterator(list())) {
            const std::string name = fs::relative(e.path(), list()).string();
            if (!e.is_regular_file() || !name.ends_with(".txt")) continue;
            const std::string text = read(e.path());
            for (const source_group& g : all) {
                if (!holds(text, "source of " + g.word + "\n")) continue;
                EXPECT_FALSE(paths.contains(g.word)) << g.word << ": " << name;
                paths[g.word] = name;
            }
        }
        return paths;
    }

    // Runs trindle and expects success and every file's own pages and
    // listing; returns the pages' paths by word.
    std::map<std::string, std::string> run_and_find_every_file(
        const std::vector<source_group>& groups) const {
        run_trindle();
        const std::map<std::string, std::string> pages = summary_paths(groups);
        const std::map<std::string, std::string> listings = listing_paths(groups);
        for (const source_group& g : groups) {
            SCOPED_TRACE(g.word);
            EXPECT_TRUE(listings.contains(g.word));
            const auto found = pages.find(g.word);
            if (found == pages.end()) {
                ADD_FAILURE() << "no pages";
                continue;
            }
            expect_own_pages(found->second, g, groups);
            EXPECT_TRUE(holds(read(html() / "sourcelist.html"),
                              "HREF=\"" + escaped(found->second) + "-sum.html\""));
        }
        return pages;
    }

    // A page path as a link gives it.
    static std::string escaped(const std::string& path) {
        std::string result;
        for (char c : path) {
            if (c == '\\')
                result += "%5C";
            else if (c == ':')
                result += "%3A";
            else if (c == '%')
                result += "%25";
            else
                result += c;
        }
        return result;
    }

    // Every link and frame source of every page whose target (as a browser
    // takes it) holds `needle` reaches a file written; the number of such
    // links by page.
    std::map<std::string, int> links_holding(const std::string& needle) const;

    static std::string distinct(const std::string& plain, const std::string& file_name) {
        return st::page_paths::distinct_path(plain, file_name, 8);
    }

    // The pages of a source file at `path` (from the html folder) show its
    // own word and not the others'.
    void expect_own_pages(const std::string& path, const source_group& g,
                          const std::vector<source_group>& all) const {
        const struct {
            std::string suffix;
            bool has_word;
        } pages[] = {{".html", true},           {"-msgs.html", true},   {"-sum.html", true},
                     {"-frameset.html", false}, {"-status.html", true}, {"-msgmap.html", false},
                     {"-annots.html", true}};
        for (const auto& page : pages) {
            const fs::path file = html() / (path + page.suffix);
            ASSERT_TRUE(fs::is_regular_file(file)) << file;
            // Names are shown with break hints.
            std::string text = read(file);
            for (std::size_t at; (at = text.find("<wbr>")) != std::string::npos;) text.erase(at, 5);
            if (page.has_word) {
                EXPECT_TRUE(holds(text, "method_" + g.word)) << file;
            }
            for (const source_group& other : all) {
                if (other.word == g.word) continue;
                EXPECT_FALSE(holds(text, "method_" + other.word))
                    << file << " shows " << other.word;
            }
        }
    }
};

// The name of a source file under the scratch directory as the history
// keeps it (relative to the library's folder), from which a distinct path
// is made.
std::string kept_name(const std::string& relative) { return "src/" + relative; }

// The path found for a word, or "<none>".
std::string found(const std::map<std::string, std::string>& paths, const std::string& word) {
    const auto at = paths.find(word);
    return at == paths.end() ? "<none>" : at->second;
}

// One class in two source roots, the two in one message file or in two
// partitions: the first root's file keeps its pages, the second's get a
// distinct path; each shows its own source and messages, everywhere the
// report and the annotation report link it, and its text listing is its own.
// The next run gives the same paths.
TEST_F(PagePaths, OneClassInTwoSourceRoots) {
    for (const int partitions : {0, 2}) {
        SCOPED_TRACE("partitions " + std::to_string(partitions));
        fs::remove_all(messages());
        fs::remove_all(dir.path() / "db");
        const std::vector<source_group> groups = {
            {source("m2/src/p/X.java"), "p", "X.java", "two", 1},
            {source("m1/src/p/X.java"), "p", "X.java", "one", partitions > 0 ? 2 : 1},
        };
        write_inspection(groups, partitions);
        run_trindle();
        const std::string second = distinct("p/X.java", kept_name("m2/src/p/X.java"));
        expect_own_pages("p/X.java", groups[1], groups);
        expect_own_pages(second, groups[0], groups);
        EXPECT_TRUE(holds(read(html() / (second + "-frameset.html")),
                          "SRC=\"" + fs::path(second).filename().string() + ".html\""));

        const std::string sources = read(html() / "sourcelist.html");
        const std::string annotations = read(html() / "annotations-overview.html");
        for (const std::string& path : {std::string("p/X.java"), second}) {
            EXPECT_TRUE(holds(sources, "HREF=\"" + path + "-sum.html\"")) << path;
            EXPECT_TRUE(holds(annotations, "HREF=\"" + path + "-annots.html\"")) << path;
        }
        // The listings take the names of the pages, whichever partition
        // lists the files.
        EXPECT_TRUE(holds(read(list() / "p/X.java.txt"), "source of one"));
        EXPECT_TRUE(holds(read(list() / (second + ".txt")), "source of two"));

        const std::vector<std::string> first_run = report_names();
        run_trindle();
        EXPECT_EQ(report_names(), first_run);
        expect_own_pages(second, groups[0], groups);
    }
}

// One of the two roots is gone in the next run: its file keeps the pages it
// had and is listed as gone, and the file that stays is not taken for its
// rename (which would hide the gone file and count its messages as the
// other's).  A file moved to another root is still taken for its rename.
TEST_F(PagePaths, AGoneFileKeepsItsPagesAndIsNoOnesRename) {
    const source_group one{source("m1/src/p/X.java"), "p", "X.java", "one"};
    const source_group two{source("m2/src/p/X.java"), "p", "X.java", "two"};
    const source_group moved{source("m3/src/q/Y.java"), "q", "Y.java", "moved"};
    write_inspection({one, two, {source("m0/src/q/Y.java"), "q", "Y.java", "moved"}});
    run_trindle();
    fs::remove_all(messages());
    write_inspection({one, moved});
    run_trindle();
    const std::string second = distinct("p/X.java", kept_name("m2/src/p/X.java"));
    const std::string sources = read(html() / "sourcelist.html");
    EXPECT_TRUE(holds(sources, "HREF=\"p/X.java-sum.html\"")) << sources;
    // The gone file's row: its lineage mark, then its link.
    EXPECT_TRUE(holds(sources, "-&nbsp;<A HREF=\"" + second + "-sum.html\"")) << sources;
    const auto rows_of = [&](const std::string& path) {
        std::size_t n = 0;
        for (std::size_t at = sources.find(path); at != std::string::npos;
             at = sources.find(path, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(rows_of("HREF=\"p/X.java-sum.html\""), 1u);
    EXPECT_EQ(rows_of("HREF=\"q/Y.java-sum.html\""), 1u);
    expect_own_pages("p/X.java", one, {one, two});
    const std::string summary = read(html() / (second + "-sum.html"));
    EXPECT_TRUE(holds(summary, "method_two")) << summary;
    EXPECT_FALSE(holds(summary, "method_one")) << summary;
}

// Files without a package named after the report's own pages and text
// overview, and a file named after another file's messages page: the
// report's files stay the report's, the other file's messages page stays
// its own, and each source file gets pages and a listing of its own.
TEST_F(PagePaths, NamesOfTheReportsOwnFilesAndOfAnotherFilesPages) {
    const std::vector<source_group> groups = {
        {source("s/index"), "", "index", "index"},
        {source("s/overview"), "", "overview", "overview"},
        {source("s/titlebar"), "", "titlebar", "titlebar"},
        {source("s/error_history"), "", "error_history", "history"},
        {source("s/sourcelist_1"), "", "sourcelist_1", "sourcelist"},
        {source("s/classlist"), "", "classlist", "classlist"},
        {source("p/A.java"), "p", "A.java", "plain"},
        {source("p/A.java-msgs"), "p", "A.java-msgs", "msgs"},
    };
    write_inspection(groups);
    run_trindle();
    for (const char* page :
         {"index.html", "overview.html", "titlebar.html", "error_history.html", "sourcelist_1.html",
          "sourcelist.html", "dirlist.html", "overview_tabs.html"}) {
        const std::string text = read(html() / page);
        EXPECT_FALSE(holds(text, "source of")) << page;
        EXPECT_FALSE(holds(text, "Msg Id")) << page;
    }
    EXPECT_FALSE(fs::exists(html() / "classlist-frameset.html"));
    EXPECT_TRUE(holds(read(html() / "index.html"), "<FRAMESET"));
    EXPECT_TRUE(holds(read(list() / "overview.txt"), "$$ Directories"));

    for (const source_group& g : groups) {
        SCOPED_TRACE(g.nick);
        const std::string plain = g.package.empty() ? g.nick : g.package + "/" + g.nick;
        const std::string path =
            g.word == "plain"
                ? plain
                : distinct(
                      plain,
                      kept_name(
                          fs::path(g.file_name).lexically_relative(dir.path() / "src").string()));
        expect_own_pages(path, g, groups);
    }
    // The listing of "overview" is not the text overview; the others meet
    // no listing.
    EXPECT_TRUE(holds(read(list() / (distinct("overview", kept_name("s/overview")) + ".txt")),
                      "source of overview"));
    EXPECT_TRUE(holds(read(list() / "index.txt"), "source of index"));
    EXPECT_TRUE(holds(read(list() / "p/A.java-msgs.txt"), "source of msgs"));

    // The next run gives every file the same pages.
    const std::vector<std::string> first_run = report_names();
    run_trindle();
    EXPECT_EQ(report_names(), first_run);
}

// The target of a link as a browser takes it from an attribute: character
// references replaced, the anchor and the query cut off at the first "#"
// and "?", then "%XX" decoded.
std::string link_target(std::string value) {
    for (const auto& [reference, character] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at; (at = value.find(reference)) != std::string::npos;)
            value.replace(at, reference.size(), character);
    }
    value = value.substr(0, value.find_first_of("#?"));
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += value[i];
        }
    }
    return decoded;
}

std::map<std::string, int> PagePaths::links_holding(const std::string& needle) const {
    std::map<std::string, int> links;
    for (const auto& e : fs::recursive_directory_iterator(html())) {
        if (e.path().extension() != ".html") continue;
        const std::string page = fs::relative(e.path(), html()).string();
        const std::string text = read(e.path());
        for (const std::string attribute : {"HREF=\"", "SRC=\""}) {
            for (std::size_t at = text.find(attribute); at != std::string::npos;
                 at = text.find(attribute, at + 1)) {
                const std::size_t start = at + attribute.size();
                const std::string target =
                    link_target(text.substr(start, text.find('"', start) - start));
                if (target.find(needle) == std::string::npos) continue;
                ++links[page];
                EXPECT_TRUE(fs::is_regular_file(e.path().parent_path() / target))
                    << page << " links " << target;
            }
        }
    }
    return links;
}

// A file whose package and name hold the characters that mean something in
// a URL: every link of every page that leads to one of its pages reaches
// the very file written, from the source list, the overview, the tab strip,
// its own pages and the annotation report.
TEST_F(PagePaths, LinksReachThePagesOfAFileNamedWithUrlCharacters) {
    const source_group odd{source("r/p q#2/odd #1 50%3F?.java"), "p q#2", "odd #1 50%3F?.java",
                           "odd"};
    write_inspection({odd, {source("r/p q#2/Plain.java"), "p q#2", "Plain.java", "plain"}});
    run_trindle();
    expect_own_pages("p q#2/odd #1 50%3F?.java", odd, {odd});
    std::map<std::string, int> links_to_it = links_holding("odd");
    for (const char* page :
         {"sourcelist.html", "sourcelist_1.html", "overview.html", "overview_tabs.html",
          "annotations-overview.html", "status_overview.html",
          "p q#2/odd #1 50%3F?.java-frameset.html", "p q#2/odd #1 50%3F?.java-sum.html",
          "p q#2/odd #1 50%3F?.java-annots.html"})
        EXPECT_GT(links_to_it[page], 0) << page;
}

// The text overview's row of the file at that page path.
std::string overview_row(const std::string& overview, const std::string& path) {
    const std::size_t at = overview.find("\n" + path + ", ");
    if (at == std::string::npos) return "";
    return overview.substr(at + 1, overview.find('\n', at + 1) - at - 1);
}

// Three copies of one class in three source roots, the first root's copy
// deleted before the second run: the two that stay keep their pages, their
// listings and their figures byte for byte, and the deleted one is listed
// as gone under the path it had, taken for no one's rename.
TEST_F(PagePaths, CopiesThatStayKeepTheirPagesWhenTheFirstIsGone) {
    const source_group a{source("a/p/q/Same.java"), "p/q", "Same.java", "alpha"};
    const source_group b{source("b/p/q/Same.java"), "p/q", "Same.java", "beta"};
    const source_group c{source("c/p/q/Same.java"), "p/q", "Same.java", "gamma"};
    const test_support::attribute_list diffable = {{"Diffable", "TRUE"}};
    write_inspection({a, b, c}, 0, diffable);
    const auto first_pages = run_and_find_every_file({a, b, c});
    const auto first_listings = listing_paths({a, b, c});
    const std::map<std::string, std::string> first = report();
    EXPECT_EQ(first_pages.at("alpha"), "p/q/Same.java");

    fs::remove_all(html());
    fs::remove_all(list());
    write_inspection({b, c}, 0, diffable);
    const auto second_pages = run_and_find_every_file({b, c});
    const std::map<std::string, std::string> second = report();
    for (const source_group& g : {b, c}) {
        SCOPED_TRACE(g.word);
        EXPECT_EQ(second_pages.at(g.word), first_pages.at(g.word));
        EXPECT_EQ(listing_paths({b, c}).at(g.word), first_listings.at(g.word));
        // (The annotation page of the first run had nothing to compare with.)
        for (std::string_view suffix : st::page_paths::page_suffixes) {
            if (suffix == "-annots.html") continue;
            const std::string page = "html/" + first_pages.at(g.word) + std::string(suffix);
            ASSERT_TRUE(second.contains(page)) << page;
            EXPECT_EQ(second.at(page), first.at(page)) << page;
        }
        const std::string listing = "list/" + first_listings.at(g.word);
        EXPECT_EQ(second.at(listing), first.at(listing));
        EXPECT_EQ(overview_row(second.at("list/overview.txt"), first_pages.at(g.word)),
                  overview_row(first.at("list/overview.txt"), first_pages.at(g.word)));
    }
    // The gone copy: its own pages under its path, marked gone in the list.
    const std::string sources = read(html() / "sourcelist.html");
    EXPECT_TRUE(holds(sources, "-&nbsp;<A HREF=\"p/q/Same.java-sum.html\"")) << sources;
    EXPECT_TRUE(holds(read(html() / "p/q/Same.java-sum.html"), "method_alpha"));
    EXPECT_FALSE(holds(read(html() / "p/q/Same.java-sum.html"), "method_beta"));
}

// Files named like the distinct names of a file that comes later leave it
// none of them: it takes the next name free for its pages and its listing,
// in whichever partition it comes, the run succeeds, and the next run gives
// every file the same pages and listings.  When that file is gone, the
// files named like its names keep theirs.
TEST_F(PagePaths, NamesThatAnotherFileWouldTakeLeaveItOneToo) {
    // X meets Y (earlier by file name); its two distinct names are those of
    // files of the first partition, there a run before.
    const std::string x_name = kept_name("r2/p/Dup.java");
    const std::string eight = fs::path(distinct("p/Dup.java", x_name)).filename().string();
    const std::string sixteen =
        fs::path(st::page_paths::distinct_path("p/Dup.java", x_name, 16)).filename().string();
    const source_group l8{source("s1/p/" + eight), "p", eight, "eight", 1};
    const source_group l16{source("s2/p/" + sixteen), "p", sixteen, "sixteen", 1};
    const source_group y{source("r1/p/Dup.java"), "p", "Dup.java", "why", 2};
    const source_group x{source("r2/p/Dup.java"), "p", "Dup.java", "ex", 2};
    write_inspection({l8, l16});
    run_and_find_every_file({l8, l16});
    fs::remove_all(messages());
    // The base of the runs after it, where X is gone.
    write_inspection({l8, l16, y, x}, 2, {{"Baseline", "TRUE"}});
    const auto pages = run_and_find_every_file({l8, l16, y, x});
    EXPECT_EQ(pages.at("ex"), st::page_paths::counted_path("p/Dup.java", x_name, 2));
    // Whichever partition lists them, the listings take the pages' names.
    for (const auto& [word, listing] : listing_paths({l8, l16, y, x}))
        EXPECT_EQ(listing, pages.at(word) + ".txt") << word;
    const std::vector<std::string> first_run = report_names();
    EXPECT_EQ(run_and_find_every_file({l8, l16, y, x}), pages);
    EXPECT_EQ(report_names(), first_run);

    // X is gone: it is listed under the path it had; the others keep theirs.
    fs::remove_all(messages());
    write_inspection({l8, l16, y}, 2);
    EXPECT_EQ(run_and_find_every_file({l8, l16, y}),
              (std::map<std::string, std::string>{{"eight", pages.at("eight")},
                                                  {"sixteen", pages.at("sixteen")},
                                                  {"why", pages.at("why")}}));
    EXPECT_TRUE(holds(read(html() / "sourcelist.html"),
                      "-&nbsp;<A HREF=\"" + pages.at("ex") + "-sum.html\""));
    EXPECT_TRUE(holds(read(html() / (pages.at("ex") + "-sum.html")), "method_ex"));
}

// Packages named like a page of another file, like the report's own pages,
// script, style sheet and help folder, or like another file's listing: each
// file gets pages and a listing of its own, the report's files stay the
// report's, and the next run gives the same paths.
TEST_F(PagePaths, PackageFoldersBesideFilesOfTheSameName) {
    const std::vector<source_group> groups = {
        {source("s/B.java"), "", "B.java", "bee"},
        {source("t/B.java.html/X.java"), "B.java.html", "X.java", "folder"},
        {source("t/B.java.txt/T.java"), "B.java.txt", "T.java", "listing"},
        {source("u/index.html/I.java"), "index.html", "I.java", "index"},
        {source("u/style.css/S.java"), "style.css", "S.java", "style"},
        {source("u/AuditraConsoleHelp_files/H.java"), "AuditraConsoleHelp_files", "H.java", "help"},
        {source("u/overview.txt/O.java"), "overview.txt", "O.java", "overview"},
    };
    write_inspection(groups);
    const auto pages = run_and_find_every_file(groups);
    EXPECT_TRUE(holds(read(html() / "index.html"), "<FRAMESET"));
    EXPECT_TRUE(fs::is_regular_file(html() / "style.css"));
    EXPECT_FALSE(fs::exists(html() / "AuditraConsoleHelp_files"));
    EXPECT_TRUE(holds(read(list() / "overview.txt"), "$$ Directories"));
    EXPECT_TRUE(holds(read(list() / "B.java.txt"), "source of bee"));
    EXPECT_EQ(pages.at("bee"), "B.java");
    const std::vector<std::string> first_run = report_names();
    run_trindle();
    EXPECT_EQ(report_names(), first_run);
}

// A source file whose name holds a backslash, an ordinary character of a
// file name here: the run succeeds, and it and the other file of its
// message file get their pages and listings.
TEST_F(PagePaths, ABackslashInAFileName) {
    const std::vector<source_group> groups = {
        {source("r/p/back\\slash.java"), "p", "back\\slash.java", "back"},
        {source("r/p/Plain.java"), "p", "Plain.java", "plain"},
    };
    write_inspection(groups);
    run_and_find_every_file(groups);
    EXPECT_TRUE(holds(read(list() / "p" / "back\\slash.java.txt"), "source of back"));
}

// Names up to the 255 bytes a name of the file system holds.  A file whose
// pages fit (a last part of up to 241 bytes, a package part of up to 255)
// keeps them at its plain path; one that needs the digits that tell it from
// a file of the same name, or whose last part leaves no room for a page's
// suffix, takes a path whose last part is cut to leave room for them.
// Every file has its own pages and listing, no name in the report is longer
// than 255 bytes, and the next run opens the history and keeps every path.
TEST_F(PagePaths, NamesAsLongAsTheFileSystemHoldsKeepTheirPagesOrAreFitted) {
    const std::string fits = std::string(236, 'a') + ".java";      // 241 bytes
    const std::string shorter = std::string(209, 'b') + ".java";   // 214 bytes
    const std::string package = std::string(255, 'Q');             // one part
    const std::string too_long = std::string(245, 'e') + ".java";  // 250 bytes
    const std::string longest = std::string(250, 'f') + ".java";   // 255 bytes
    const std::vector<source_group> groups = {
        {source("r/p/" + fits), "p", fits, "alpha"},
        {source("r/q/" + shorter), "q/" + package, shorter, "bravo"},
        {source("m1/s/" + fits), "s", fits, "charl"},
        {source("m2/s/" + fits), "s", fits, "delta"},
        {source("r/t/" + too_long), "t", too_long, "echoo"},
        {source("r/u/" + longest), "u/" + package, longest, "foxtr"},
    };
    ASSERT_EQ(fits.size(), 255 - std::string("-frameset.html").size());
    write_inspection(groups);
    std::map<std::string, std::string> first;
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        const std::map<std::string, std::string> pages = run_and_find_every_file(groups);
        EXPECT_EQ(found(pages, "alpha"), "p/" + fits);
        EXPECT_EQ(found(pages, "bravo"), "q/" + package + "/" + shorter);
        EXPECT_EQ(found(pages, "charl"), "s/" + fits);
        EXPECT_EQ(found(pages, "delta"), distinct("s/" + fits, kept_name("m2/s/" + fits)));
        EXPECT_EQ(found(pages, "echoo"), distinct("t/" + too_long, kept_name("r/t/" + too_long)));
        EXPECT_EQ(found(pages, "foxtr"),
                  distinct("u/" + package + "/" + longest, kept_name("r/u/" + longest)));
        // Each cut name begins as the file's own name does and fills the
        // room the longest page suffix leaves.
        for (const auto& [word, letter] : std::vector<std::pair<std::string, char>>{
                 {"delta", 'a'}, {"echoo", 'e'}, {"foxtr", 'f'}}) {
            const std::string name = fs::path(found(pages, word)).filename().string();
            EXPECT_EQ(name.size(), 255u - 14) << word;
            EXPECT_EQ(name.substr(0, 200), std::string(200, letter)) << word;
        }
        const std::map<std::string, std::string> listings = listing_paths(groups);
        EXPECT_EQ(found(listings, "alpha"), "p/" + fits + ".txt");
        EXPECT_EQ(found(listings, "echoo"), "t/" + too_long + ".txt");
        // The listing of the longest name is cut for its digits likewise.
        const std::string foxtr = found(listings, "foxtr");
        EXPECT_TRUE(foxtr.starts_with("u/" + package + "/" + std::string(200, 'f')) &&
                    foxtr.ends_with(".txt") && foxtr != "u/" + package + "/" + longest + ".txt")
            << foxtr;
        for (const std::string& name : report_names())
            for (const auto& part : fs::path(name)) EXPECT_LE(part.string().size(), 255u) << name;
        if (r == 1)
            first = pages;
        else
            EXPECT_EQ(pages, first);
    }
}

// One class in two source roots: a file keeps its listing, as its pages,
// for as long as it is in every inspection, and identical runs give the same
// names, whatever message file lists which copy and however the message
// files group them.
TEST_F(PagePaths, ListingNamesHoldWhileTheFilesStay) {
    const source_group one{source("m1/p/X.java"), "p", "X.java", "one", 1};
    const source_group two{source("m2/p/X.java"), "p", "X.java", "two", 1};
    const std::string two_path = distinct("p/X.java", kept_name("m2/p/X.java"));
    const auto in_partition = [](source_group g, int partition) {
        g.partition = partition;
        return g;
    };
    // Each run's message files; the first run lists m1's copy alone.
    const struct {
        std::vector<source_group> groups;
        int partitions;
    } runs[] = {
        {{one}, 0},
        {{two, in_partition(one, 2)}, 2},
        {{two, in_partition(one, 2)}, 2},
        {{two, in_partition(one, 2)}, 2},
        {{one, in_partition(two, 2)}, 2},
        {{one, two}, 0},
        {{in_partition(two, 2), in_partition(one, 3)}, 3},
    };
    int number = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE("run " + std::to_string(++number));
        fs::remove_all(messages());
        write_inspection(run.groups, run.partitions);
        const auto pages = run_and_find_every_file(run.groups);
        const auto listings = listing_paths(run.groups);
        EXPECT_EQ(found(pages, "one"), "p/X.java");
        EXPECT_EQ(found(listings, "one"), "p/X.java.txt");
        if (run.groups.size() < 2) continue;
        EXPECT_EQ(found(pages, "two"), two_path);
        EXPECT_EQ(found(listings, "two"), two_path + ".txt");
    }
}

// Both copies new in one partitioned run, the later copy by file name in
// the earlier message file: their listings take the names of their pages.
TEST_F(PagePaths, NewListingsInTwoPartitionsTakeTheNamesOfTheirPages) {
    const std::vector<source_group> groups = {{source("m2/p/X.java"), "p", "X.java", "two", 1},
                                              {source("m1/p/X.java"), "p", "X.java", "one", 2}};
    write_inspection(groups, 2);
    const auto pages = run_and_find_every_file(groups);
    EXPECT_EQ(found(pages, "one"), "p/X.java");
    for (const auto& [word, listing] : listing_paths(groups))
        EXPECT_EQ(listing, found(pages, word) + ".txt") << word;
    // A listing written under another name first is not left there.
    EXPECT_EQ(report_names().size(), report().size());
    std::size_t listings = 0;
    for (const std::string& name : report_names())
        if (name.starts_with("list/p/")) ++listings;
    EXPECT_EQ(listings, 2u);
}

// A package folder named like another file's listing: the package
// com/acme/Main.java.txt beside the file com/acme/Main.java.  However the
// two come (one message file; two, either first; two runs, the package's
// file moved to another root as Main.java arrives), the run ends well,
// Main.java's listing takes its plain name, the package's folder of
// listings takes the hashed name, and the list folder holds the same
// entries: no folder made for a listing before the names were decided is
// left behind, at a listing's name or elsewhere.
TEST_F(PagePaths, APackageFolderNamedLikeAnotherFilesListingCostsNoListing) {
    const std::string package = "com/acme/Main.java.txt";
    const source_group main{source("com/acme2/Main.java"), "com/acme", "Main.java", "main", 1};
    const source_group first{source("zz/50%.java"), package, "50%.java", "pct", 1};
    const source_group moved{source("yy/50%.java"), package, "50%.java", "pct", 1};
    const auto in_partition = [](source_group g, int partition) {
        g.partition = partition;
        return g;
    };
    // The listings of both files, and the list folder's entries but the
    // text overview's.
    const std::map<std::string, std::string> listings = {
        {"main", "com/acme/Main.java.txt"},
        {"pct", st::page_paths::distinct_path(package, package, 8) + "/50%.java.txt"}};
    const std::vector<std::string> entries = {"com", "com/acme", listings.at("main"),
                                              fs::path(listings.at("pct")).parent_path().string(),
                                              listings.at("pct")};
    const struct {
        const char* label;
        // Each run's files and message files.
        std::vector<std::pair<std::vector<source_group>, int>> runs;
    } cases[] = {
        {"one message file", {{{first, main}, 0}}},
        {"the package in the first of two", {{{first, in_partition(main, 2)}, 2}}},
        {"the package in the second of two", {{{in_partition(first, 2), main}, 2}}},
        {"two runs", {{{first}, 0}, {{moved, main}, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.path() / "db");
        for (const auto& [groups, partitions] : c.runs) {
            fs::remove_all(messages());
            write_inspection(groups, partitions);
            run_and_find_every_file(groups);
        }
        EXPECT_EQ(listing_paths(c.runs.back().first), listings);
        std::vector<std::string> found;
        for (const auto& [name, image] : test_support::tree_of(list()))
            if (!st::page_paths::is_report_name(st::page_paths::path_kind::LISTINGS, name))
                found.push_back(name);
        EXPECT_EQ(found, entries);
    }
}

// Something the run did not make at the name a listing takes once the
// names are decided (a folder of the user's, with a file in it or empty),
// or at the name of the folder it lies in: that listing cannot reach its
// name.  The run ends with status 29 and names it (or the entry at its
// folder's name) with the reason on standard error, logging or not,
// leaves the entry as it was, keeps that listing under no other name, and
// every other listing, those moved after it and the one whose name its
// written folder held too, reaches the name it takes in a run without the
// entry.
TEST_F(PagePaths, AListingRefusedByAForeignEntryCostsNoOtherListing) {
    const std::string package = "com/acme/Main.java.txt";
    // Of each pair, the copy in the first message file is written under the
    // plain name and moves to a distinct one, the other the other way.
    const std::vector<source_group> groups = {
        {source("m2/p/X.java"), "p", "X.java", "two", 1},
        {source("m1/p/X.java"), "p", "X.java", "one", 2},
        {source("n2/q/Y.java"), "q", "Y.java", "why2", 1},
        {source("n1/q/Y.java"), "q", "Y.java", "why1", 2},
        {source("zz/50%.java"), package, "50%.java", "pct", 1},
        {source("com/acme2/Main.java"), "com/acme", "Main.java", "main", 2},
        {source("r/Z.java"), "r", "Z.java", "zed", 1},
    };
    write_inspection(groups, 2);
    run_and_find_every_file(groups);
    const std::map<std::string, std::string> listings = listing_paths(groups);
    ASSERT_EQ(found(listings, "two"), distinct("p/X.java", kept_name("m2/p/X.java")) + ".txt");
    ASSERT_EQ(found(listings, "main"), package);
    std::set<std::string> entries;
    for (const auto& [name, image] : test_support::tree_of(list())) entries.insert(name);

    const std::string users = "the user's\n";
    const struct {
        const char* label;
        std::string refused;  // the word of the listing refused
        std::string entry;    // what the user made, below the list folder
        bool folder;
        bool with_file;
        bool logging;
        std::string reason;
    } cases[] = {
        {"a folder with a file at the name", "two", listings.at("two"), true, true, true,
         ": Is a directory"},
        {"an empty folder at the name", "why2", listings.at("why2"), true, false, false,
         ": Is a directory"},
        {"a file at the name of its folder", "pct",
         fs::path(listings.at("pct")).parent_path().string(), false, false, true, "already exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(messages());
        fs::remove_all(dir.path() / "db");
        write_inspection(groups, 2, {{"Logging_Output", c.logging ? "TRUE" : "FALSE"}});
        const fs::path entry = list() / c.entry;
        fs::create_directories(c.folder ? entry : entry.parent_path());
        if (!c.folder) std::ofstream(entry) << users;
        if (c.with_file) std::ofstream(entry / "keep.txt") << users;
        const std::map<std::string, std::string> before = test_support::tree_of(list());

        const test_support::process_result r =
            test_support::run_program(trindle_program, {messages().string()});
        EXPECT_EQ(r.status, 29) << r.out << r.err;
        const std::string named = c.folder ? (list() / listings.at(c.refused)).string() +
                                                 ": cannot move the listing there"
                                           : (list() / c.entry).string() + " " + c.reason;
        EXPECT_TRUE(holds(r.err, named)) << r.err;
        EXPECT_TRUE(holds(r.err, c.reason)) << r.err;
        if (c.logging) {
            EXPECT_TRUE(holds(read(messages() / "Inspection.log"), named));
        }

        // The entry is as the user left it, the refused listing is nowhere,
        // and every other listing is at its name.
        EXPECT_EQ(c.folder, fs::is_directory(entry));
        const std::map<std::string, std::string> after = test_support::tree_of(list());
        for (const auto& [name, image] : before) {
            EXPECT_TRUE(after.contains(name) && after.at(name) == image) << name;
        }
        std::map<std::string, std::string> expected = listings;
        expected.erase(c.refused);
        EXPECT_EQ(listing_paths(groups), expected);
        // Nothing else is left in the list folder.
        for (const auto& [name, image] : after) {
            EXPECT_TRUE(entries.contains(name) || before.contains(name)) << name;
        }
    }
}

// Something the run did not make where a listing or page is first
// written: a folder (with a file of the user's in it) at the name of
// com/acme/Main.java's listing, a file at the listing's package folder, a
// folder at the name of its listing page.  The inspection comes in one
// message file, or in two or three with Main.java in each position; a copy
// of it in another root, in the first message file, is written first under
// the name Main.java's listing takes.  Every run ends with status 29 and
// names the blocked file and the reason on standard error, logging or not,
// fails no partition, and writes every other page and listing, the
// overviews and the database as a run without the entry does: nothing is
// lost but what lies at or below the entry, which is left as it was.
TEST_F(PagePaths, AListingOrPageBlockedWhereFirstWrittenCostsNoOtherFile) {
    const std::string users = "the user's\n";
    const struct {
        const char* label;
        std::string entry;    // what the user made, below the message directory
        bool folder;          // a folder holding keep.txt, or a file
        std::string blocked;  // the entry named, below the message directory
        std::string reason;
        bool logging;
    } shapes[] = {
        {"a folder at the listing's name", "list/com/acme/Main.java.txt", true,
         "list/com/acme/Main.java.txt", "Is a directory", false},
        {"a file at the listing's package folder", "list/com/acme", false, "list/com/acme",
         "already exists", true},
        {"a folder at the listing page's name", "html/com/acme/Main.java.html", true,
         "html/com/acme/Main.java.html", "Is a directory", false},
    };
    // The message files, and the one that holds Main.java.
    const std::pair<int, int> positions[] = {{0, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
    const auto groups_of = [&](int partitions, int main_in) {
        std::vector<source_group> groups = {
            {source("com/acme/Main.java"), "com/acme", "Main.java", "main", main_in},
            {source("m2/com/acme/Main.java"), "com/acme", "Main.java", "twin", 1}};
        for (int p = 1; p <= std::max(partitions, 1); ++p) {
            const std::string n = std::to_string(p);
            groups.push_back(
                {source("p" + n + "/F" + n + ".java"), "p" + n, "F" + n + ".java", "other" + n, p});
        }
        return groups;
    };
    // What a run leaves: every file of the report and of the database.
    using files = std::map<std::string, std::string>;
    const auto written = [&] {
        std::vector<fs::path> folders;
        for (const fs::path& folder : {html(), list()})
            if (fs::is_directory(folder)) folders.push_back(folder);
        files all = test_support::files_under(folders, messages());
        for (const auto& [name, text] : test_support::tree_of(dir.path() / "db" / "DB"))
            all.emplace("DB/" + name, text);
        return all;
    };
    const auto fresh = [&](int partitions, int main_in, bool logging) {
        fs::remove_all(messages());
        fs::remove_all(dir.path() / "db");
        const std::vector<source_group> groups = groups_of(partitions, main_in);
        write_inspection(groups, partitions, {{"Logging_Output", logging ? "TRUE" : "FALSE"}});
        // The pages and the database show the sources' times: the same in
        // every run.
        for (const source_group& g : groups)
            fs::last_write_time(g.file_name, fs::file_time_type(std::chrono::hours(24 * 365 * 50)));
    };
    std::map<std::tuple<int, int, bool>, files> without;
    for (const auto& shape : shapes) {
        for (const auto& [partitions, main_in] : positions) {
            SCOPED_TRACE(std::string(shape.label) + ", " + std::to_string(partitions) +
                         " message files, Main.java in " + std::to_string(main_in));
            const auto key = std::make_tuple(partitions, main_in, shape.logging);
            if (!without.contains(key)) {
                fresh(partitions, main_in, shape.logging);
                run_trindle();
                without[key] = written();
                // The names this test blocks are Main.java's own.
                ASSERT_EQ(found(summary_paths(groups_of(partitions, main_in)), "main"),
                          "com/acme/Main.java");
                ASSERT_EQ(found(listing_paths(groups_of(partitions, main_in)), "main"),
                          "com/acme/Main.java.txt");
            }
            fresh(partitions, main_in, shape.logging);
            const fs::path entry = messages() / shape.entry;
            fs::create_directories(shape.folder ? entry : entry.parent_path());
            std::ofstream(shape.folder ? entry / "keep.txt" : entry) << users;

            const test_support::process_result r =
                test_support::run_program(trindle_program, {messages().string()});
            EXPECT_EQ(r.status, 29) << r.err;
            EXPECT_TRUE(holds(r.err, (messages() / shape.blocked).string())) << r.err;
            EXPECT_TRUE(holds(r.err, shape.reason)) << r.err;
            EXPECT_FALSE(holds(r.err, "partition")) << r.err;
            EXPECT_FALSE(holds(r.err, "CONSTRAINT_ERROR")) << r.err;

            files expected;
            for (const auto& [name, text] : without.at(key))
                if (name != shape.entry && !name.starts_with(shape.entry + "/"))
                    expected.emplace(name, text);
            expected.emplace(shape.folder ? shape.entry + "/keep.txt" : shape.entry, users);
            const files found = written();
            for (const auto& [name, text] : expected) {
                EXPECT_TRUE(found.contains(name)) << "missing " << name;
                EXPECT_TRUE(!found.contains(name) || found.at(name) == text) << "changed " << name;
            }
            for (const auto& [name, text] : found)
                EXPECT_TRUE(expected.contains(name)) << "more: " << name;
        }
    }
}

// Something the run did not make at the name of one page or page folder of
// the report, each kind in turn (BlockedPages' tests), in an inspection of
// one message file and of two and three with com/acme/Main.java in each
// one's position, logging off or on: every run ends with status 29, names
// the blocked file or folder and the reason on standard error, fails no
// partition, and writes every other page, listing, overview and annotation
// page and the database as the run without the entry does, byte for byte:
// nothing is lost but what lies at or below the entry, which is left as it
// was.
class BlockedPages : public PagePaths {
protected:
    // One entry the user made, below the message directory, named on
    // standard error with the reason.
    struct shape {
        std::string entry;
        bool folder;  // a folder holding keep.txt, or a file
        std::string reason;
        bool logging;
        // Only where the inspection comes in partitions (its pages are
        // those of a partitioned inspection), and only with this many.
        bool partitioned_only = false;
        int partitions = 0;  // 0: any
    };

    // The inspection: Main.java in message file main_in, a copy of it in
    // another root in the first, and a file of a package of its own in
    // each message file.
    std::vector<source_group> groups_of(int partitions, int main_in) const {
        std::vector<source_group> groups = {
            {source("com/acme/Main.java"), "com/acme", "Main.java", "main", main_in},
            {source("m2/com/acme/Main.java"), "com/acme", "Main.java", "twin", 1}};
        for (int p = 1; p <= std::max(partitions, 1); ++p) {
            const std::string n = std::to_string(p);
            groups.push_back(
                {source("p" + n + "/F" + n + ".java"), "p" + n, "F" + n + ".java", "other" + n, p});
        }
        return groups;
    }

    // A fresh message directory and database for the inspection, the
    // sources dated the same in every run; the records take the attributes
    // of `more` besides.
    void fresh(int partitions, int main_in, bool logging,
               const test_support::attribute_list& more = {}) const {
        fs::remove_all(messages());
        fs::remove_all(dir.path() / "db");
        const std::vector<source_group> groups = groups_of(partitions, main_in);
        test_support::attribute_list record = {{"Logging_Output", logging ? "TRUE" : "FALSE"}};
        record.insert(record.end(), more.begin(), more.end());
        write_inspection(groups, partitions, record);
        for (const source_group& g : groups)
            fs::last_write_time(g.file_name, fs::file_time_type(std::chrono::hours(24 * 365 * 50)));
    }

    // Every file of the report and of the database.
    using files = std::map<std::string, std::string>;
    files written() const {
        std::vector<fs::path> folders;
        for (const fs::path& folder : {html(), list()})
            if (fs::is_directory(folder)) folders.push_back(folder);
        files all = test_support::files_under(folders, messages());
        for (const auto& [name, text] : test_support::tree_of(dir.path() / "db" / "DB"))
            all.emplace("DB/" + name, text);
        return all;
    }

    // Runs every shape in every position it applies to; the number of runs
    // with an entry.
    int expect_only_the_blocked_lost(const std::vector<shape>& shapes) {
        const std::string users = "the user's\n";
        const std::pair<int, int> positions[] = {{0, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
        int runs = 0;
        for (const shape& s : shapes) {
            for (const auto& [partitions, main_in] : positions) {
                if (s.partitioned_only && partitions == 0) continue;
                if (s.partitions != 0 && s.partitions != partitions) continue;
                SCOPED_TRACE(s.entry + (s.folder ? " a folder, " : " a file, ") +
                             std::to_string(partitions) + " message files, Main.java in " +
                             std::to_string(main_in) + (s.logging ? ", logging" : ""));
                const files& expected_all = without(partitions, main_in, s.logging);
                const bool written_there =
                    std::any_of(expected_all.begin(), expected_all.end(), [&](const auto& f) {
                        return f.first == s.entry || f.first.starts_with(s.entry + "/");
                    });
                if (!written_there) {
                    ADD_FAILURE() << "the run writes nothing at " << s.entry;
                    continue;
                }
                fresh(partitions, main_in, s.logging);
                const fs::path entry = messages() / s.entry;
                fs::create_directories(s.folder ? entry : entry.parent_path());
                std::ofstream(s.folder ? entry / "keep.txt" : entry) << users;
                ++runs;

                const test_support::process_result r =
                    test_support::run_program(trindle_program, {messages().string()});
                EXPECT_EQ(r.status, 29) << r.err;
                EXPECT_TRUE(holds(r.err, (messages() / s.entry).string() + (s.folder ? ":" : " ")))
                    << r.err;
                EXPECT_TRUE(holds(r.err, s.reason)) << r.err;
                EXPECT_FALSE(holds(r.err, "Error generating output")) << r.err;
                EXPECT_FALSE(holds(r.err, "Last partition failed")) << r.err;
                EXPECT_FALSE(holds(r.err, "CONSTRAINT_ERROR")) << r.err;

                files expected;
                for (const auto& [name, text] : expected_all)
                    if (name != s.entry && !name.starts_with(s.entry + "/"))
                        expected.emplace(name, text);
                expected.emplace(s.folder ? s.entry + "/keep.txt" : s.entry, users);
                const files found = written();
                for (const auto& [name, text] : expected) {
                    EXPECT_TRUE(found.contains(name)) << "missing " << name;
                    EXPECT_TRUE(!found.contains(name) || found.at(name) == text)
                        << "changed " << name;
                }
                for (const auto& [name, text] : found)
                    EXPECT_TRUE(expected.contains(name)) << "more: " << name;
            }
        }
        return runs;
    }

    // The lines of `text` that name `path` itself, not as the folder of
    // something below it.
    static std::vector<std::string> lines_naming(const std::string& text, const std::string& path) {
        std::vector<std::string> lines;
        std::size_t begin = 0;
        for (std::size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + 1)) {
            const std::size_t end = at + path.size();
            if (end != text.size() && text[end] != ' ' && text[end] != ':' && text[end] != '\n')
                continue;
            begin = text.rfind('\n', at);
            begin = begin == std::string::npos ? 0 : begin + 1;
            lines.push_back(text.substr(begin, text.find('\n', at) - begin));
        }
        return lines;
    }

    // What the run without an entry writes, run once for each position.
    const files& without(int partitions, int main_in, bool logging) {
        const auto key = std::make_tuple(partitions, main_in, logging);
        if (!without_.contains(key)) {
            fresh(partitions, main_in, logging);
            run_trindle();
            without_[key] = written();
            // The names blocked are Main.java's own.
            EXPECT_EQ(found(summary_paths(groups_of(partitions, main_in)), "main"),
                      "com/acme/Main.java");
        }
        return without_.at(key);
    }

private:
    std::map<std::tuple<int, int, bool>, files> without_;
};

// A folder at the name of each page of com/acme/Main.java: its listing,
// messages, summary, frameset, status, message map and (the annotation
// program's) annotation page.
TEST_F(BlockedPages, AFilesOwnPage) {
    std::vector<shape> shapes;
    bool logging = false;
    for (const char* page : {".html", "-msgs.html", "-sum.html", "-frameset.html", "-status.html",
                             "-msgmap.html", "-annots.html"}) {
        const std::string name = "html/com/acme/Main.java" + std::string(page);
        shapes.push_back({name, true, "Is a directory", logging = !logging});
    }
    EXPECT_EQ(expect_only_the_blocked_lost(shapes), 42);
}

// A file at the name of a package folder of html/: Main.java's, the folder
// above it (named for every package below it), another file's.
TEST_F(BlockedPages, APackageFolder) {
    const std::vector<shape> shapes = {
        {"html/com/acme", false, "already exists", false},
        {"html/com", false, "already exists", true},
        {"html/p1", false, "already exists", false},
    };
    EXPECT_EQ(expect_only_the_blocked_lost(shapes), 18);
}

// A folder at the name of each page of the whole inspection: the frames,
// the lists, the overviews (list/overview.txt among them), the status and
// annotation overviews, the history and its chart.
TEST_F(BlockedPages, AnOverviewPage) {
    std::vector<shape> shapes;
    bool logging = false;
    for (const char* page :
         {"html/index.html", "html/titlebar.html", "html/overview.html", "html/overview_tabs.html",
          "html/dirlist.html", "html/sourcelist.html", "html/sourcelist_1.html",
          "html/status_overview.html", "html/annotations-overview.html", "html/error_history.html",
          "html/Total_Errors.gif", "list/overview.txt"})
        shapes.push_back({page, true, "Is a directory", logging = !logging});
    EXPECT_EQ(expect_only_the_blocked_lost(shapes), 72);
}

// A folder at the name of each copy of the installation's files.
TEST_F(BlockedPages, ACopyOfAnInstallationFile) {
    std::vector<shape> shapes;
    bool logging = false;
    for (const char* page : {"html/index.js", "html/style.css", "html/UserGuide.html",
                             "html/seal.gif", "html/editicon.gif"})
        shapes.push_back({page, true, "Is a directory", logging = !logging});
    EXPECT_EQ(expect_only_the_blocked_lost(shapes), 30);
}

// A folder at the name of each page of a partitioned inspection: the list
// of partitions, each partition's lists, the race summaries.
TEST_F(BlockedPages, APartitionsPage) {
    std::vector<shape> shapes;
    bool logging = false;
    for (const char* page :
         {"html/partitions_for_files.html", "html/Part1_dirlist.html", "html/Part1_sourcelist.html",
          "html/Part2_sourcelist_1.html", "html/race_part_summary.html", "html/partitions.html"})
        shapes.push_back({page, true, "Is a directory", logging = !logging, true});
    for (const char* page : {"html/Part3_dirlist.html", "html/Part3_sourcelist.html"})
        shapes.push_back({page, true, "Is a directory", logging = !logging, true, 3});
    EXPECT_EQ(expect_only_the_blocked_lost(shapes), 36);
}

// A write that fails for one file: com/acme/Main.java's source grown so
// that its listing page and its text listing cross the file size limit the
// run is started with (as `ulimit -f` sets it), with one message file and
// three, logging off and on.  Each run ends with status 29, names each file
// that crosses the limit once on standard error (and with logging on once
// in the log) with the reason, fails no partition, leaves no part of those
// files, and writes every other page, listing, overview and the database
// (the inspection's figures among them) as the run without the limit,
// byte for byte.  A page that a full disk takes nothing of (a device that
// takes nothing at its name; only root may make one) ends the HTML step,
// but the database is stored as without it, the inspection's count
// included.
TEST_F(BlockedPages, AWriteThatFailsForOneFile) {
    constexpr rlim_t limit = 64 * 1024;
    const auto grow_main = [&] {
        const std::string main = source("com/acme/Main.java");
        const fs::file_time_type dated = fs::last_write_time(main);
        std::ofstream grown(main, std::ios::app);
        for (int n = 1; n <= 3000; ++n) grown << "// line " << n << " of a long comment\n";
        grown.close();
        fs::last_write_time(main, dated);
    };
    int runs = 0;
    for (const auto& [partitions, main_in] : {std::pair{0, 1}, std::pair{3, 2}}) {
        for (const bool logging : {false, true}) {
            SCOPED_TRACE(std::to_string(partitions) + " message files" +
                         (logging ? ", logging" : ""));
            fresh(partitions, main_in, logging);
            grow_main();
            run_trindle();
            const files unlimited = written();
            std::vector<std::string> crossing;
            for (const auto& [name, text] : unlimited)
                if (text.size() >= limit) crossing.push_back(name);
            EXPECT_EQ(crossing, (std::vector<std::string>{"html/com/acme/Main.java.html",
                                                          "list/com/acme/Main.java.txt"}));

            fresh(partitions, main_in, logging);
            grow_main();
            ++runs;
            const test_support::process_result r = test_support::run_program_with_file_size_limit(
                trindle_program, {messages().string()}, limit);
            EXPECT_EQ(r.status, 29) << r.err;
            const std::string log = logging ? read(messages() / "Inspection.log") : std::string();
            for (const std::string& name : crossing) {
                const std::vector<std::string> said =
                    lines_naming(r.err, (messages() / name).string());
                ASSERT_EQ(said.size(), 1u) << name << "\n" << r.err;
                EXPECT_TRUE(holds(said[0], "File too large")) << said[0];
                EXPECT_EQ(lines_naming(log, (messages() / name).string()).size(), logging ? 1u : 0u)
                    << name << "\n"
                    << log;
            }
            EXPECT_FALSE(holds(r.err, "Last partition failed")) << r.err;
            EXPECT_FALSE(holds(r.err, "CONSTRAINT_ERROR")) << r.err;
            files expected = unlimited;
            for (const std::string& name : crossing) expected.erase(name);
            EXPECT_EQ(test_support::changes(expected, written()), "");
        }
    }
    for (const auto& [partitions, main_in, logging] :
         {std::tuple{0, 1, false}, std::tuple{3, 2, true}}) {
        SCOPED_TRACE(std::to_string(partitions) + " message files, a full disk" +
                     (logging ? ", logging" : ""));
        const files& expected_all = without(partitions, main_in, logging);
        fresh(partitions, main_in, logging);
        const fs::path page = messages() / "html/com/acme/Main.java-sum.html";
        fs::create_directories(page.parent_path());
        if (::mknod(page.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
            std::cout << "no device made: " << std::strerror(errno) << "\n";
            continue;
        }
        ++runs;
        const test_support::process_result r =
            test_support::run_program(trindle_program, {messages().string()});
        EXPECT_EQ(r.status, 29) << r.err;
        const std::vector<std::string> said = lines_naming(r.err, page.string());
        ASSERT_EQ(said.size(), 1u) << r.err;
        EXPECT_TRUE(holds(said[0], "No space left on device")) << said[0];
        EXPECT_FALSE(holds(r.err, "Last partition failed")) << r.err;
        files stored;
        for (const auto& [name, text] : expected_all)
            if (name.starts_with("DB/")) stored.emplace(name, text);
        files found;
        for (const auto& [name, text] : written())
            if (name.starts_with("DB/")) found.emplace(name, text);
        EXPECT_EQ(test_support::changes(stored, found), "");
        EXPECT_EQ(fs::symlink_status(page).type(), fs::file_type::character);
    }
    EXPECT_GE(runs, 4);
}

// Something the run did not make at html/ or list/ itself: a file, a link
// to a file or to a folder elsewhere, or a folder the run may not enter,
// with one message file and with three, logging off and on.  Where the
// tests run as root, every run of the table is made by another user than
// the one that made the entry (the only way a folder is one the run may
// not enter); elsewhere the rows of such a folder are passed over.  Each
// run ends with status 29, names the entry and the reason once on standard
// error (and with logging on once in the log), fails no partition, and
// writes the other folder and the database as the run without the entry,
// byte for byte: the inspection is stored with its figures; nothing is
// written at, below or through the entry, which is left as it was, and so
// is what a link leads to.
class BlockedOutputFolders : public BlockedPages {
protected:
    // What the user made at the folder's name.
    enum class entry_kind { FILE, LINK_TO_FILE, LINK_TO_FOLDER, FOLDER_NOT_ENTERED };

    void SetUp() override {
        as_another_user_ = test_support::can_run_as_another_user();
        if (!as_another_user_) return;
        // The other user reaches the sources and the database's folder
        // through the scratch directory, and runs the programs from where
        // that user may reach them.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }

    // A fresh inspection whose message directory and database folder are
    // the runner's.
    void fresh_for_runner(int partitions, int main_in, bool logging) const {
        test_support::attribute_list more;
        if (as_another_user_)
            more.emplace_back(
                "Auditra_Env_Var_Spelling",
                (test_support::reachable_programs(TRINDLE_BIN_DIR) / "data").string());
        fresh(partitions, main_in, logging, more);
        if (!as_another_user_) return;
        fs::create_directories(dir.path() / "db");
        test_support::give_to(messages(), test_support::unprivileged_user);
        test_support::give_to(dir.path() / "db", test_support::unprivileged_user);
    }

    test_support::process_result run() const {
        if (!as_another_user_)
            return test_support::run_program(trindle_program, {messages().string()});
        return test_support::run_program_as(
            test_support::unprivileged_user, 022,
            (test_support::reachable_programs(TRINDLE_BIN_DIR) / "trindle").string(),
            {messages().string()});
    }

    // The files of the output folders (but `blocked`, which is passed over
    // whatever it is) and of the database.
    files written_beside(const std::string& blocked) const {
        std::vector<fs::path> folders;
        for (const char* top : {"html", "list"})
            if (top != blocked && fs::is_directory(fs::symlink_status(messages() / top)))
                folders.push_back(messages() / top);
        files all = test_support::files_under(folders, messages());
        for (const auto& [name, text] : test_support::tree_of(dir.path() / "db" / "DB"))
            all.emplace("DB/" + name, text);
        return all;
    }

    // The entry at `at` as it is, not followed: its kind and mode, and a
    // file's contents, a link's target, a folder's entries.
    static std::string described(const fs::path& at) {
        const fs::file_status st = fs::symlink_status(at);
        std::string image = std::to_string(static_cast<int>(st.type())) + " mode " +
                            std::to_string(static_cast<int>(st.permissions()));
        if (st.type() == fs::file_type::symlink) image += " to " + fs::read_symlink(at).string();
        if (st.type() == fs::file_type::regular) image += ": " + read(at);
        if (st.type() == fs::file_type::directory)
            for (const auto& [name, text] : test_support::described_tree_of(at))
                image += "\n" + name + " " + text;
        return image;
    }

    bool as_another_user_ = false;
};

TEST_F(BlockedOutputFolders, CostOnlyWhatLiesBelowThem) {
    const std::string users = "the user's\n";
    const struct {
        const char* label;
        entry_kind kind;
        const char* reason;
    } kinds[] = {
        {"a file", entry_kind::FILE, "already exists"},
        {"a link to a file elsewhere", entry_kind::LINK_TO_FILE,
         "is a symbolic link; nothing is written through it"},
        {"a link to a folder elsewhere", entry_kind::LINK_TO_FOLDER,
         "is a symbolic link; nothing is written through it"},
        {"a folder the run may not enter", entry_kind::FOLDER_NOT_ENTERED, "Permission denied"},
    };
    const fs::path outside_file = dir.path() / "outside.txt";
    const fs::path outside_folder = dir.path() / "outside";
    std::map<std::tuple<int, int, bool>, files> without;
    int runs = 0;
    for (const char* top : {"html", "list"}) {
        for (const auto& k : kinds) {
            if (k.kind == entry_kind::FOLDER_NOT_ENTERED && !as_another_user_) continue;
            for (const auto& [partitions, main_in] : {std::pair{0, 1}, std::pair{3, 2}}) {
                for (const bool logging : {false, true}) {
                    SCOPED_TRACE(std::string(top) + ": " + k.label + ", " +
                                 std::to_string(partitions) + " message files" +
                                 (logging ? ", logging" : ""));
                    const auto key = std::make_tuple(partitions, main_in, logging);
                    if (!without.contains(key)) {
                        fresh_for_runner(partitions, main_in, logging);
                        const test_support::process_result r = run();
                        ASSERT_EQ(r.status, 0) << r.err;
                        without[key] = written_beside("");
                    }
                    fresh_for_runner(partitions, main_in, logging);
                    fs::remove_all(outside_file);
                    fs::remove_all(outside_folder);
                    std::ofstream(outside_file) << "outside\n";
                    fs::create_directories(outside_folder);
                    std::ofstream(outside_folder / "keep.txt") << users;
                    const fs::path entry = messages() / top;
                    switch (k.kind) {
                        case entry_kind::FILE:
                            std::ofstream(entry) << users;
                            break;
                        case entry_kind::LINK_TO_FILE:
                            fs::create_symlink(outside_file, entry);
                            break;
                        case entry_kind::LINK_TO_FOLDER:
                            fs::create_symlink(outside_folder, entry);
                            break;
                        case entry_kind::FOLDER_NOT_ENTERED:
                            fs::create_directories(entry);
                            std::ofstream(entry / "keep.txt") << users;
                            fs::permissions(entry, fs::perms::none);
                            break;
                    }
                    const std::string entry_before = described(entry);
                    const auto outside_before =
                        test_support::described_tree_of(dir.path(), {"msgs", "db"});
                    ++runs;

                    const test_support::process_result r = run();
                    EXPECT_EQ(r.status, 29) << r.err;
                    const std::string log =
                        logging ? read(messages() / "Inspection.log") : std::string();
                    const std::vector<std::string> said = lines_naming(r.err, entry.string());
                    const std::vector<std::string> logged = lines_naming(log, entry.string());
                    EXPECT_EQ(said.size(), 1u) << r.err;
                    EXPECT_EQ(logged.size(), logging ? 1u : 0u) << log;
                    for (const std::string& line : said) EXPECT_TRUE(holds(line, k.reason)) << line;
                    for (const std::string& line : logged)
                        EXPECT_TRUE(holds(line, k.reason)) << line;
                    EXPECT_FALSE(holds(r.err, "Error generating output")) << r.err;
                    EXPECT_FALSE(holds(r.err, "Last partition failed")) << r.err;
                    EXPECT_FALSE(holds(r.err, "CONSTRAINT_ERROR")) << r.err;

                    files expected;
                    for (const auto& [name, text] : without.at(key))
                        if (!name.starts_with(std::string(top) + "/")) expected.emplace(name, text);
                    EXPECT_EQ(test_support::changes(expected, written_beside(top)), "");
                    EXPECT_EQ(described(entry), entry_before);
                    EXPECT_EQ(
                        test_support::changes(outside_before, test_support::described_tree_of(
                                                                  dir.path(), {"msgs", "db"})),
                        "");
                    // The test's own user may remove it again.
                    if (k.kind == entry_kind::FOLDER_NOT_ENTERED)
                        fs::permissions(entry, fs::perms::owner_all);
                }
            }
        }
    }
    EXPECT_EQ(runs, as_another_user_ ? 32 : 24);
}

// Names whose ':' or backslash another system reads as a device or a
// separator are one file's or one folder's name here: the file's pages,
// listing, links and the directory the lists show all read it so, and no
// file's pages are another's.  A second run with a copy of the file in
// another root moves nothing of the first.
TEST_F(PagePaths, AColonOrABackslashIsACharacterOfAName) {
    const struct {
        const char* label;
        std::vector<source_group> groups;
        // The word of the file whose name holds them, what its links hold,
        // and where its pages and listing are.
        std::string word, needle, pages, listing;
        // What the directory list and source list show of it.
        std::string directory, shown;
    } cases[] = {
        {"a device's colon without a package, beside the name after it",
         {{source("r/c:d.java"), "", "c:d.java", "colon"}, {source("x/d.java"), "", "d.java", "d"}},
         "colon",
         "c:d",
         "c:d.java",
         "c:d.java.txt",
         "src/r",
         ">c:d.java</A>"},
        {"the colon of a name the history keeps without a folder",
         {{dir.file("c:e.java"), "", "c:e.java", "colon"}, {source("x/e.java"), "", "e.java", "e"}},
         "colon",
         "c:e",
         "c:e.java",
         "c:e.java.txt",
         ".",
         ">c:e.java</A>"},
        {"a backslash in a file name",
         {{source("m1/p/back\\slash.java"), "p", "back\\slash.java", "back"},
          {source("m1/p/Plain.java"), "p", "Plain.java", "plain"}},
         "back",
         "back\\slash",
         "p/back\\slash.java",
         "p/back\\slash.java.txt",
         "src/m1/p",
         ">back\\slash.java</A>"},
        {"a backslash in a package name",
         {{source("dir/b/A.java"), "dir\\b", "A.java", "pkg"},
          {source("dir/b/B.java"), "dir", "B.java", "plain"}},
         "pkg",
         "dir\\b/A",
         "dir\\b/A.java",
         "dir\\b/A.java.txt",
         "src/dir/b",
         ">A.java</A>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(messages());
        fs::remove_all(dir.path() / "db");
        write_inspection(c.groups);
        const auto pages = run_and_find_every_file(c.groups);
        EXPECT_EQ(found(pages, c.word), c.pages);
        EXPECT_EQ(found(listing_paths(c.groups), c.word), c.listing);
        const std::map<std::string, int> links = links_holding(c.needle);
        for (const char* page : {"sourcelist.html", "overview.html", "overview_tabs.html",
                                 "status_overview.html", "annotations-overview.html"})
            EXPECT_GT(links.count(page) > 0 ? links.at(page) : 0, 0) << page;
        std::string sources = read(html() / "sourcelist.html");
        for (std::size_t at; (at = sources.find("<wbr>")) != std::string::npos;)
            sources.erase(at, 5);
        EXPECT_TRUE(holds(sources, c.shown)) << sources;
        // The directory the lists show is the file's folder.
        for (const std::string& shown :
             {read(html() / "dirlist.html"), read(list() / "overview.txt")}) {
            EXPECT_TRUE(holds(shown, c.directory)) << shown;
            EXPECT_FALSE(holds(shown, "\\,")) << shown;
            EXPECT_FALSE(holds(shown, "\\<")) << shown;
        }

        // A copy in another root comes: the first keeps its pages and its
        // listing.
        std::vector<source_group> more = c.groups;
        source_group copy = more.front();
        copy.file_name = source("0/" + fs::path(copy.file_name).filename().string());
        copy.word = "copy";
        more.push_back(copy);
        fs::remove_all(messages());
        write_inspection(more);
        const auto again = run_and_find_every_file(more);
        EXPECT_EQ(found(again, c.word), c.pages);
        EXPECT_EQ(found(listing_paths(more), c.word), c.listing);
    }
}

// One class in two source roots of a two-module project, in two
// partitions: wherever the report names the two copies or their
// directories for the reader, the source root tells them apart.
TEST_F(PagePaths, TheReaderTellsTwoCopiesApart) {
    const std::vector<source_group> groups = {
        {source("m1/src/org/x/X.java"), "org/x", "X.java", "one", 1},
        {source("m2/src/org/x/X.java"), "org/x", "X.java", "two", 2},
        {source("m1/src/org/x/Y.java"), "org/x", "Y.java", "why", 1},
    };
    write_inspection(groups, 2);
    const auto pages = run_and_find_every_file(groups);
    const auto text_of = [&](const std::string& page) {
        std::string text = read(html() / page);
        for (std::size_t at; (at = text.find("<wbr>")) != std::string::npos;) text.erase(at, 5);
        return text;
    };
    for (const auto& [word, root] : {std::pair{"one", "m1"}, {"two", "m2"}}) {
        SCOPED_TRACE(word);
        const std::string name = "X.java (" + std::string(root) + ")";
        const std::string path = pages.at(word);
        EXPECT_TRUE(holds(text_of("sourcelist.html"), ">" + name + "</A>"));
        EXPECT_TRUE(holds(text_of("overview_tabs.html"), name));
        EXPECT_TRUE(holds(text_of("overview.html"), path + " (" + root + ")"));
        EXPECT_TRUE(holds(text_of("status_overview.html"), name));
        EXPECT_TRUE(holds(text_of("annotations-overview.html"), name));
        EXPECT_TRUE(holds(text_of(path + "-sum.html"), name));
        EXPECT_TRUE(holds(text_of(path + ".html"), "<TITLE>" + name + "</TITLE>"));
        EXPECT_TRUE(holds(text_of(path + ".html"), "File Source: " + name));
        EXPECT_TRUE(holds(text_of(path + "-annots.html"), name));
        EXPECT_TRUE(holds(text_of("dirlist.html"), ".../src/org/x (" + std::string(root) + ")"));
        EXPECT_TRUE(holds(read(list() / "overview.txt"),
                          "$$ Directory: .../src/org/x (" + std::string(root) + ")"));
    }
    // A name no other file shares reads as before.
    EXPECT_TRUE(holds(text_of("sourcelist.html"), ">Y.java</A>"));
    EXPECT_TRUE(holds(text_of("Part1_sourcelist.html"), ">X.java (m1)</A>"));
    EXPECT_TRUE(holds(text_of("Part2_sourcelist.html"), ">X.java (m2)</A>"));
}

// Folders that would read the same are told apart in the text overview as
// in the directory list: the overview's directory rows and sections name
// the folders the list names, each once.  A folder left with nothing but a
// file taken over by its rename (A.java, moved between roots) is shown in
// neither.
TEST_F(PagePaths, FoldersThatReadTheSameAreToldApartInTheTextOverview) {
    const std::string same = "/gen/p/q/Same.java.html/";
    const struct {
        std::vector<source_group> groups;
        std::vector<std::string> folders;
    } runs[] = {
        {{{source("core" + same + "A.java"), "", "A.java", "one"},
          {source("x y" + same + "B.java"), "", "B.java", "two"}},
         {".../p/q/Same.java.html (core)", ".../p/q/Same.java.html (x y)"}},
        {{{source("x y" + same + "A.java"), "", "A.java", "one"},
          {source("x y" + same + "B.java"), "", "B.java", "two"}},
         {".../p/q/Same.java.html"}},
    };
    // The names after each `start` up to the next `end`, but "All Files".
    const auto names = [](const std::string& text, const std::string& start,
                          const std::string& end) {
        std::vector<std::string> found;
        for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos;) {
            at += start.size();
            const std::string name = text.substr(at, text.find(end, at) - at);
            if (name != "All Files") found.push_back(name);
        }
        return found;
    };
    for (std::size_t r = 0; r < std::size(runs); ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1));
        write_inspection(runs[r].groups);
        run_trindle();
        std::string dirlist = read(html() / "dirlist.html");
        for (std::size_t at; (at = dirlist.find("<wbr>")) != std::string::npos;)
            dirlist.erase(at, 5);
        EXPECT_EQ(names(dirlist, "TARGET=\"source_list_w7q\">", "</A>"), runs[r].folders);
        const std::string overview = read(list() / "overview.txt");
        const std::string rows = overview.substr(0, overview.find("\n__Total__"));
        EXPECT_EQ(names(rows, "\n.../", ", "), names(dirlist, ">.../", "</A>")) << overview;
        EXPECT_EQ(names(overview, "$$ Directory: ", ", "), runs[r].folders) << overview;
    }
}

}  // namespace
