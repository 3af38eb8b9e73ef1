// trindle run as a process, twice over one history database, on a small
// Java project whose precondition checks name callee files: one callee
// that another message file of the run reports, one that no message file
// ever reports.  The same inspection is given as one message file and as
// two, in either order; each gives the same pages, listings, figures and
// stored history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "support/directory_tree.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/regex.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using be::be_messages::be_message_subkind;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A message a source file reports; callee names the file a precondition
// check calls into (under src/), or, as_given, is the check's
// Callee_File_Name itself, the check calling into m1/r/C.java otherwise.
struct reported {
    be_message_subkind kind;
    int line;
    std::string callee;
    bool as_given = false;
};

// A source file under src/ with its package and messages.
struct java_file {
    std::string name;
    std::string package;
    std::vector<reported> messages;
};

std::string stem_of(const std::string& name) {
    const std::string nick = fs::path(name).filename().string();
    return nick.substr(0, nick.rfind('.'));
}

std::string module_of(const java_file& f) {
    std::string module = f.package;
    std::replace(module.begin(), module.end(), '.', '/');
    return module.empty() ? stem_of(f.name) : module + "/" + stem_of(f.name);
}

// A.java calls into B.java, which another message file may report, and
// into C.java, which no message file reports.
const java_file file_a{"m1/p/A.java",
                       "p",
                       {{be_message_subkind::PRECONDITION_CHECK, 4, "m1/q/B.java"},
                        {be_message_subkind::PRECONDITION_CHECK, 6, "m1/r/C.java"}}};
const java_file file_b{"m1/q/B.java", "q", {{be_message_subkind::DEAD_STORE_WARNING, 3, ""}}};

constexpr int source_lines = 30;

// The names of the entries that only one tree holds or that the two hold
// with different contents.
std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, text] : a)
        if (!b.contains(name))
            names.push_back(name + " (only one)");
        else if (b.at(name) != text)
            names.push_back(name);
    for (const auto& [name, text] : b)
        if (!a.contains(name)) names.push_back(name + " (only the other)");
    return names;
}

class CalleeFiles : public ::testing::Test {
protected:
    scratch_directory dir{"callee_files"};
    // One time stamp for the sources of every layout and run.
    const fs::file_time_type dated_ = fs::file_time_type::clock::now() - std::chrono::hours(48);

    // Each layout has its own project, sources and database, at the same
    // names below its root.
    fs::path root(const std::string& layout) const { return dir.path() / layout; }
    fs::path messages(const std::string& layout) const { return root(layout) / "msgs"; }

    void write_source(const std::string& layout, const java_file& f) const {
        const fs::path p = root(layout) / "src" / f.name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "package " << f.package << ";\n// " << f.name << "\n"
                         << std::string(source_lines - 2, '\n');
        fs::last_write_time(p, dated_);
    }

    // The message files of one run: each a list of the files it reports.
    void write_run(const std::string& layout,
                   const std::vector<std::vector<const java_file*>>& parts) const {
        fs::remove_all(messages(layout));
        fs::create_directories(messages(layout));
        const int count = parts.size() > 1 ? static_cast<int>(parts.size()) : 0;
        for (int part = 0; part < static_cast<int>(parts.size()); ++part) {
            // The run's totals are shared out among its message files.
            const std::string share = std::to_string(2 / static_cast<int>(parts.size()));
            const test_support::attribute_list record =
                test_support::scratch_run_record(count > 0 ? part + 1 : 0, count, root(layout),
                                                 std::string(TRINDLE_BIN_DIR) + "/data",
                                                 {{"Diffable", "TRUE"},
                                                  {"Num_Class_Files_Included", share},
                                                  {"Elapsed_Time", share},
                                                  {"Approx_Num_Source_Lines_Total", share}});
            test_support::message_file_text text;
            text.inspection_record(record);
            int primary = 1;
            for (const java_file* f : parts[static_cast<std::size_t>(part)]) {
                write_source(layout, *f);
                text.begin_group({{"File_Name", (root(layout) / "src" / f->name).string()},
                                  {"Nick_Name", fs::path(f->name).filename().string()},
                                  {"Package_Name", f->package},
                                  {"Language_Name", "JAVA_LANGUAGE"}});
                auto put = [&](be_message_subkind kind, int line, const std::string& callee,
                               bool as_given) {
                    test_support::message_spec spec;
                    spec.subkind = kind;
                    spec.line = line;
                    spec.column = 5;
                    spec.module = module_of(*f);
                    spec.procedure = "m(I)V";
                    spec.variant = line;
                    spec.primary_key = primary++;
                    test_support::attribute_list a = test_support::message_attributes(spec);
                    if (!callee.empty() || as_given) {
                        const std::string into = as_given ? "m1/r/C.java" : callee;
                        const java_file called{
                            into, fs::path(into).parent_path().filename().string(), {}};
                        for (auto& [name, value] : a) {
                            if (name == "Callee_File_Name")
                                value =
                                    as_given ? callee : (root(layout) / "src" / callee).string();
                            if (name == "Callee_Module") value = module_of(called);
                        }
                        std::erase_if(a, [](const auto& x) { return x.first == "Message_Key"; });
                        a.emplace_back("Message_Key", test_support::message_key_of(a));
                    }
                    text.message(a);
                };
                put(be_message_subkind::MODULE_ANNOTATION, 1, "", false);
                for (const reported& m : f->messages) put(m.kind, m.line, m.callee, m.as_given);
                put(be_message_subkind::END_MODULE_ANNOTATION, source_lines, "", false);
                text.end_group();
            }
            text.write(messages(layout) / (count > 0
                                               ? "part" + std::to_string(part + 1) + "_msgs.xml"
                                               : std::string("msgs.xml")));
        }
    }

    // What a reader sees of the run and what the database keeps, with the
    // layout's root taken out of every text.
    struct outcome {
        std::map<std::string, std::string> pages;     // the files' own pages
        std::map<std::string, std::string> listings;  // list/
        std::map<std::string, std::string> database;  // DB/
    };

    outcome run(const std::string& layout) const {
        const test_support::process_result r = test_support::run_program_at_most(
            trindle_program, {messages(layout).string()}, std::chrono::seconds(120));
        EXPECT_EQ(r.status, 0) << layout << "\n" << r.out << r.err;
        EXPECT_FALSE(holds(r.out, "Change in package name")) << layout << "\n" << r.out;
        const std::string top = root(layout).string();
        const auto without_root = [&](std::map<std::string, std::string> tree) {
            for (auto& [name, text] : tree)
                for (std::size_t at; (at = text.find(top)) != std::string::npos;)
                    text.replace(at, top.size(), "ROOT");
            return tree;
        };
        outcome o;
        // The pages of the source files: the folders of their packages and
        // of the placeholder's.
        for (const char* folder : {"p", "q", "r", "Unknown"})
            for (auto& [name, text] :
                 without_root(test_support::tree_of(messages(layout) / "html" / folder)))
                o.pages[std::string(folder) + "/" + name] = text;
        o.listings = without_root(test_support::tree_of(messages(layout) / "list"));
        // Each database file as its sorted lines: the tables are written in
        // an order that follows how they were filled.
        for (auto& [name, text] : without_root(test_support::tree_of(root(layout) / "db" / "DB"))) {
            std::vector<std::string> lines;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            std::sort(lines.begin(), lines.end());
            std::string sorted;
            for (const std::string& line : lines) sorted += line + "\n";
            o.database[name] = sorted;
        }
        return o;
    }
};

// A source file that a message file of the run reports is stored, counted
// and paged once under its own package, whether the precondition check that
// names it as its callee comes in an earlier message file, a later one or
// the same; a callee that no message file reports is no file of the
// inspection.  The pages, listings and database files of the three layouts
// are the same in both runs (the ids of the stored records follow the
// order the files come in: the database of one message file is compared
// with that of two in the same order).
TEST_F(CalleeFiles, ACalleeIsTheFileItsOwnMessageFileReports) {
    struct layout {
        const char* name;
        std::vector<std::vector<const java_file*>> parts;
    };
    const std::vector<layout> layouts = {
        {"one", {{&file_a, &file_b}}},
        {"caller_first", {{&file_a}, {&file_b}}},
        {"callee_first", {{&file_b}, {&file_a}}},
    };
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        std::map<std::string, outcome> seen;
        for (const layout& l : layouts) {
            write_run(l.name, l.parts);
            seen[l.name] = run(l.name);
        }
        const outcome& one = seen["one"];
        // B's pages are q's, once; C has none, nor does any placeholder.
        EXPECT_TRUE(one.pages.contains("q/B.java-frameset.html"));
        for (const auto& [name, text] : one.pages) {
            EXPECT_FALSE(name.starts_with("Unknown/")) << name;
            EXPECT_FALSE(name.starts_with("r/")) << name;
        }
        // A's precondition check links B's frameset.
        const std::string a_messages = one.pages.contains("p/A.java-msgs.html")
                                           ? one.pages.at("p/A.java-msgs.html")
                                           : "(no page)";
        EXPECT_TRUE(holds(a_messages, "q/B.java-frameset.html")) << a_messages;
        EXPECT_FALSE(holds(a_messages, "Source%20not%20found")) << a_messages;
        // One file row of B in the text overview (the rows of the files
        // name their page paths), its Low message counted once; none of C.
        const std::string overview =
            one.listings.contains("overview.txt") ? one.listings.at("overview.txt") : "";
        const std::regex b_row("(^|\n)[^,\n]*/B\\.java,");
        EXPECT_EQ(std::distance(std::sregex_iterator(overview.begin(), overview.end(), b_row),
                                std::sregex_iterator()),
                  1);
        EXPECT_FALSE(holds(overview, "Unknown"));
        EXPECT_FALSE(holds(overview, "C.java"));
        EXPECT_TRUE(holds(overview, "\n__Total__, 0,-0,0,0,   0,-0,0,0,   3,-0,0,3 \n"))
            << overview;

        // The one message file is read A first, as the caller's file comes
        // first: the two store the same records under the same ids.  With
        // the callee's file first the ids of B's records and messages come
        // first, which the status pages and message tables show.
        const outcome& caller_first = seen["caller_first"];
        EXPECT_EQ(differences(caller_first.pages, one.pages), std::vector<std::string>{});
        EXPECT_EQ(differences(caller_first.listings, one.listings), std::vector<std::string>{});
        EXPECT_EQ(differences(caller_first.database, one.database), std::vector<std::string>{});
        const outcome& callee_first = seen["callee_first"];
        EXPECT_EQ(differences(callee_first.listings, one.listings), std::vector<std::string>{});
        for (const std::string& name : differences(callee_first.pages, one.pages))
            if (!std::regex_search(name, std::regex("-(msgs|status|msgmap)\\.html$")))
                ADD_FAILURE() << "callee first: " << name;
    }
}

// A callee's file that a later message file reports beside a namesake in
// another source root; the next run no longer has the namesake, and a new
// one in a third root takes over its pages, while the callee's file now
// reports a message: the run completes, each of its files has pages of its
// own, and the callee's show its message.
TEST_F(CalleeFiles, ANamesakeTakingOverBesideACalleeCompletes) {
    const java_file caller{
        "m3/Router0.java", "", {{be_message_subkind::PRECONDITION_CHECK, 17, "m3/p/Router5.java"}}};
    const java_file callee{"m3/p/Router5.java", "p", {}};
    const java_file callee_reporting{
        "m3/p/Router5.java", "p", {{be_message_subkind::DEAD_STORE_WARNING, 29, ""}}};
    const java_file gone{"core/p/Router5.java", "p", {}};
    const java_file taking_over{"x y/p/Router5.java", "p", {}};
    write_run("renamed", {{&caller}, {}, {&gone, &callee}});
    run("renamed");
    write_run("renamed", {{&callee_reporting, &taking_over}});
    const outcome o = run("renamed");
    // Each file of the run has a listing page of its own (its source
    // names it); the callee's messages page shows its message.
    const auto listing_page = [&](const std::string& file) {
        std::vector<std::string> shown;
        for (const auto& [name, text] : o.pages)
            if (name.find('-', name.find(".java")) == std::string::npos &&
                holds(text, "// " + file + "\n"))
                shown.push_back(name);
        EXPECT_EQ(shown.size(), 1u) << file;
        return shown.empty() ? std::string() : shown.front();
    };
    EXPECT_NE(listing_page(taking_over.name), "");
    const std::string page = listing_page(callee.name);
    ASSERT_NE(page, "");
    const std::string messages_page = page.substr(0, page.size() - 5) + "-msgs.html";
    EXPECT_TRUE(o.pages.contains(messages_page) &&
                holds(o.pages.at(messages_page), "Unused assignment into local_29@29"))
        << messages_page;
}

// A precondition check may name its callee's file by any text, which the
// history keeps until a message file reports that file: a name that is no
// file's ("", a folder, ".", a last part longer than any file name) is kept
// like the name of a file no message file reports.  Each run ends 0, the
// next one opens the set the run before wrote, the annotation report is
// written, and the report is the one of a callee no message file reports:
// the check is shown without a link.
TEST_F(CalleeFiles, ACalleeNamedByAnyTextIsKeptAsAFileOfNoInspection) {
    const auto caller_of = [](const std::string& callee, bool as_given) {
        return java_file{"m1/p/A.java",
                         "p",
                         {{be_message_subkind::PRECONDITION_CHECK, 4, callee, as_given},
                          {be_message_subkind::PRECONDITION_CHECK, 6, "m1/q/B.java"}}};
    };
    const java_file reference = caller_of("m1/r/C.java", false);
    const std::vector<std::string> callees = {"", "lib/", "lib/..", ".",
                                              "lib/" + std::string(300, 'W') + ".java"};
    // Every page and listing, with the layout's root taken out, and the
    // line of a check's listing that shows the last part of its callee's
    // name as given.
    const auto report = [&](const std::string& layout) {
        std::map<std::string, std::string> files;
        static const std::regex shown_callee("callee file: [^\n]*");
        for (const char* folder : {"html", "list"})
            for (auto& [name, text] : test_support::tree_of(messages(layout) / folder)) {
                for (std::size_t at; (at = text.find(root(layout).string())) != std::string::npos;)
                    text.replace(at, root(layout).string().size(), "ROOT");
                files[std::string(folder) + "/" + name] =
                    std::regex_replace(text, shown_callee, "callee file: -");
            }
        return files;
    };
    std::map<std::string, std::string> expected[2];
    for (int r = 0; r < 2; ++r) {
        write_run("reference", {{&reference, &file_b}});
        (void)run("reference");
        expected[r] = report("reference");
        ASSERT_TRUE(expected[r].contains("html/p/A.java-annots.html"));
    }
    for (std::size_t i = 0; i < callees.size(); ++i) {
        SCOPED_TRACE("Callee_File_Name=\"" + callees[i] + "\"");
        const std::string layout = "callee" + std::to_string(i);
        const java_file caller = caller_of(callees[i], true);
        for (int r = 0; r < 2; ++r) {
            write_run(layout, {{&caller, &file_b}});
            (void)run(layout);
            const auto written = report(layout);
            const std::vector<std::string> differing = differences(written, expected[r]);
            EXPECT_EQ(differing, std::vector<std::string>{})
                << "run " << r + 1 << "\n"
                << (differing.empty() || !written.contains(differing.front())
                        ? std::string()
                        : written.at(differing.front()) + "\n---\n" +
                              expected[r].at(differing.front()));
        }
        // The set the second run wrote is read as the first one was: the
        // annotation program run by itself opens it.
        const test_support::process_result a = test_support::run_program_at_most(
            std::string(TRINDLE_BIN_DIR) + "/annotations", {messages(layout).string()},
            std::chrono::seconds(120));
        EXPECT_EQ(a.status, 0) << a.out << a.err;
    }
}

}  // namespace
