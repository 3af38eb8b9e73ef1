// trindle (and its child annotations) run as processes over random
// histories of a small Java project: each history three to ten runs over
// one history database, with files deleted, added, moved between source
// roots (renames) and between message files, one class in several roots,
// messages added, dropped and kept, partitioned runs, and now and then
// names with ':' or '\' or blanks, or a package folder named like another
// file's listing.  After every run the report is read as a user reads it
// and held to these invariants, each named in its failure message with the
// seed and the run:
//
//   exit status     the run ends with status 0;
//   totals agree    in list/overview.txt the file rows, the directory rows,
//                   the directories total and the kinds total agree, and
//                   the totals of html/overview.html with them;
//   base = comparison's now
//                   the base figures, in total and of each file of the base
//                   inspection, equal the now figures of that inspection's
//                   run;
//   independent count
//                   every figure equals what the history itself gives:
//                   now the messages of the run, base those of the first
//                   run, a file taken over by its rename compared with it,
//                   a gone file at the path it had there, or beside it
//                   when a file back in the run holds that path;
//   own pages       every file of the run has its listing page and its
//                   text listing, and no other file's;
//   listings alone  the list folder holds the text overview's files, the
//                   run's listings and the folders they lie in, nothing
//                   else (no folder left empty);
//   paths kept      a file in two runs in a row keeps its page path;
//   listing names kept
//                   ... and the name of its text listing;
//   links resolve   every href and src of every page, every page a page
//                   hands the report's script and every source line it
//                   shows lead to a file of the html folder, and to the
//                   anchor or line they name (report_links.hpp);
//   annotations     html/annotations-overview.html has a row for each file
//                   of the run and each file of the base inspection gone
//                   and taken over by none, each with the preconditions,
//                   presumptions and postconditions the file reports now
//                   and reported then (a file taken over by its rename, its
//                   rename's), and so totals that are the annotations of the
//                   run and of the base inspection's run.  Some histories
//                   report annotations, others none.
//
// The seeds and sizes come from the environment for longer runs by hand:
// TRINDLE_RANDOM_HISTORIES=N runs the seeds 1..N, TRINDLE_RANDOM_SEEDS
// ("4,17,23") runs those, TRINDLE_RANDOM_MAX_FILES caps the files of a
// history (5 to 200 by default), and TRINDLE_RANDOM_SHOW prints each run's
// files with their messages, message file, page path and text listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "be/be_messages.hpp"
#include "st/page_paths.hpp"
#include "support/message_directory.hpp"
#include "support/overview_figures.hpp"
#include "support/program_process.hpp"
#include "support/report_links.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
namespace of = test_support::overview_figures;
using be::be_messages::be_message_subkind;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

// The histories of a run of the test suite: few and mixed, so that the
// test stays well under a minute in a release build.
const std::vector<std::uint32_t> default_seeds = {1, 2, 3, 4, 5, 6};
constexpr int default_max_files = 200;

std::vector<std::uint32_t> seeds() {
    if (const char* list = std::getenv("TRINDLE_RANDOM_SEEDS")) {
        std::vector<std::uint32_t> out;
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
            if (!item.empty()) out.push_back(static_cast<std::uint32_t>(std::stoul(item)));
        return out;
    }
    if (const char* count = std::getenv("TRINDLE_RANDOM_HISTORIES")) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t s = 1; s <= std::stoul(count); ++s) out.push_back(s);
        return out;
    }
    return default_seeds;
}

int max_files() {
    const char* v = std::getenv("TRINDLE_RANDOM_MAX_FILES");
    return v != nullptr ? std::max(5, std::stoi(v)) : default_max_files;
}

// A small generator that gives the same numbers on every platform.
struct generator {
    std::uint64_t state;
    explicit generator(std::uint64_t seed)
        : state(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    int below(int n) {
        return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n));
    }
    bool percent(int p) { return below(100) < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }
};

// The message kinds of the histories, each at the probability the
// patterns file of the runs gives it (0 High, 1 Medium, 2 Low).
struct kind_level {
    be_message_subkind kind;
    int level;
};
const std::vector<kind_level> kinds = {
    {be_message_subkind::DIVIDE_BY_ZERO_CHECK, 0},   {be_message_subkind::NON_NEG_CHECK, 0},
    {be_message_subkind::ARRAY_INDEXING_CHECK, 1},   {be_message_subkind::PRECONDITION_CHECK, 1},
    {be_message_subkind::NUMERIC_OVERFLOW_CHECK, 1}, {be_message_subkind::DEAD_STORE_WARNING, 2},
    {be_message_subkind::INVALID_OR_NULL_CHECK, 2},  {be_message_subkind::DEAD_BLOCK_WARNING, 2},
};
constexpr std::array<const char*, 3> level_names = {"HIGH", "MEDIUM", "LOW"};

// Lines of every source file; a message may lie a little past the last.
constexpr int source_lines = 30;

// One message a class's files may report; the files of one class report
// it under one identity.
struct message_def {
    std::size_t kind;  // into `kinds`
    int line;
    int proc;
    int variant;
    int callee = -1;  // a precondition check's callee file (-1: one never inspected)
};

// An annotation a class's files may report: a precondition, presumption or
// postcondition of one of its procedures.
struct annotation_def {
    std::size_t kind;  // into annotation_kinds
    int proc;
    int variant;
};
// The annotation kinds, in the order of the annotation overview's columns.
constexpr std::array<be_message_subkind, 3> annotation_kinds = {
    be_message_subkind::PRECONDITION_ANNOTATION, be_message_subkind::PRESUMPTION_ANNOTATION,
    be_message_subkind::POSTCONDITION_ANNOTATION};

// A class: its package and file name, and the messages and annotations its
// files report.
struct class_def {
    std::string package;
    std::string nick;
    std::vector<message_def> pool;
    std::vector<annotation_def> annotations;
};

// A source file: a class in a source root.
struct file_def {
    std::size_t cls;
    std::string root;
};

// One run: the files it inspects with the messages each reports (indexes
// into its class's pool), and the message file of each (0: one msgs.xml).
struct run_def {
    int partitions = 0;
    std::map<int, std::set<int>> files;
    // The annotations each file reports (indexes into its class's).
    std::map<int, std::set<int>> annotations;
    std::map<int, int> partition_of;
    std::vector<int> order;  // the files in the order they are written
};

struct history {
    std::uint32_t seed;
    bool annotated = false;  // its classes report annotations
    std::vector<std::string> roots;
    std::vector<class_def> classes;
    std::vector<file_def> files;
    std::vector<run_def> runs;

    // The file of the class in the root, made when new.
    int file_of(std::size_t cls, const std::string& root) {
        for (std::size_t f = 0; f < files.size(); ++f)
            if (files[f].cls == cls && files[f].root == root) return static_cast<int>(f);
        files.push_back({cls, root});
        return static_cast<int>(files.size()) - 1;
    }
};

// The folder of a package ("com.acme" is com/acme).
std::string package_folder(const std::string& package) {
    std::string folder = package;
    std::replace(folder.begin(), folder.end(), '.', '/');
    return folder;
}

// A class's plain page path: its package name, "/" and its nick name.
std::string plain_path(const class_def& c) {
    return c.package.empty() ? c.nick : c.package + "/" + c.nick;
}

std::string class_stem(const class_def& c) { return c.nick.substr(0, c.nick.rfind('.')); }

// The module name the messages of a class give.
std::string module_of(const class_def& c) {
    return c.package.empty() ? class_stem(c) : package_folder(c.package) + "/" + class_stem(c);
}

// Makes about half the histories report annotations: each class a few, each
// file of a run some of its class's, changing a little from run to run, a
// file moved to another root going on from the one it left.  They are drawn
// from a generator of their own, so that a seed gives the same files and
// messages with them as without.
void add_annotations(history& h) {
    generator a(h.seed + 0x5A11u);
    h.annotated = a.percent(50);
    if (!h.annotated) return;
    for (std::size_t c = 0; c < h.classes.size(); ++c) {
        const int count = a.below(5);
        for (int i = 0; i < count; ++i)
            h.classes[c].annotations.push_back({static_cast<std::size_t>(a.below(3)), a.below(3),
                                                1000 + static_cast<int>(c) * 10 + i});
    }
    for (std::size_t r = 0; r < h.runs.size(); ++r) {
        run_def& run = h.runs[r];
        for (const auto& [f, ms] : run.files) {
            const std::size_t cls = h.files[static_cast<std::size_t>(f)].cls;
            const std::set<int>* was = nullptr;
            if (r > 0) {
                const run_def& before = h.runs[r - 1];
                if (before.annotations.contains(f)) {
                    was = &before.annotations.at(f);
                } else {
                    for (const auto& [g, gas] : before.annotations)
                        if (h.files[static_cast<std::size_t>(g)].cls == cls &&
                            !run.files.contains(g)) {
                            was = &gas;
                            break;
                        }
                }
            }
            std::set<int>& as = run.annotations[f];
            for (std::size_t i = 0; i < h.classes[cls].annotations.size(); ++i) {
                const int x = static_cast<int>(i);
                if (was != nullptr ? was->contains(x) != a.percent(15) : a.percent(60))
                    as.insert(x);
            }
        }
    }
}

history make_history(std::uint32_t seed, int file_cap) {
    generator g(seed);
    history h;
    h.seed = seed;
    std::vector<std::string> roots = {"m1", "m2", "core", "x y", "m3"};
    for (std::size_t i = roots.size(); i > 1; --i)
        std::swap(roots[i - 1], roots[static_cast<std::size_t>(g.below(static_cast<int>(i)))]);
    roots.resize(static_cast<std::size_t>(2 + g.below(3)));
    h.roots = roots;
    const int run_count = 3 + g.below(8);
    const int file_count = 5 + g.below(std::max(1, file_cap - 4));
    const std::vector<std::string> packages = {"com.acme", "org.x.y", "p", ""};
    const std::vector<std::string> stems = {"Widget", "Parser", "Buffer", "Router", "Same"};

    auto new_class = [&](std::string package, std::string nick) {
        class_def c{std::move(package), std::move(nick), {}, {}};
        const int messages = 1 + g.below(5);
        for (int m = 0; m < messages; ++m) {
            message_def d;
            d.kind = static_cast<std::size_t>(g.below(static_cast<int>(kinds.size())));
            d.line = g.percent(5) ? source_lines + 1 + g.below(3) : 2 + g.below(source_lines - 1);
            d.proc = g.below(3);
            d.variant = static_cast<int>(h.classes.size()) * 10 + m;
            if (kinds[d.kind].kind == be_message_subkind::PRECONDITION_CHECK && !h.files.empty() &&
                !g.percent(10))
                d.callee = g.below(static_cast<int>(h.files.size()));
            c.pool.push_back(d);
        }
        h.classes.push_back(std::move(c));
        return h.classes.size() - 1;
    };
    // Now and then a class whose package folder is named like another
    // class's listing (the package "com.acme/Same3.java.txt" beside the
    // class com.acme/Same3.java), or the class whose listing a package
    // folder is named like: either may come first.
    auto beside_a_listing = [&]() -> std::optional<std::size_t> {
        if (h.classes.empty() || !g.percent(12)) return std::nullopt;
        const class_def& other =
            h.classes[static_cast<std::size_t>(g.below(static_cast<int>(h.classes.size())))];
        std::string package;
        std::string nick;
        if (other.package.ends_with(".txt") && g.percent(50)) {
            const std::string listed = other.package.substr(0, other.package.size() - 4);
            const std::size_t slash = listed.rfind('/');
            package = slash == std::string::npos ? "" : listed.substr(0, slash);
            nick = listed.substr(slash == std::string::npos ? 0 : slash + 1);
            if (!nick.ends_with(".java")) return std::nullopt;
        } else {
            package = plain_path(other) + ".txt";
            nick = g.pick(stems) + std::to_string(g.below(40)) + ".java";
        }
        if (std::any_of(h.classes.begin(), h.classes.end(),
                        [&](const class_def& c) { return c.package == package && c.nick == nick; }))
            return std::nullopt;
        return new_class(package, nick);
    };
    auto fresh_class = [&]() {
        if (const std::optional<std::size_t> cls = beside_a_listing()) return *cls;
        for (;;) {
            const std::string package = g.pick(packages);
            const std::string nick = g.pick(stems) + std::to_string(g.below(40)) + ".java";
            if (std::none_of(h.classes.begin(), h.classes.end(), [&](const class_def& c) {
                    return c.package == package && c.nick == nick;
                }))
                return new_class(package, nick);
        }
    };
    // The roots a class is not in within the files given.
    auto free_roots = [&](std::size_t cls, const std::map<int, std::set<int>>& present) {
        std::vector<std::string> out;
        for (const std::string& root : h.roots) {
            bool taken = false;
            for (const auto& [f, ms] : present)
                taken = taken || (h.files[static_cast<std::size_t>(f)].cls == cls &&
                                  h.files[static_cast<std::size_t>(f)].root == root);
            if (!taken) out.push_back(root);
        }
        return out;
    };
    auto first_messages = [&](std::size_t cls) {
        std::set<int> ms;
        for (std::size_t m = 0; m < h.classes[cls].pool.size(); ++m)
            if (g.percent(60)) ms.insert(static_cast<int>(m));
        return ms;
    };
    auto next_messages = [&](std::size_t cls, const std::set<int>& was) {
        std::set<int> ms;
        for (std::size_t m = 0; m < h.classes[cls].pool.size(); ++m)
            if (was.contains(static_cast<int>(m)) ? !g.percent(15) : g.percent(15))
                ms.insert(static_cast<int>(m));
        return ms;
    };
    // Adds a file: a class in another root (one class in several roots),
    // or a class of its own.
    auto add_file = [&](std::map<int, std::set<int>>& present) {
        if (!h.classes.empty() && g.percent(30)) {
            const std::size_t cls =
                static_cast<std::size_t>(g.below(static_cast<int>(h.classes.size())));
            const std::vector<std::string> free = free_roots(cls, present);
            if (!free.empty()) {
                present[h.file_of(cls, g.pick(free))] = first_messages(cls);
                return;
            }
        }
        const std::size_t cls = fresh_class();
        present[h.file_of(cls, g.pick(h.roots))] = first_messages(cls);
    };

    run_def first;
    // Names that read otherwise elsewhere: ':' as the second character, a
    // backslash and blanks in file names, a backslash in a package name.
    if (g.percent(30)) {
        for (const auto& [package, nick] :
             std::vector<std::pair<std::string, std::string>>{{"", "c:d.java"},
                                                              {"", "d.java"},
                                                              {"p", "back\\slash.java"},
                                                              {"com.acme", "A B.java"}}) {
            const std::size_t cls = new_class(package, nick);
            first.files[h.file_of(cls, g.pick(h.roots))] = first_messages(cls);
        }
    }
    if (g.percent(15)) {
        const std::size_t cls = new_class("dir\\b", "A.java");
        first.files[h.file_of(cls, g.pick(h.roots))] = first_messages(cls);
    }
    while (static_cast<int>(first.files.size()) < file_count) add_file(first.files);
    h.runs.push_back(first);

    for (int r = 2; r <= run_count; ++r) {
        const run_def& before = h.runs.back();
        run_def next;
        for (const auto& [f, ms] : before.files) {
            const std::size_t cls = h.files[static_cast<std::size_t>(f)].cls;
            const int x = g.below(100);
            if (x < 7) continue;  // deleted
            if (x < 14) {         // moved to another root: a rename
                std::map<int, std::set<int>> all = before.files;
                all.insert(next.files.begin(), next.files.end());
                const std::vector<std::string> free = free_roots(cls, all);
                if (!free.empty()) {
                    next.files[h.file_of(cls, g.pick(free))] = next_messages(cls, ms);
                    continue;
                }
            }
            next.files[f] = next_messages(cls, ms);
        }
        const int added = g.below(2 + static_cast<int>(before.files.size()) / 10);
        for (int a = 0; a < added; ++a) {
            // A file deleted earlier comes back, or a file is added.
            if (g.percent(30)) {
                const int f = g.below(static_cast<int>(h.files.size()));
                const std::size_t cls = h.files[static_cast<std::size_t>(f)].cls;
                if (!next.files.contains(f) &&
                    std::ranges::count(free_roots(cls, next.files),
                                       h.files[static_cast<std::size_t>(f)].root) > 0) {
                    next.files[f] = first_messages(cls);
                    continue;
                }
            }
            add_file(next.files);
        }
        if (next.files.empty()) add_file(next.files);
        h.runs.push_back(next);
    }
    // The message files of each run, and the order of the files in them.
    for (run_def& run : h.runs) {
        if (g.percent(40))
            run.partitions = std::min<int>(2 + g.below(2), static_cast<int>(run.files.size()));
        for (const auto& [f, ms] : run.files) run.order.push_back(f);
        for (std::size_t i = run.order.size(); i > 1; --i)
            std::swap(run.order[i - 1],
                      run.order[static_cast<std::size_t>(g.below(static_cast<int>(i)))]);
        for (std::size_t i = 0; i < run.order.size(); ++i)
            run.partition_of[run.order[i]] = run.partitions == 0 ? 0
                                             : i < static_cast<std::size_t>(run.partitions)
                                                 ? static_cast<int>(i)
                                                 : g.below(run.partitions);
    }
    add_annotations(h);
    return h;
}

// ---------------------------------------------------------------------
// The independent count.

// The figures of one file compared with the file (or the renamed file) of
// the base inspection: `base` the messages of the base file, `now` those of
// the current one (indexes into the pool of the class).
of::figures compared(const class_def* base_class, const std::set<int>& base,
                     const class_def* now_class, const std::set<int>& now,
                     std::map<be_message_subkind, of::figures>* by_kind = nullptr) {
    of::figures f;
    // A message's identity: its class's module and its place in the pool.
    auto identity = [](const class_def* c, int m) { return std::pair{module_of(*c), m}; };
    std::set<std::pair<std::string, int>> now_ids;
    for (int m : now) now_ids.insert(identity(now_class, m));
    std::set<std::pair<std::string, int>> base_ids;
    for (int m : base) base_ids.insert(identity(base_class, m));
    auto count = [&](const class_def* c, int m, auto add) {
        const kind_level& k = kinds[c->pool[static_cast<std::size_t>(m)].kind];
        add(f[static_cast<std::size_t>(k.level)]);
        if (by_kind != nullptr) add((*by_kind)[k.kind][static_cast<std::size_t>(k.level)]);
    };
    for (int m : base)
        count(base_class, m, [&](of::counts& c) {
            ++c.base;
            if (!now_ids.contains(identity(base_class, m))) ++c.dropped;
        });
    for (int m : now)
        count(now_class, m, [&](of::counts& c) {
            ++c.now;
            if (!base_ids.contains(identity(now_class, m))) ++c.added;
        });
    return f;
}

bool any(const of::figures& f) {
    return std::any_of(f.begin(), f.end(), [](const of::counts& c) {
        return c.base != 0 || c.dropped != 0 || c.added != 0 || c.now != 0;
    });
}

// The figures of a file's annotations by kind: `base` those of the file (or
// the file its rename takes over) in the base inspection, `now` those it
// reports now, indexes into its class's annotations (the same class: a
// rename keeps its package and name).
of::figures annotation_figures(const history& h, const std::set<int>& base,
                               const std::set<int>& now, std::size_t cls) {
    of::figures f{};
    const std::vector<annotation_def>& pool = h.classes[cls].annotations;
    for (int a : base) {
        of::counts& c = f[pool[static_cast<std::size_t>(a)].kind];
        ++c.base;
        if (!now.contains(a)) ++c.dropped;
    }
    for (int a : now) {
        of::counts& c = f[pool[static_cast<std::size_t>(a)].kind];
        ++c.now;
        if (!base.contains(a)) ++c.added;
    }
    return f;
}

// A row as the annotation overview shows it without a base inspection: no
// lineage mark, the now figures only.
of::annotation_row without_deltas(of::annotation_row row) {
    row.mark = ' ';
    for (of::counts& c : row.kinds) c = {0, 0, 0, c.now};
    return row;
}

of::figures total_of(const std::vector<of::row>& rows) {
    of::figures t{};
    for (const of::row& r : rows) t += r.counts;
    return t;
}

// ---------------------------------------------------------------------
// The runs.

// What one run's report shows of its files.
struct run_report {
    int status = -1;
    std::map<int, std::string> page_path;  // by file: its listing page, without ".html"
    std::map<int, std::string> listing;    // by file: its text listing under list/
    // The rows of overview.txt by the page path they name (one per
    // directory that shows it) and of overview.html.
    std::map<std::string, std::vector<of::figures>> text_rows;
    std::map<std::string, of::figures> html_rows;
    of::figures text_total{};
};

class RandomHistories : public ::testing::Test {
protected:
    scratch_directory dir{"random_histories"};
    // What the annotation overviews were checked against.
    struct {
        long histories = 0;
        long annotated_histories = 0;
        long runs = 0;
        long annotated_runs = 0;
        long annotations = 0;
    } checked;

    fs::path root() const { return dir.path(); }
    fs::path source_path(const history& h, int f) const {
        const file_def& fd = h.files[static_cast<std::size_t>(f)];
        const class_def& c = h.classes[fd.cls];
        fs::path p = root() / "src" / fd.root;
        if (!c.package.empty()) p /= package_folder(c.package);
        return p / c.nick;
    }
    // The word only the file's source holds.
    static std::string file_word(int f) { return "FILEID" + std::to_string(f) + "X"; }

    void write_source(const history& h, int f) const {
        const fs::path p = source_path(h, f);
        if (fs::exists(p)) return;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << "// " << file_word(f) << "\n";
        for (int line = 2; line <= source_lines; ++line)
            out << "    int f" << line << "(int x) { return x + " << line << "; }\n";
    }

    std::string patterns() const {
        std::string text = "<Message_Patterns>";
        for (const kind_level& k : kinds)
            text += "<Message_Rule Matching_Probability=\"" +
                    std::string(level_names[static_cast<std::size_t>(k.level)]) +
                    "\"><Message_Pattern><String_Specifier Name_Of_String_Attribute=\"CHECK_KIND\" "
                    "String_To_Match=\"" +
                    std::string(be::be_messages::image(k.kind)) +
                    "\"/></Message_Pattern></Message_Rule>";
        return dir.write_file("patterns.xml", text + "</Message_Patterns>");
    }

    // Writes the message files of run r (1-based) into msgs<r>.
    fs::path write_run(const history& h, int r) const {
        const run_def& run = h.runs[static_cast<std::size_t>(r - 1)];
        const fs::path messages = root() / ("msgs" + std::to_string(r));
        fs::create_directories(messages);
        const std::string patterns_file = patterns();
        for (int part = 0; part < std::max(run.partitions, 1); ++part) {
            const test_support::attribute_list record = test_support::scratch_run_record(
                run.partitions > 0 ? part + 1 : 0, run.partitions, root(),
                std::string(TRINDLE_BIN_DIR) + "/data",
                {{"Message_Patterns_File", patterns_file},
                 {"Start_Time",
                  "2026-12-" + std::string(r < 10 ? "0" : "") + std::to_string(r) + " 07:00:00"}});
            test_support::message_file_text text;
            text.inspection_record(record);
            int primary = 1;
            for (int f : run.order) {
                if (run.partition_of.at(f) != part) continue;
                write_source(h, f);
                const class_def& c = h.classes[h.files[static_cast<std::size_t>(f)].cls];
                text.begin_group({{"File_Name", source_path(h, f).string()},
                                  {"Nick_Name", c.nick},
                                  {"Package_Name", c.package},
                                  {"Language_Name", "JAVA_LANGUAGE"}});
                auto put = [&](be_message_subkind kind, int line, int proc, int variant,
                               int callee) {
                    test_support::message_spec spec;
                    spec.subkind = kind;
                    spec.line = line;
                    spec.column = 5;
                    spec.module = module_of(c);
                    spec.procedure = "m" + std::to_string(proc) + "(I)V";
                    spec.variant = variant;
                    spec.primary_key = primary++;
                    test_support::attribute_list a = test_support::message_attributes(spec);
                    if (kind == be_message_subkind::PRECONDITION_CHECK && callee >= 0) {
                        const class_def& cc =
                            h.classes[h.files[static_cast<std::size_t>(callee)].cls];
                        for (auto& [name, value] : a) {
                            if (name == "Callee_File_Name") value = source_path(h, callee).string();
                            if (name == "Callee_Module") value = module_of(cc);
                            // The precondition lies on a line of the callee.
                            if (name == "Callee_Line")
                                value = std::to_string(2 + variant % (source_lines - 1));
                        }
                        std::erase_if(a, [](const auto& x) { return x.first == "Message_Key"; });
                        a.emplace_back("Message_Key", test_support::message_key_of(a));
                    }
                    text.message(a);
                };
                put(be_message_subkind::MODULE_ANNOTATION, 1, 0, 0, -1);
                // Each procedure with annotations, and those the file reports.
                for (int proc = 0; proc < 3; ++proc) {
                    if (std::none_of(c.annotations.begin(), c.annotations.end(),
                                     [&](const annotation_def& d) { return d.proc == proc; }))
                        continue;
                    put(be_message_subkind::PROCEDURE_ANNOTATION, 2 + proc, proc, 0, -1);
                    for (int i : run.annotations.at(f)) {
                        const annotation_def& d = c.annotations[static_cast<std::size_t>(i)];
                        if (d.proc == proc)
                            put(annotation_kinds[d.kind], 2 + proc, proc, d.variant, -1);
                    }
                }
                for (int m : run.files.at(f)) {
                    const message_def& d = c.pool[static_cast<std::size_t>(m)];
                    put(kinds[d.kind].kind, d.line, d.proc, d.variant, d.callee);
                }
                put(be_message_subkind::END_MODULE_ANNOTATION, source_lines, 0, 0, -1);
                text.end_group();
            }
            text.write(messages / (run.partitions > 0
                                       ? "part" + std::to_string(part + 1) + "_msgs.xml"
                                       : std::string("msgs.xml")));
        }
        return messages;
    }

    // A failure of an invariant, named with the history and run.
    static void fail(std::uint32_t seed, int r, const std::string& invariant,
                     const std::string& what) {
        ADD_FAILURE() << "seed " << seed << ", run " << r << ", " << invariant << ": " << what;
    }

    // The files each listing page and text listing shows, by the word only
    // its source holds.
    static void find_pages(const fs::path& messages, std::uint32_t seed, int r, run_report& out) {
        auto word_in = [](const std::string& text) -> std::optional<int> {
            const std::size_t at = text.find("FILEID");
            if (at == std::string::npos) return std::nullopt;
            return std::atoi(text.c_str() + at + 6);
        };
        const fs::path html = messages / "html";
        for (const auto& e : fs::recursive_directory_iterator(html)) {
            const std::string name = fs::relative(e.path(), html).string();
            if (!name.ends_with(".html")) continue;
            const std::string path = name.substr(0, name.size() - 5);
            if (!fs::exists(html / (path + "-frameset.html"))) continue;
            if (const std::optional<int> f =
                    word_in(scratch_directory::read_file(e.path().string()))) {
                if (out.page_path.contains(*f))
                    fail(seed, r, "own pages",
                         "file " + std::to_string(*f) + " shown by " + out.page_path[*f] + " and " +
                             path);
                out.page_path[*f] = path;
            }
        }
        const fs::path list = messages / "list";
        for (const auto& e : fs::recursive_directory_iterator(list)) {
            const std::string name = fs::relative(e.path(), list).string();
            if (!e.is_regular_file() || !name.ends_with(".txt") || name == "overview.txt") continue;
            if (const std::optional<int> f =
                    word_in(scratch_directory::read_file(e.path().string()))) {
                if (out.listing.contains(*f))
                    fail(seed, r, "own pages",
                         "file " + std::to_string(*f) + " listed by " + out.listing[*f] + " and " +
                             name);
                out.listing[*f] = name;
            }
        }
    }

    // The list folder holds the text overview's files, the run's listings
    // and the folders they lie in: no listing left under another name, no
    // folder left empty.
    static void expect_listings_alone(const fs::path& list, std::uint32_t seed, int r,
                                      const run_report& rep) {
        std::set<std::string> listings;
        for (const auto& [f, name] : rep.listing) listings.insert(name);
        for (const auto& e : fs::recursive_directory_iterator(list)) {
            const std::string name = fs::relative(e.path(), list).string();
            if (e.is_directory() && !e.is_symlink()) {
                if (fs::is_empty(e.path()))
                    fail(seed, r, "listings alone", "an empty folder " + name);
            } else if (!listings.contains(name) &&
                       !(name.find('/') == std::string::npos &&
                         st::page_paths::is_report_name(st::page_paths::path_kind::LISTINGS,
                                                        name))) {
                fail(seed, r, "listings alone", "a file that is no listing of the run: " + name);
            }
        }
    }

    // Prints the files of run r, for a look at a failing history by hand
    // (TRINDLE_RANDOM_SHOW set): each file with the messages it reports, its
    // message file, page path and text listing.
    void show(const history& h, int r, const run_report& rep) const {
        const run_def& run = h.runs[static_cast<std::size_t>(r - 1)];
        std::ostringstream out;
        out << "seed " << h.seed << ", run " << r << ", " << run.partitions << " partitions\n";
        for (const auto& [f, ms] : run.files) {
            out << "  " << f << " " << source_path(h, f).string() << " [";
            for (int m : ms) out << " " << m;
            out << " ] part " << run.partition_of.at(f) << " page "
                << (rep.page_path.contains(f) ? rep.page_path.at(f) : "-") << " listing "
                << (rep.listing.contains(f) ? rep.listing.at(f) : "-") << "\n";
        }
        std::fputs(out.str().c_str(), stdout);
    }

    // Runs the history and checks every run.
    void run_history(const history& h) {
        const std::uint32_t seed = h.seed;
        std::vector<run_report> reports;
        int base = 0;  // the run of the base inspection (1-based)
        for (int r = 1; r <= static_cast<int>(h.runs.size()); ++r) {
            const run_def& run = h.runs[static_cast<std::size_t>(r - 1)];
            const fs::path messages = write_run(h, r);
            const test_support::process_result p = test_support::run_program_at_most(
                trindle_program, {messages.string()}, std::chrono::seconds(300));
            run_report rep;
            rep.status = p.status;
            if (p.status != 0) {
                fail(seed, r, "exit status",
                     "status " + std::to_string(p.status) + "\n" + p.out + p.err);
                return;  // what the next runs compare with is not known
            }
            if (base == 0) base = r;
            const run_def& base_run = h.runs[static_cast<std::size_t>(base - 1)];
            find_pages(messages, seed, r, rep);
            for (const auto& [f, ms] : run.files) {
                if (!rep.page_path.contains(f))
                    fail(seed, r, "own pages", "no listing page of " + source_path(h, f).string());
                if (!rep.listing.contains(f))
                    fail(seed, r, "own pages", "no text listing of " + source_path(h, f).string());
            }
            expect_listings_alone(messages / "list", seed, r, rep);

            // The text overview.
            const of::text_overview text = of::read_text_overview(
                scratch_directory::read_file((messages / "list" / "overview.txt").string()));
            if (!text.directories_total || !text.kinds_total) {
                fail(seed, r, "totals agree", "no totals in list/overview.txt");
                return;
            }
            std::vector<of::row> file_rows;
            for (const auto& s : text.sections) {
                if (!s.total || of::image(total_of(s.files)) != of::image(*s.total))
                    fail(seed, r, "totals agree",
                         "directory " + s.title + ": file rows " + of::image(total_of(s.files)) +
                             ", its total " + (s.total ? of::image(*s.total) : "none"));
                file_rows.insert(file_rows.end(), s.files.begin(), s.files.end());
            }
            // A row names its file's page path, followed by the part of its
            // full name that tells it apart where another file reads the same.
            for (const of::row& row : file_rows) {
                std::string path = row.name;
                if (path.ends_with(")") && path.find(" (") != std::string::npos)
                    path.erase(path.rfind(" ("));
                rep.text_rows[path].push_back(row.counts);
            }
            rep.text_total = *text.directories_total;
            const std::string total = of::image(*text.directories_total);
            if (of::image(total_of(text.directories)) != total)
                fail(seed, r, "totals agree",
                     "directory rows " + of::image(total_of(text.directories)) +
                         ", directories total " + total);
            if (of::image(total_of(file_rows)) != total)
                fail(
                    seed, r, "totals agree",
                    "file rows " + of::image(total_of(file_rows)) + ", directories total " + total);
            if (of::image(*text.kinds_total) != total)
                fail(
                    seed, r, "totals agree",
                    "kinds total " + of::image(*text.kinds_total) + ", directories total " + total);

            // The HTML overview.
            const of::html_overview page = of::read_html_overview(
                scratch_directory::read_file((messages / "html" / "overview.html").string()));
            if (!page.unread.empty())
                fail(seed, r, "totals agree",
                     "unread cells in overview.html: " + page.unread.front());

            // The independent count: every file of the run and every file
            // of the base inspection it does not hold, a renamed one with
            // its rename, by page path.
            std::map<std::string, of::figures> expected;
            std::map<std::string, std::string> story;  // how a file came to its path
            std::map<be_message_subkind, of::figures> by_kind;
            of::figures expected_total{};
            long check_now = 0;
            std::set<int> taken_over;
            std::vector<std::pair<std::string, of::figures>> displaced;
            // The path a gone file of the base inspection had there (its
            // rename takes that path).
            auto last_path = [&](int f) -> std::optional<std::string> {
                if (base < r && reports[static_cast<std::size_t>(base - 1)].page_path.contains(f))
                    return reports[static_cast<std::size_t>(base - 1)].page_path.at(f);
                for (std::size_t k = reports.size(); k > 0; --k)
                    if (reports[k - 1].page_path.contains(f)) return reports[k - 1].page_path.at(f);
                return std::nullopt;
            };
            std::set<std::string> present_paths;
            for (const auto& [f, ms] : run.files)
                if (rep.page_path.contains(f)) present_paths.insert(rep.page_path.at(f));
            for (const auto& [f, ms] : run.files) {
                if (!rep.page_path.contains(f)) continue;
                const std::string& path = rep.page_path.at(f);
                const class_def* now_class = &h.classes[h.files[static_cast<std::size_t>(f)].cls];
                const class_def* base_class = now_class;
                std::set<int> base_ms;
                if (base_run.files.contains(f)) {
                    base_ms = base_run.files.at(f);
                } else {
                    for (const auto& [g, gms] : base_run.files) {
                        if (run.files.contains(g) || last_path(g) != path) continue;
                        base_class = &h.classes[h.files[static_cast<std::size_t>(g)].cls];
                        base_ms = gms;
                        taken_over.insert(g);
                        // Its messages that it drops and other files report.
                        int elsewhere = 0;
                        for (int m : gms)
                            if (!ms.contains(m))
                                for (const auto& [o, oms] : run.files)
                                    if (o != f && oms.contains(m) &&
                                        h.files[static_cast<std::size_t>(o)].cls ==
                                            h.files[static_cast<std::size_t>(g)].cls) {
                                        ++elsewhere;
                                        break;
                                    }
                        story[path] = " (the rename of " + source_path(h, g).string() + ", " +
                                      std::to_string(elsewhere) +
                                      " of whose dropped messages other files report)";
                    }
                }
                of::figures fig = compared(base_class, base_ms, now_class, ms, &by_kind);
                expected[path] += fig;
                expected_total += fig;
                for (int m : ms)
                    if (be::be_messages::is_check_kind(
                            kinds[now_class->pool[static_cast<std::size_t>(m)].kind].kind))
                        ++check_now;
            }
            for (const auto& [g, gms] : base_run.files) {
                if (run.files.contains(g) || taken_over.contains(g)) continue;
                const std::optional<std::string> path = last_path(g);
                const class_def* c = &h.classes[h.files[static_cast<std::size_t>(g)].cls];
                const of::figures fig = compared(c, gms, c, {}, &by_kind);
                expected_total += fig;
                // A file of the base inspection back in the run may hold the
                // gone file's path; the gone file then takes a path of its
                // own beside it, its plain path, "~" and a hash.
                if (path && present_paths.contains(*path))
                    displaced.push_back({plain_path(*c), fig});
                else if (path)
                    expected[*path] += fig;
            }
            // Each such file's figures are on one row of such a path that
            // no file of the run holds.
            for (const auto& [plain, fig] : displaced) {
                std::optional<std::string> row;
                for (const auto& [p, rows] : rep.text_rows)
                    if (p.starts_with(plain + "~") && !present_paths.contains(p) &&
                        !expected.contains(p) && rows.size() == 1 &&
                        of::image(rows.front()) == of::image(fig))
                        row = p;
                if (row)
                    expected[*row] = fig;
                else
                    fail(seed, r, "independent count",
                         "overview.txt has no row of a gone file at " + plain + "~..." +
                             " whose path a file of the run holds: " + of::image(fig));
            }
            std::set<std::string> paths;
            for (const auto& [p, fig] : expected) paths.insert(p);
            for (const auto& [p, fig] : rep.text_rows) paths.insert(p);
            // Each path has one row of its figures; a file taken over by its
            // rename may keep a row of its own, which adds nothing.
            for (const std::string& p : paths) {
                const of::figures want = expected.contains(p) ? expected.at(p) : of::figures{};
                const std::vector<of::figures> got =
                    rep.text_rows.contains(p) ? rep.text_rows.at(p) : std::vector<of::figures>{};
                const auto matching = std::ranges::count_if(
                    got, [&](const of::figures& f) { return of::image(f) == of::image(want); });
                const auto empty =
                    std::ranges::count_if(got, [](const of::figures& f) { return !any(f); });
                const auto rows_count = static_cast<std::ptrdiff_t>(got.size());
                const bool right = any(want) ? matching == 1 && matching + empty == rows_count
                                             : empty == rows_count;
                if (!right) {
                    std::string rows;
                    for (const of::figures& f : got)
                        rows += (rows.empty() ? "" : " | ") + of::image(f);
                    fail(seed, r, "independent count",
                         "overview.txt rows of " + p + (story.contains(p) ? story.at(p) : "") +
                             ": " + (rows.empty() ? "none" : rows) + "; the history gives " +
                             of::image(want));
                }
            }
            if (of::image(expected_total) != total)
                fail(seed, r, "independent count",
                     "overview.txt directories total " + total + ", the history gives " +
                         of::image(expected_total));
            std::map<std::string, of::figures> kind_rows;
            for (const of::row& row : text.kinds) kind_rows[row.name] = row.counts;
            for (const auto& [kind, fig] : by_kind) {
                const std::string name = be::be_messages::readable_subkind(kind);
                const of::figures got =
                    kind_rows.contains(name) ? kind_rows.at(name) : of::figures{};
                if (of::image(got) != of::image(fig))
                    fail(seed, r, "independent count",
                         "overview.txt kind " + name + ": " + of::image(got) +
                             ", the history gives " + of::image(fig));
            }
            // The HTML overview: a row for each file with messages, its
            // rename's where it has one, and the same totals.
            std::map<std::string, of::figures> html_rows;
            for (const of::row& row : page.files) html_rows[row.name] = row.counts;
            rep.html_rows = html_rows;
            for (const auto& [p, want] : expected) {
                if (!any(want)) continue;
                if (!html_rows.contains(p))
                    fail(seed, r, "independent count", "overview.html has no row of " + p);
                else if (of::image(html_rows.at(p)) != of::image(want))
                    fail(seed, r, "independent count",
                         "overview.html row of " + p + (story.contains(p) ? story.at(p) : "") +
                             ": " + of::image(html_rows.at(p)) + ", the history gives " +
                             of::image(want));
            }
            for (const auto& [p, got] : html_rows)
                if (!expected.contains(p))
                    fail(seed, r, "independent count", "overview.html has a row of " + p);
            if (any(expected_total)) {
                if (!page.total || of::image(*page.total) != total)
                    fail(seed, r, "totals agree",
                         "overview.html total " + (page.total ? of::image(*page.total) : "none") +
                             ", overview.txt " + total);
                const long now =
                    expected_total[0].now + expected_total[1].now + expected_total[2].now;
                if (page.check_related != check_now || page.other != now - check_now)
                    fail(seed, r, "independent count",
                         "overview.html check-related " +
                             std::to_string(page.check_related.value_or(-1)) + ", other " +
                             std::to_string(page.other.value_or(-1)) + ", the history gives " +
                             std::to_string(check_now) + " and " + std::to_string(now - check_now));
            }

            // Base = the comparison inspection's now: in total, and for each
            // file of the base inspection that is in the run or whose rename is.
            const run_report& was = r == base ? rep : reports[static_cast<std::size_t>(base - 1)];
            for (std::size_t k = 0; k < 3; ++k)
                if (rep.text_total[k].base != was.text_total[k].now)
                    fail(seed, r, "base = comparison's now",
                         "total " + total + ", run " + std::to_string(base) + " " +
                             of::image(was.text_total));
            for (const auto& [f, ms] : run.files) {
                if (!rep.page_path.contains(f)) continue;
                std::optional<std::string> then;
                if (base_run.files.contains(f) && was.page_path.contains(f))
                    then = was.page_path.at(f);
                for (int g : taken_over)
                    if (last_path(g) == rep.page_path.at(f) && was.page_path.contains(g))
                        then = was.page_path.at(g);
                if (!then) continue;
                // The HTML overview's rows: one for each file with messages.
                const of::figures now_then =
                    was.html_rows.contains(*then) ? was.html_rows.at(*then) : of::figures{};
                const of::figures base_now = rep.html_rows.contains(rep.page_path.at(f))
                                                 ? rep.html_rows.at(rep.page_path.at(f))
                                                 : of::figures{};
                for (std::size_t k = 0; k < 3; ++k)
                    if (base_now[k].base != now_then[k].now)
                        fail(seed, r, "base = comparison's now",
                             "overview.html row of " + source_path(h, f).string() + " at " +
                                 rep.page_path.at(f) + ": " + of::image(base_now) + ", run " +
                                 std::to_string(base) + " at " + *then + ": " +
                                 of::image(now_then));
            }

            // Paths and listing names kept while a file stays.
            if (r > 1 && reports.size() == static_cast<std::size_t>(r - 1)) {
                const run_report& before = reports.back();
                for (const auto& [f, ms] : run.files) {
                    if (!h.runs[static_cast<std::size_t>(r - 2)].files.contains(f)) continue;
                    if (before.page_path.contains(f) && rep.page_path.contains(f) &&
                        before.page_path.at(f) != rep.page_path.at(f))
                        fail(seed, r, "paths kept",
                             source_path(h, f).string() + ": " + before.page_path.at(f) + " then " +
                                 rep.page_path.at(f));
                    if (before.listing.contains(f) && rep.listing.contains(f) &&
                        before.listing.at(f) != rep.listing.at(f))
                        fail(seed, r, "listing names kept",
                             source_path(h, f).string() + ": " + before.listing.at(f) + " then " +
                                 rep.listing.at(f));
                }
            }

            // The annotation overview: each file's row by page path, as the
            // messages' rows are found, with the annotations it reports now
            // and reported in the base inspection (a rename those of the file
            // it takes over).
            {
                const of::annotations_overview annotations =
                    of::read_annotations_overview(scratch_directory::read_file(
                        (messages / "html" / "annotations-overview.html").string()));
                for (const std::string& row : annotations.unread)
                    fail(seed, r, "annotations", "unread row of annotations-overview.html: " + row);
                const auto annotations_of = [&](const run_def& in, int f) {
                    return in.annotations.contains(f) ? in.annotations.at(f) : std::set<int>{};
                };
                std::map<std::string, of::annotation_row> want;
                std::vector<of::annotation_row> displaced_files;
                for (const auto& [f, ms] : run.files) {
                    if (!rep.page_path.contains(f)) continue;
                    of::annotation_row row{' ', rep.page_path.at(f), {}};
                    std::optional<int> then;
                    if (base_run.files.contains(f)) then = f;
                    for (int g : taken_over)
                        if (last_path(g) == row.path) then = g;
                    if (!then) row.mark = '+';
                    row.kinds = annotation_figures(
                        h, then ? annotations_of(base_run, *then) : std::set<int>{},
                        annotations_of(run, f), h.files[static_cast<std::size_t>(f)].cls);
                    want[row.path] = row;
                }
                for (const auto& [g, gms] : base_run.files) {
                    if (run.files.contains(g) || taken_over.contains(g)) continue;
                    const std::optional<std::string> path = last_path(g);
                    const std::size_t cls = h.files[static_cast<std::size_t>(g)].cls;
                    of::annotation_row row{'-', path.value_or(""), {}};
                    row.kinds = annotation_figures(h, annotations_of(base_run, g), {}, cls);
                    if (path && !present_paths.contains(*path)) {
                        want[*path] = row;
                    } else {
                        row.path = plain_path(h.classes[cls]) + "~";
                        displaced_files.push_back(row);
                    }
                }
                of::figures got_total{};
                std::set<std::string> seen;
                for (of::annotation_row got : annotations.rows) {
                    got_total += got.kinds;
                    if (!seen.insert(got.path).second)
                        fail(seed, r, "annotations", "two rows of " + got.path);
                    std::optional<of::annotation_row> row;
                    if (want.contains(got.path)) {
                        row = want.at(got.path);
                        want.erase(got.path);
                    } else {
                        // A gone file beside a file of the run that holds its
                        // path: at its plain path, "~" and a hash.
                        for (auto d = displaced_files.begin(); d != displaced_files.end(); ++d)
                            if (got.path.starts_with(d->path) &&
                                of::image(d->kinds) == of::image(got.kinds)) {
                                row = *d;
                                row->path = got.path;
                                displaced_files.erase(d);
                                break;
                            }
                    }
                    if (!row) {
                        fail(seed, r, "annotations",
                             "annotations-overview.html has a row of " + got.path);
                        continue;
                    }
                    if (!annotations.deltas) row = without_deltas(*row);
                    if (of::image(got) != of::image(*row))
                        fail(seed, r, "annotations",
                             "annotations-overview.html row " + of::image(got) +
                                 ", the history gives " + of::image(*row));
                }
                for (const auto& [path, row] : want)
                    fail(seed, r, "annotations",
                         "annotations-overview.html has no row of " + of::image(row));
                for (const of::annotation_row& row : displaced_files)
                    fail(seed, r, "annotations",
                         "annotations-overview.html has no row of " + of::image(row) + "...");
                // The totals by kind: each inspection counts each annotation
                // of each of its files once.
                of::figures runs_total{};
                long now_total = 0;
                const auto kind_of = [&](int f, int a) {
                    const class_def& c = h.classes[h.files[static_cast<std::size_t>(f)].cls];
                    return c.annotations[static_cast<std::size_t>(a)].kind;
                };
                for (const auto& [f, as] : run.annotations)
                    for (int a : as) ++runs_total[kind_of(f, a)].now;
                if (annotations.deltas)
                    for (const auto& [g, as] : base_run.annotations)
                        for (int a : as) ++runs_total[kind_of(g, a)].base;
                bool totals_agree = true;
                for (std::size_t k = 0; k < 3; ++k) {
                    now_total += runs_total[k].now;
                    totals_agree = totals_agree && got_total[k].now == runs_total[k].now &&
                                   got_total[k].base == runs_total[k].base;
                }
                if (!totals_agree)
                    fail(seed, r, "annotations",
                         "annotations-overview.html totals " + of::kinds_image(got_total) +
                             ", the runs give base and now " + of::kinds_image(runs_total));
                checked.runs += 1;
                if (h.annotated) checked.annotated_runs += 1;
                checked.annotations += now_total;
            }

            for (const test_support::report_links::broken_reference& b :
                 test_support::report_links::broken_references(messages / "html"))
                fail(seed, r, "links resolve", b.page + ": " + b.written + ": " + b.problem);
            if (std::getenv("TRINDLE_RANDOM_SHOW") != nullptr) show(h, r, rep);
            reports.push_back(std::move(rep));
        }
    }
};

TEST_F(RandomHistories, EveryRunReadsRight) {
    const int cap = max_files();
    for (std::uint32_t seed : seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const history h = make_history(seed, cap);
        run_history(h);
        checked.histories += 1;
        if (h.annotated) checked.annotated_histories += 1;
        fs::remove_all(root() / "db");
        for (std::size_t r = 1; r <= h.runs.size(); ++r)
            fs::remove_all(root() / ("msgs" + std::to_string(r)));
        fs::remove_all(root() / "src");
    }
    std::printf(
        "annotation overviews: %ld histories (%ld reporting annotations), %ld runs checked "
        "(%ld with annotations, %ld annotations now)\n",
        checked.histories, checked.annotated_histories, checked.runs, checked.annotated_runs,
        checked.annotations);
}

}  // namespace
