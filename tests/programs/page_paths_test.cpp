// Both programs run as processes on inspections whose source files would
// share pages: one class in two source roots, a file named after one of the
// report's own pages, a file whose name is another file's page name.  Every
// file gets pages of its own that show its own source and messages, the
// annotation report links the same pages, the text listings are apart too,
// and the next run gives every file the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "st/page_paths.hpp"
#include "support/message_directory.hpp"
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
    void write_inspection(const std::vector<source_group>& groups, int partitions = 0) const {
        fs::create_directories(messages());
        for (int part = 1; part <= std::max(partitions, 1); ++part) {
            test_support::message_file_text file;
            test_support::attribute_list record =
                test_support::inspection_record_attributes(partitions > 0 ? part : 0, partitions);
            const test_support::attribute_list overrides = {
                {"Output_Directory", ""},
                {"Database_Path", (dir.path() / "db").string()},
                {"Library_File_Name", dir.file("project.lib")},
                {"Original_Library_File", dir.file("project.lib")},
                {"Auditra_Env_Var_Spelling", std::string(TRINDLE_BIN_DIR) + "/data"},
                {"Logging_Output", "FALSE"},
                {"Minimize_Screen_Output", "TRUE"},
                {"Annotations", "TRUE"},
                {"Cutoff_Id", ""},
            };
            for (const auto& [name, value] : overrides) {
                std::erase_if(record, [&](const auto& a) { return a.first == name; });
                if (!value.empty()) record.emplace_back(name, value);
            }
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
        std::map<std::string, std::string> files;
        for (const fs::path& root : {html(), list()})
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    files[fs::relative(e.path(), messages()).string()] = read(e.path());
        return files;
    }

    // The names of the files under the html and list folders.
    std::vector<std::string> report_names() const {
        std::vector<std::string> names;
        for (const auto& [name, text] : report()) names.push_back(name);
        return names;
    }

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
        // A listing is written with its message file: of two in different
        // partitions the earlier partition's keeps its name.
        const std::string first_listed = partitions > 0 ? "two" : "one";
        const std::string second_listed =
            partitions > 0 ? distinct("p/X.java", kept_name("m1/src/p/X.java")) : second;
        EXPECT_TRUE(holds(read(list() / "p/X.java.txt"), "source of " + first_listed));
        EXPECT_TRUE(holds(read(list() / (second_listed + ".txt")),
                          "source of " + std::string(partitions > 0 ? "one" : "two")));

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
    std::map<std::string, int> links_to_it;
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
                if (target.find("odd") == std::string::npos) continue;
                ++links_to_it[page];
                EXPECT_TRUE(fs::is_regular_file(e.path().parent_path() / target))
                    << page << " links " << target;
            }
        }
    }
    for (const char* page :
         {"sourcelist.html", "sourcelist_1.html", "overview.html", "overview_tabs.html",
          "annotations-overview.html", "status_overview.html",
          "p q#2/odd #1 50%3F?.java-frameset.html", "p q#2/odd #1 50%3F?.java-sum.html",
          "p q#2/odd #1 50%3F?.java-annots.html"})
        EXPECT_GT(links_to_it[page], 0) << page;
}

}  // namespace
