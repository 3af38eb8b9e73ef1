// For tests of what is built from a history database of several runs: each
// run made from a message file of the files it is given and merged into the
// history, and a partition's tables built from it as the listing driver
// builds them (the base inspection's dropped files first, then the current
// files).
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/add_messages.hpp"
#include "st/languages.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "support/history_database.hpp"
#include "support/message_directory.hpp"
#include "support/report_state.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace test_support {

// One message of a source file in one run.
struct run_message {
    be::be_messages::be_message_subkind kind;
    int line;
    std::string module;
    std::string proc;
    int variant;  // tells messages of one kind apart
};
// One source file in one run: its name under src/, package and messages.
struct run_file {
    std::string name;
    std::string package;
    std::vector<run_message> messages;
};

// Adds the group of the Ada source at `path`, stored as the file f, with
// its messages to the message file; their primary keys count on from
// `primary`.
inline void add_run_file(message_file_text& text, const std::string& path, const run_file& f,
                         int& primary) {
    text.begin_group({{"File_Name", path},
                      {"Nick_Name", path.substr(path.find_last_of('/') + 1)},
                      {"Package_Name", f.package},
                      {"Language_Name", "ADA_LANGUAGE"}});
    for (const run_message& m : f.messages) {
        message_spec spec;
        spec.subkind = m.kind;
        spec.line = m.line;
        spec.module = m.module;
        spec.procedure = m.proc;
        spec.variant = m.variant;
        spec.primary_key = primary++;
        text.message(message_attributes(spec));
    }
    text.end_group();
}

// Merges the files and messages read from a message file into the history,
// in the order of the files' names, so the stored ids do not hang on the
// scratch directory's name; then frees them.
inline void merge_in_name_order(be::be_messages::message_input_output::inspection_info_record& r) {
    namespace mio = be::be_messages::message_input_output;
    std::vector<mio::messages_per_file*> entries;
    mio::file_name_to_messages_mappings::iterate(
        *r.all_messages, [&](const db::spelling&, auto* f) { entries.push_back(f); });
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
        return db::text(a->long_file_name) < db::text(b->long_file_name);
    });
    for (auto* f : entries)
        db::xml::database::add_file(f->long_file_name, f->package_name, f->language_name,
                                    db::spelling());
    for (auto* f : entries) db::add_messages(f->messages);
    mio::free_all_messages(r.all_messages);
}

// What a partition's driver keeps for its pages.
struct partition_tables {
    st::message_tables::dropped_file_mapping* dropped = nullptr;
    std::vector<st::message_tables::file_info_ptr> dropped_files;
    std::vector<st::message_tables::file_info_ptr> current_files;
    std::map<st::message_tables::file_info_ptr, st::message_tables::file_tables> tables;
    st::message_tables::overview_lists lists;
};

class partition_history_test : public report_history_test {
protected:
    void SetUp() override {
        report_history_test::SetUp();
        config().database_path = utils::spellings::intern(dir.file("db"));
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        st::message_tables::initialize();
    }

    // Run `id` with these files: each message file read and merged into
    // the history.
    void run(db::inspection_id_type id, const std::vector<run_file>& files) {
        namespace mio = be::be_messages::message_input_output;
        start_inspection(1, id);
        db::reinit_partition_files();
        message_file_text text;
        text.inspection_record(inspection_record_attributes(0, 0));
        int primary = 1;
        for (const run_file& f : files)
            add_run_file(text, dir.write_file("src/" + f.name, std::string(80, '\n')), f, primary);
        const std::string file = dir.file("msgs" + std::to_string(id) + ".xml");
        text.write(file);
        const auto library = config().library_file_name;
        const auto database = config().database_path;
        mio::inspection_info_record r = mio::read_all_messages(file, &working);
        config().library_file_name = library;
        config().database_path = database;
        merge_in_name_order(r);
    }

    // The partition's tables as the listing driver builds them: with a
    // history database the base inspection's dropped files first, then the
    // current files.
    partition_tables build(db::inspection_id_type current, db::inspection_id_type base) {
        namespace mt = st::message_tables;
        handle.comparison_inspection() = base;
        context.emplace(handle, current, base,
                        st::output_paths::is_set() ? &st::output_paths::current() : nullptr,
                        settings);
        // As a run does, before any table: the page paths, which tell a gone
        // file that a current file takes over.
        st::page_names::decide_page_paths(*context);
        partition_tables p;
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
                if (dropped && db::is_in_range(current, handle.source_file_inspection_range(rec)))
                    continue;
                mt::dir_ptr dir_info =
                    mt::get_dir_info(handle.source_file_name(rec), all_dirs, dirs);
                mt::file_info_ptr f = mt::create_new_file_info(
                    *context, rec, dir_info, all_files,
                    dropped ? mt::dropped_enum::IS_DROPPED : mt::dropped_enum::IN_CURRENT);
                mt::file_tables t = mt::build_message_representation_for_file(
                    *context, rec, f, dir_info, lists, p.dropped);
                if (dropped) {
                    mt::update_dropped_file_mapping(*context, p.dropped, rec, f, t.module_list,
                                                    t.module_mapping, t.line_seq);
                    p.dropped_files.push_back(f);
                } else {
                    p.current_files.push_back(f);
                }
                p.tables[f] = t;
            }
        };
        if (utils::spellings::is_proper_spelling(config().database_path) &&
            db::is_valid_inspection_id(base))
            build_files(base, true);
        build_files(current, false);
        p.lists = mt::finish_overview_preparation(all_files, all_dirs);
        return p;
    }

    // The file of the list stored under src/ & name.
    static st::message_tables::file_info_ptr named(
        const std::vector<st::message_tables::file_info_ptr>& files, const std::string& name) {
        for (st::message_tables::file_info_ptr f : files)
            if (db::text(f->file_name) == "src/" + name) return f;
        ADD_FAILURE() << "no file " << name;
        return nullptr;
    }

    utils::storage_management::subpools::subpool per_file{
        "Local_Pool_Gen_Html_Listing_From_Database_Per_File"};
    utils::storage_management::varying_pools::within_pool in_per_file{per_file};
    utils::messages::message_pool working{utils::spellings::intern("Working_Pool")};
    // The settings the runs of the builds report with: a history database
    // is kept.
    st::run_settings settings{.has_history_database = true, .window_id = "000"};
    // The run of the last build: its ids and its cache of the comparison
    // inspection's messages.
    std::optional<st::run_context> context;
};

}  // namespace test_support
