// The tables of a partition built from a history database of several runs,
// each made from a message file: lineage against the comparison
// inspection, dropped and renamed files, and what is listed but not
// counted.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "db/comparison.hpp"
#include "st/languages.hpp"
#include "st/message_tables.hpp"
#include "support/history_database.hpp"
#include "support/message_directory.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace mio = be::be_messages::message_input_output;
using S = be::be_messages::be_message_subkind;
using L = be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

// One message of a source file in one run.
struct msg {
    S kind;
    int line;
    std::string module;
    std::string proc;
    int variant;  // tells messages of one kind apart
};
// One source file in one run: its name under src/, package and messages.
struct src {
    std::string name;
    std::string package;
    std::vector<msg> messages;
};

// What a partition's driver keeps for its pages.
struct partition {
    mt::dropped_file_mapping* dropped = nullptr;
    std::vector<mt::file_info_ptr> dropped_files;
    std::vector<mt::file_info_ptr> current_files;
    std::map<mt::file_info_ptr, mt::file_tables> tables;
    mt::overview_lists lists;
};

class Lineage : public test_support::history_database_test {
protected:
    void SetUp() override {
        history_database_test::SetUp();
        config().database_path = intern(dir.file("db"));
        st::languages::reset();
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        mt::initialize();
    }
    void TearDown() override {
        st::languages::reset();
        history_database_test::TearDown();
    }

    // Run `id` with these files: each message file read and merged into
    // the history.
    void run(db::inspection_id_type id, const std::vector<src>& files) {
        start_inspection(1, id);
        db::reinit_partition_files();
        test_support::message_file_text text;
        text.inspection_record(test_support::inspection_record_attributes(0, 0));
        int primary = 1;
        for (const src& f : files) {
            const std::string path = dir.write_file("src/" + f.name, std::string(80, '\n'));
            text.begin_group({{"File_Name", path},
                              {"Nick_Name", path.substr(path.find_last_of('/') + 1)},
                              {"Package_Name", f.package},
                              {"Language_Name", "ADA_LANGUAGE"}});
            for (const msg& m : f.messages) {
                test_support::message_spec spec;
                spec.subkind = m.kind;
                spec.line = m.line;
                spec.module = m.module;
                spec.procedure = m.proc;
                spec.variant = m.variant;
                spec.primary_key = primary++;
                text.message(test_support::message_attributes(spec));
            }
            text.end_group();
        }
        const std::string file = dir.file("msgs" + std::to_string(id) + ".xml");
        text.write(file);
        const auto library = config().library_file_name;
        const auto database = config().database_path;
        mio::inspection_info_record r = mio::read_all_messages(file, &working);
        config().library_file_name = library;
        config().database_path = database;
        std::vector<mio::messages_per_file*> entries;
        mio::file_name_to_messages_mappings::iterate(*r.all_messages,
                                                     [&](const db::spelling&, auto* f) { entries.push_back(f); });
        for (auto* f : entries) dbx::add_file(f->long_file_name, f->package_name, f->language_name, db::spelling());
        for (auto* f : entries) db::add_messages(f->messages);
    }

    // The partition's tables as the listing driver builds them: the base
    // inspection's dropped files first, then the current files.
    partition build(db::inspection_id_type current, db::inspection_id_type base) {
        handle.comparison_inspection() = base;
        partition p;
        p.dropped = mt::new_empty_dropped_file_mapping();
        mt::var_file_info_seq all_files;
        mt::var_dir_seq all_dirs;
        mt::dir_to_dir_info_mapping dirs;
        auto build_files = [&](db::inspection_id_type id, bool dropped) {
            db::files_to_messages::mapping errors, subp;
            db::locator_to_messages::mapping by_proc;
            handle.error_messages_for_files(id, errors);
            handle.subp_annotations_for_files(id, subp);
            handle.annotations_for_procedures(id, by_proc);
            const mt::file_messages lists{&errors, &subp, &by_proc};
            for (const db::source_history_record& rec :
                 db::source_history_seqs::view(handle.source_files_in_inspection(id))) {
                if (dropped && db::is_in_range(current, handle.source_file_inspection_range(rec))) continue;
                mt::dir_ptr dir_info = mt::get_dir_info(handle.source_file_name(rec), all_dirs, dirs);
                mt::file_info_ptr f = mt::create_new_file_info(
                    rec, dir_info, all_files, dropped ? mt::dropped_enum::IS_DROPPED : mt::dropped_enum::IN_CURRENT);
                mt::file_tables t = mt::build_message_representation_for_file(
                    rec, current, base, f, dir_info, lists, p.dropped, dropped, old_messages);
                if (dropped) {
                    mt::update_dropped_file_mapping(p.dropped, rec, f, t.module_list, t.module_mapping, t.line_seq);
                    p.dropped_files.push_back(f);
                } else {
                    p.current_files.push_back(f);
                }
                p.tables[f] = t;
            }
        };
        if (db::is_valid_inspection_id(base)) build_files(base, true);
        build_files(current, false);
        p.lists = mt::finish_overview_preparation(all_files, all_dirs);
        return p;
    }

    static mt::file_info_ptr named(const std::vector<mt::file_info_ptr>& files, const std::string& name) {
        for (mt::file_info_ptr f : files)
            if (db::text(f->file_name) == "src/" + name) return f;
        ADD_FAILURE() << "no file " << name;
        return nullptr;
    }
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
        for (const mt::module_rec* m : mt::module_seqs::view(s)) out.push_back(std::string(db::text(m->module_name)));
        return out;
    }
    // The number of messages listed on the lines of the file.
    static int listed(const mt::file_tables& t) {
        int n = 0;
        for (const mt::line_with_messages_rec* l : mt::line_with_messages_seqs::view(t.line_seq))
            n += db::message_seqs::length(l->messages);
        return n;
    }

    utils::storage_management::subpools::subpool per_file{"Local_Pool_Gen_Html_Listing_From_Database_Per_File"};
    utils::storage_management::varying_pools::within_pool in_per_file{per_file};
    utils::messages::message_pool working{intern("Working_Pool")};
    mt::old_inspection_messages old_messages;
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

    const partition p = build(3, 2);
    const mt::file_info_ptr old_file = named(p.dropped_files, "old/w.adb");
    const mt::file_info_ptr new_file = named(p.current_files, "new/w.adb");
    EXPECT_EQ(old_file->is_dropped, mt::dropped_enum::HAS_BEEN_RENAMED);
    EXPECT_EQ(new_file->is_dropped, mt::dropped_enum::IN_CURRENT);
    EXPECT_TRUE(mt::file_is_new(new_file, 2));
    EXPECT_FALSE(mt::file_is_truly_new_not_rename(new_file, 2, p.dropped));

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
    EXPECT_EQ(module_names(p.tables.at(new_file).module_list), (std::vector<std::string>{"Alpha", "Zeta"}));

    // Letter case differs in the page path: a dropped file and a new one.
    const mt::file_info_ptr case_file = named(p.dropped_files, "c/Case.adb");
    EXPECT_EQ(case_file->is_dropped, mt::dropped_enum::IS_DROPPED);
    EXPECT_TRUE(mt::file_is_truly_new_not_rename(named(p.current_files, "c2/case.adb"), 2, p.dropped));

    // Two dropped files of one page path: both entered.
    EXPECT_EQ(mt::dropped_file_mappings::tables::count_matches(*p.dropped, intern("r/t.adb"), false), 2u);
    EXPECT_EQ(p.dropped_files.size(), 4u);
    EXPECT_EQ(mt::file_info_seqs::length(p.lists.all_files), 6);
}

TEST_F(Lineage, InformationalMessagesAreListedButNotCounted) {
    run(1, {{"i.adb", "", {check(2, 1), {S::NON_ANALYZED_CALL_WARNING, 3, "Zeta", "Zeta__Run", 2}}}});
    run(2, {{"i.adb", "", {check(2, 1), {S::NON_ANALYZED_CALL_WARNING, 3, "Zeta", "Zeta__Run", 2}}}});
    const partition p = build(2, 1);
    const mt::file_info_ptr f = named(p.current_files, "i.adb");
    EXPECT_EQ(now(f), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::UNCHANGED), 1);
    EXPECT_EQ(listed(p.tables.at(f)), 2);
    EXPECT_FALSE(mt::file_is_new(f, 1));
}

TEST_F(Lineage, ARegressionAgainstTheInspectionWithoutItIsAdded) {
    const src with{"g.adb", "", {check(2, 1), check(4, 2)}};
    const src without{"g.adb", "", {check(2, 1)}};
    run(1, {without});
    run(2, {without});
    run(3, {with});
    run(4, {without});
    run(5, {with});
    const partition p = build(5, 4);
    const mt::file_info_ptr f = named(p.current_files, "g.adb");
    EXPECT_EQ(lineage_total(f, lineage_enum::ADDED), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::UNCHANGED), 1);
    EXPECT_EQ(lineage_total(f, lineage_enum::DROPPED), 0);
}

TEST_F(Lineage, NoDroppedCountsWithoutADatabaseOrAgainstItself) {
    run(1, {{"d.adb", "", {check(2, 1), check(4, 2)}}});
    run(2, {{"d.adb", "", {check(2, 1)}}});
    {
        const partition p = build(2, 1);
        EXPECT_EQ(lineage_total(named(p.current_files, "d.adb"), lineage_enum::DROPPED), 1);
    }
    {
        const partition p = build(2, 2);
        EXPECT_EQ(lineage_total(named(p.current_files, "d.adb"), lineage_enum::DROPPED), 0);
    }
}

}  // namespace
