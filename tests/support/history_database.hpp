// For tests of the history database: a fixture with a library at the top of
// a scratch directory, fresh configuration and tables and an XML handle in
// use.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db_handle.hpp"
#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "st/inspection_configuration.hpp"
#include "support/marked_database_files.hpp"
#include "support/scratch_directory.hpp"
#include "utils/files/operations.hpp"
#include "utils/program_exit.hpp"

namespace test_support {

class history_database_test : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        db::xml::database::life_cycle::files() = db::xml::database::life_cycle::xml_file_access();
        db::xml::database::life_cycle::before_write_step() = nullptr;
        config().library_file_name = utils::spellings::intern(dir.file("lib.lib"));
        std::filesystem::create_directories(dir.path() / "src");
        db::inspection_database_handle = &handle;
    }
    void TearDown() override {
        reset_all();
        db::xml::database::life_cycle::files() = db::xml::database::life_cycle::xml_file_access();
        db::xml::database::life_cycle::before_write_step() = nullptr;
        db::inspection_database_handle = nullptr;
    }
    static void reset_all() {
        st::inspection_configuration::reset();
        db::xml::database::reset();
        db::reset_partition_files();
        utils::program_exit::reset_status();
    }
    static st::inspection_configuration::config_record& config() {
        return st::inspection_configuration::inspection();
    }
    static db::xml::database::tables& tables() { return db::xml::database::the_tables(); }

    // Tables that hold inspections first .. current, the current one new.
    static void start_inspection(db::inspection_id_type first, db::inspection_id_type current) {
        tables().current_id_record = {first, current, false};
        db::xml::database::allocate_inspections(first, current + 1);
        for (db::inspection_id_type id = first; id <= current; ++id)
            db::xml::database::inspection(id).inspection_id = id;
    }
    // Writes the source file under src/ (dated `age` hours back) and returns
    // its full name.
    db::spelling source(const std::string& name, int age = 0) {
        const std::string path = dir.write_file("src/" + name, "x\n");
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(age));
        return utils::spellings::intern(path);
    }
    // The stored version of the source file as it is dated now.
    static db::source_history_record& version_of(db::spelling file) {
        namespace dbx = db::xml::database;
        const db::source_file_id_type id =
            dbx::get_source_file_id(db::path_relative_to_library(file));
        // The stamp the database took when it added the file: a file written
        // again within the inspection keeps it, whatever its time is now.
        return dbx::source_version(dbx::get_history_file_id(id, dbx::file_timestamp_image(file)));
    }

    scratch_directory dir{"histdb"};
    db::xml::xml_db_handle handle;
};

}  // namespace test_support
