// The tables of a partition built from a history database of several runs,
// each made from a message file: lineage against the comparison
// inspection, dropped and renamed files, and what is listed but not
// counted.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "db/comparison.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/db_message_patterns.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_tables.hpp"
#include "support/partition_history.hpp"

namespace {

namespace mt = st::message_tables;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

using msg = test_support::run_message;
using src = test_support::run_file;

// Figures of a file or directory: base (unchanged and dropped), dropped
// and now.
struct figures {
    int base = 0;
    int dropped = 0;
    int now = 0;
    bool operator==(const figures&) const = default;
    friend void PrintTo(const figures& f, std::ostream* os) {
        *os << "{base " << f.base << ", dropped " << f.dropped << ", now " << f.now << "}";
    }
};

constexpr lineage_enum all_lineages[] = {lineage_enum::UNCHANGED, lineage_enum::ADDED,
                                         lineage_enum::DROPPED};
constexpr L counted_levels[] = {L::LOW, L::MEDIUM, L::HIGH};

figures figures_of(const mt::error_counts_array& counts) {
    figures r;
    for (L l : counted_levels) {
        r.base += mt::calculate_base(counts, l);
        r.now += mt::calculate_now(counts, l);
        r.dropped += counts[lineage_enum::DROPPED][l];
    }
    return r;
}

void add_counts(mt::error_counts_array& to, const mt::error_counts_array& counts) {
    for (lineage_enum lineage : all_lineages)
        for (L l : counted_levels) to[lineage][l] += counts[lineage][l];
}

class Lineage : public test_support::partition_history_test {
protected:
    static int now(const mt::file_info* f) {
        int n = 0;
        for (L l : {L::LOW, L::MEDIUM, L::HIGH}) n += mt::calculate_now(f->error_counts, l);
        return n;
    }
    static int lineage_total(const mt::file_info* f, lineage_enum lineage) {
        return mt::sum_severity_array(f->error_counts[lineage]);
    }
    static std::vector<std::string> module_names(mt::module_seq s) {
        std::vector<std::string> out;
        for (const mt::module_rec* m : mt::module_seqs::view(s))
            out.push_back(std::string(db::text(m->module_name)));
        return out;
    }
    static figures figures_of(const mt::file_info* f) { return ::figures_of(f->error_counts); }
    // Runs 1, 2, ... with the files of each case in turn, each run's tables
    // built against run 1 and given with its case to `check`.
    template <class Case, std::size_t N, class Check>
    void each_run_against_the_first(const Case (&runs)[N], Check check) {
        db::inspection_id_type id = 0;
        for (const Case& c : runs) {
            ++id;
            SCOPED_TRACE("run " + std::to_string(id));
            run(id, c.files);
            check(c, build(id, 1));
        }
    }
    // The number of messages listed on the lines of the file.
    static int listed(const mt::file_tables& t) {
        int n = 0;
        for (const mt::line_with_messages_rec* l : mt::line_with_messages_seqs::view(t.line_seq))
            n += db::message_seqs::length(l->messages);
        return n;
    }
};

// Checks whose likelihood the variant picks; all of one procedure.
msg check(int line, int variant, std::string module = "Zeta", std::string proc = "Zeta__Run") {
    return {S::DIVIDE_BY_ZERO_CHECK, line, module, proc, variant};
}

TEST_F(Lineage, MovedFileIsARenameThatStartsFromTheDroppedCounts) {
    const src old_w{"old/w.adb", "p", {check(3, 1), check(5, 2)}};
    const src case_old{"c/Case.adb", "q", {check(4, 3, "Q", "Q__A")}};
    const src twin1{"x1/t.adb", "r", {check(2, 4, "R1", "R1__A")}};
    const src twin2{"x2/t.adb", "r", {check(2, 5, "R2", "R2__A")}};
    run(1, {old_w});
    run(2, {old_w, case_old, twin1, twin2});
    // The file moves to new/ keeping its package and simple name, loses one
    // message and gains a module; Case.adb comes back as case.adb.
    run(3, {{"new/w.adb", "p", {check(3, 1), check(7, 6, "Alpha", "Alpha__Go")}},
            {"c2/case.adb", "q", {check(4, 3, "Q", "Q__A")}}});

    const test_support::partition_tables p = build(3, 2);
    const mt::file_info_ptr old_file = named(p.dropped_files, "old/w.adb");
    const mt::file_info_ptr new_file = named(p.current_files, "new/w.adb");
    EXPECT_EQ(old_file->presence, mt::dropped_enum::HAS_BEEN_RENAMED);
    EXPECT_EQ(new_file->presence, mt::dropped_enum::IN_CURRENT);
    EXPECT_TRUE(mt::file_is_new(*context, new_file));
    EXPECT_FALSE(mt::file_is_truly_new_not_rename(*context, new_file, p.dropped));

    // The old file's message at line 5 is gone: dropped.  The one at line 3
    // still exists: listed on the old file's line, not counted for it.
    EXPECT_EQ(lineage_total(old_file, lineage_enum::DROPPED), 1);
    EXPECT_EQ(listed(p.tables.at(old_file)), 2);
    // The renamed file starts from the dropped count and adds its own.
    EXPECT_EQ(lineage_total(new_file, lineage_enum::DROPPED), 1);
    EXPECT_EQ(lineage_total(new_file, lineage_enum::UNCHANGED), 1);
    EXPECT_EQ(lineage_total(new_file, lineage_enum::ADDED), 1);
    EXPECT_EQ(now(new_file), 2);
    // Its modules are the dropped file's and its own, sorted together.
    EXPECT_EQ(module_names(p.tables.at(new_file).module_list),
              (std::vector<std::string>{"Alpha", "Zeta"}));

    // Letter case differs in the page path: a dropped file and a new one.
    const mt::file_info_ptr case_file = named(p.dropped_files, "c/Case.adb");
    EXPECT_EQ(case_file->presence, mt::dropped_enum::IS_DROPPED);
    EXPECT_TRUE(mt::file_is_truly_new_not_rename(*context, named(p.current_files, "c2/case.adb"),
                                                 p.dropped));

    // Two dropped files of one plain page path: each entered under the
    // page path decided for it.
    EXPECT_EQ(
        mt::dropped_file_mappings::tables::count_matches(*p.dropped, intern("r/t.adb"), false), 1u);
    for (const char* twin : {"x1/t.adb", "x2/t.adb"}) {
        const mt::file_info_ptr f = named(p.dropped_files, twin);
        const mt::dropped_file_rec* entered =
            mt::find_dropped_file(*context, p.dropped, f->file_rec);
        ASSERT_NE(entered, nullptr) << twin;
        EXPECT_EQ(entered->this_file_info, f) << twin;
    }
    EXPECT_EQ(p.dropped_files.size(), 4u);
    EXPECT_EQ(mt::file_info_seqs::length(p.lists.all_files), 6);

    // The gone file that a current file takes over is shown by that file's
    // pages; every other gone file by its summary alone.
    EXPECT_FALSE(context->writes_summary_only("src/old/w.adb"));
    EXPECT_FALSE(context->writes_summary_only("src/new/w.adb"));
    for (const char* gone : {"src/c/Case.adb", "src/x1/t.adb", "src/x2/t.adb"})
        EXPECT_TRUE(context->writes_summary_only(gone)) << gone;
}

TEST_F(Lineage, InformationalMessagesAreListedButNotCounted) {
    run(1,
        {{"i.adb", "", {check(2, 1), {S::NON_ANALYZED_CALL_WARNING, 3, "Zeta", "Zeta__Run", 2}}}});
    run(2,
        {{"i.adb", "", {check(2, 1), {S::NON_ANALYZED_CALL_WARNING, 3, "Zeta", "Zeta__Run", 2}}}});
    const test_support::partition_tables p = build(2, 1);
    const mt::file_info_ptr f = named(p.current_files, "i.adb");
    EXPECT_EQ(now(f), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::UNCHANGED), 1);
    EXPECT_EQ(listed(p.tables.at(f)), 2);
    EXPECT_FALSE(mt::file_is_new(*context, f));
}

TEST_F(Lineage, ARegressionAgainstTheInspectionWithoutItIsAdded) {
    const src with{"g.adb", "", {check(2, 1), check(4, 2)}};
    const src without{"g.adb", "", {check(2, 1)}};
    run(1, {without});
    run(2, {without});
    run(3, {with});
    run(4, {without});
    run(5, {with});
    const test_support::partition_tables p = build(5, 4);
    const mt::file_info_ptr f = named(p.current_files, "g.adb");
    EXPECT_EQ(lineage_total(f, lineage_enum::ADDED), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::UNCHANGED), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::DROPPED), 0);
}

TEST_F(Lineage, NoDroppedCountsWithoutADatabaseOrAgainstItself) {
    run(1, {{"d.adb", "", {check(2, 1), check(4, 2)}}});
    run(2, {{"d.adb", "", {check(2, 1)}}});
    {
        const test_support::partition_tables p = build(2, 1);
        EXPECT_EQ(lineage_total(named(p.current_files, "d.adb"), lineage_enum::DROPPED), 1);
    }
    {
        const test_support::partition_tables p = build(2, 2);
        EXPECT_EQ(lineage_total(named(p.current_files, "d.adb"), lineage_enum::DROPPED), 0);
    }
}

// A file's base figure, its unchanged and dropped messages, counts the
// countable messages of its version in the base inspection: a message that
// a later run no longer reports moves from unchanged to dropped, whatever
// its kind.  The procedure Loud is raised to MEDIUM, so the informational
// kinds count too.
TEST_F(Lineage, ADroppedMessageOfEveryCountedKindStaysInTheBase) {
    st::message_leveling_and_suppression::read_message_pattern_configuration_files(dir.write_file(
        "patterns.xml",
        "<Message_Patterns><Message_Rule Matching_Probability=\"MEDIUM\"><Message_Pattern>"
        "<String_Specifier Name_Of_String_Attribute=\"METHOD\" String_To_Match=\"*Loud*\"/>"
        "</Message_Pattern></Message_Rule></Message_Patterns>"));
    std::vector<S> kinds;
    for (int pos = 0; pos < be::be_messages::subkind_count; ++pos)
        if (be::be_messages::is_warning_or_check(be::be_messages::subkind_from_pos(pos)))
            kinds.push_back(be::be_messages::subkind_from_pos(pos));
    src all{"k.adb", "", {check(2, 1)}};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        all.messages.push_back({kinds[i], static_cast<int>(10 + i), "Kinds", "Kinds__Loud",
                                static_cast<int>(100 + i)});
    const src kept_only{"k.adb", "", {check(2, 1)}};
    run(1, {all});
    run(2, {all});

    auto base_of = [](const mt::file_info* f, S kind) {
        int n = 0;
        for (L l : {L::LOW, L::MEDIUM, L::HIGH})
            n += mt::calculate_base_for_chk(be::be_messages::canonicalize(kind), l,
                                            f->file_error_summary);
        return n;
    };
    std::vector<int> base_before;
    {
        const test_support::partition_tables p = build(2, 1);
        const mt::file_info_ptr f = named(p.current_files, "k.adb");
        EXPECT_EQ(figures_of(f), (figures{static_cast<int>(kinds.size()) + 1, 0,
                                          static_cast<int>(kinds.size()) + 1}));
        for (S kind : kinds) base_before.push_back(base_of(f, kind));
    }
    run(3, {kept_only});
    const test_support::partition_tables p = build(3, 1);
    const mt::file_info_ptr f = named(p.current_files, "k.adb");
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(be::be_messages::image(kinds[i]));
        EXPECT_GE(base_before[i], 1);
        EXPECT_EQ(base_of(f, kinds[i]), base_before[i]);
        // Only the kept check is still reported.
        const S chk = be::be_messages::canonicalize(kinds[i]);
        EXPECT_EQ(mt::check_now_count_for_file(chk, f), chk == S::DIVIDE_BY_ZERO_CHECK ? 1u : 0u);
    }
    EXPECT_EQ(figures_of(f),
              (figures{static_cast<int>(kinds.size()) + 1, static_cast<int>(kinds.size()), 1}));
}

// Two bodies of one module report the same check, one message of the
// history.  When one file stops reporting it the message is dropped for
// that file, although the other still reports it; then for the other too.
// Each file's base figure stays that of its base version throughout.
TEST_F(Lineage, AMessageSharedByTwoFilesIsDroppedForEachFileThatLosesIt) {
    const msg shared = check(5, 1, "Memory", "Memory__Alloc");
    const msg own_a = check(7, 2, "Memory", "Memory__Free");
    const msg own_b = check(9, 3, "Memory", "Memory__Realloc");
    const msg other = check(3, 4, "Other", "Other__Run");
    const struct {
        std::vector<src> files;
        figures s_memory;
        figures memtrack;
        figures other;
    } runs[] = {
        {{{"s-memory.adb", "", {shared, own_a}},
          {"memtrack.adb", "", {shared, own_b}},
          {"other.adb", "", {other}}},
         {2, 0, 2},
         {2, 0, 2},
         {1, 0, 1}},
        {{{"s-memory.adb", "", {own_a}},
          {"memtrack.adb", "", {shared, own_b}},
          {"other.adb", "", {other}}},
         {2, 1, 1},
         {2, 0, 2},
         {1, 0, 1}},
        {{{"s-memory.adb", "", {own_a}}, {"memtrack.adb", "", {own_b}}, {"other.adb", "", {other}}},
         {2, 1, 1},
         {2, 1, 1},
         {1, 0, 1}},
    };
    // Every run is compared with the first.
    each_run_against_the_first(runs, [&](const auto& c, const test_support::partition_tables& p) {
        EXPECT_EQ(figures_of(named(p.current_files, "s-memory.adb")), c.s_memory);
        EXPECT_EQ(figures_of(named(p.current_files, "memtrack.adb")), c.memtrack);
        EXPECT_EQ(figures_of(named(p.current_files, "other.adb")), c.other);
    });
}

// Two bodies of one module report one message M (a dead store whose text
// names its own line), a.adb from run 1 and b.adb from run 2; in run 3 a.adb
// no longer reports it.  Whether M is new, its figures, its inspections and
// its text are each file's own: b.adb gains M in run 2 (new there, counted
// as added, base unchanged, raised by a rule for new messages), while a.adb
// had it all along.
TEST_F(Lineage, AMessageAnotherFileHadIsNewForTheFileThatGainsIt) {
    // Ages for the rules are taken against each build's comparison
    // inspection, as the programs' start-up has them.
    const test_support::start_up_hooks_kept hooks;
    st::db_message_patterns::set_comparison_inspection_function(
        &db::determine_inspection_id_for_old);
    st::message_leveling_and_suppression::read_message_pattern_configuration_files(dir.write_file(
        "patterns.xml",
        "<Message_Patterns><Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern>"
        "<Computed_Specifier Name_Of_Computed_Attribute=\"MESSAGE_IS_NEW\"/>"
        "</Message_Pattern></Message_Rule></Message_Patterns>"));
    const msg m_in_a{S::DEAD_STORE_WARNING, 5, "Pkg", "Pkg__Run", 7};
    const msg m_in_b{S::DEAD_STORE_WARNING, 9, "Pkg", "Pkg__Run", 7};
    const msg own_a = check(11, 2, "Pkg", "Pkg__Free");
    const msg own_b = check(13, 3, "Pkg", "Pkg__Copy");
    // Per run: the files, each file's figures, and for each file whether M
    // is listed on it, shows as new, and was in the file in run 1.
    struct seen {
        bool listed;
        bool is_new;
        bool in_run_1;
    };
    const struct {
        std::vector<src> files;
        figures a;
        figures b;
        seen m_a;
        seen m_b;
    } runs[] = {
        {{{"a.adb", "", {m_in_a, own_a}}, {"b.adb", "", {own_b}}},
         {2, 0, 2},
         {1, 0, 1},
         {true, false, true},
         {false, false, false}},
        {{{"a.adb", "", {m_in_a, own_a}}, {"b.adb", "", {m_in_b, own_b}}},
         {2, 0, 2},
         {1, 0, 2},
         {true, false, true},
         {true, true, false}},
        {{{"a.adb", "", {own_a}}, {"b.adb", "", {m_in_b, own_b}}},
         {2, 1, 1},
         {1, 0, 2},
         {false, false, false},
         {true, true, false}},
    };
    // M as a file's tables list it, or null.
    auto m_of = [](const mt::file_tables& t) -> const db::message_record* {
        for (const mt::line_with_messages_rec* l : mt::line_with_messages_seqs::view(t.line_seq))
            for (const db::message_record* m : db::message_seqs::view(l->messages))
                if (m->message_key.message_kind == S::DEAD_STORE_WARNING) return m;
        return nullptr;
    };
    // Every run is compared with the first.
    each_run_against_the_first(runs, [&](const auto& c, const test_support::partition_tables& p) {
        for (const auto& [name, expected, expected_m, own_line] :
             {std::tuple{"a.adb", c.a, c.m_a, 5}, std::tuple{"b.adb", c.b, c.m_b, 9}}) {
            SCOPED_TRACE(name);
            const mt::file_info_ptr f = named(p.current_files, name);
            EXPECT_EQ(figures_of(f), expected);
            const mt::file_tables& t = p.tables.at(f);
            const db::message_record* m = m_of(t);
            ASSERT_EQ(m != nullptr, expected_m.listed);
            if (m == nullptr) continue;
            EXPECT_EQ(mt::display_msg_as_new(t.message_age_mapping, *m, true), expected_m.is_new);
            EXPECT_EQ(
                st::db_message_leveling_and_suppression::calculate_message_probability_level(*m),
                expected_m.is_new ? L::HIGH : L::LOW);
            EXPECT_EQ(db::is_in_range(1, m->inspection_range), expected_m.in_run_1);
            EXPECT_EQ(db::text(m->message),
                      "Unused assignment into local_7@" + std::to_string(own_line));
        }
    });
}

// One history of a file that moves and the figures of its rename's build
// against the first run: the moved file's, and each directory's by name.
struct rename_case {
    std::string name;
    std::vector<src> first;
    std::vector<src> second;
    std::string rename;
    figures rename_figures;
    std::vector<std::pair<std::string, figures>> directories;
};

void PrintTo(const rename_case& c, std::ostream* os) { *os << c.name; }

class RenameLineage : public Lineage, public ::testing::WithParamInterface<rename_case> {};

const msg moving_a = check(3, 1, "A", "A__Run");
const msg moving_b = check(5, 2, "A", "A__Run");

// A current file that takes a gone file's page path (its rename) carries
// the gone file's figures, in its own directory too: the gone file, which
// is now shown as renamed, counts for no directory.  A message of the gone
// file that the rename does not report is dropped for the rename, though
// another file (one class in two roots) reports it.  The rename's
// procedures add up to its figures.
TEST_P(RenameLineage, ARenameCarriesTheFiguresOfTheFileItTakesOver) {
    const rename_case& c = GetParam();
    run(1, c.first);
    run(2, c.second);
    const test_support::partition_tables p = build(2, 1);
    const mt::file_info_ptr rename = named(p.current_files, c.rename);
    ASSERT_EQ(p.dropped_files.size(), 1u);
    EXPECT_EQ(p.dropped_files[0]->presence, mt::dropped_enum::HAS_BEEN_RENAMED);
    EXPECT_EQ(figures_of(rename), c.rename_figures);
    mt::error_counts_array of_procs;
    for (const mt::module_rec* m : mt::module_seqs::view(p.tables.at(rename).module_list))
        for (const mt::proc_rec* pr : mt::proc_seqs::view(m->list_of_procs))
            add_counts(of_procs, pr->error_counts);
    EXPECT_EQ(::figures_of(of_procs), c.rename_figures);
    std::vector<std::pair<std::string, figures>> directories;
    for (const mt::dir_rec* d : mt::dir_seqs::view(p.lists.all_dirs)) {
        SCOPED_TRACE(db::text(d->dir_name));
        directories.emplace_back(db::text(d->dir_name), ::figures_of(d->error_counts));
        mt::error_counts_array of_files;
        for (const mt::file_info* f : mt::file_info_seqs::view(d->file_list))
            if (!mt::has_been_renamed(f->presence)) add_counts(of_files, f->error_counts);
        EXPECT_EQ(::figures_of(of_files), directories.back().second);
    }
    EXPECT_EQ(directories, c.directories);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, RenameLineage,
    ::testing::Values(
        rename_case{"MovedToAnotherRoot",
                    {{"m1/A.adb", "p", {moving_a, moving_b}}},
                    {{"m2/A.adb", "p", {moving_a}}},
                    "m2/A.adb",
                    {2, 1, 1},
                    {{"src/m1/", {0, 0, 0}}, {"src/m2/", {2, 1, 1}}}},
        rename_case{"MovedWhileAnotherRootKeepsAMessage",
                    {{"m1/A.adb", "", {moving_a, moving_b}}, {"m2/x/A.adb", "", {moving_a}}},
                    {{"m3/A.adb", "", {moving_b}}, {"m2/x/A.adb", "", {moving_a}}},
                    "m3/A.adb",
                    {2, 1, 1},
                    {{"src/m1/", {0, 0, 0}}, {"src/m2/x/", {1, 0, 1}}, {"src/m3/", {2, 1, 1}}}},
        rename_case{"MovedKeepingEveryMessage",
                    {{"m1/A.adb", "", {moving_a, moving_b}}, {"m2/x/A.adb", "", {moving_a}}},
                    {{"m3/A.adb", "", {moving_a, moving_b}}, {"m2/x/A.adb", "", {moving_a}}},
                    "m3/A.adb",
                    {2, 0, 2},
                    {{"src/m1/", {0, 0, 0}}, {"src/m2/x/", {1, 0, 1}}, {"src/m3/", {2, 0, 2}}}}),
    [](const ::testing::TestParamInfo<rename_case>& info) { return info.param.name; });

}  // namespace
