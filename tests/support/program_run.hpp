// For tests that run the programs as processes on a message directory
// written for the test: a scratch directory and the description of a small
// inspection in it whose runs write no log and no progress lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"

namespace test_support {

// How big a small inspection is (its source files alternate Java and Ada).
struct inspection_size {
    std::int32_t files;
    std::int32_t lines_per_file;
    std::int32_t messages_per_file;
};

class program_run_test : public ::testing::Test {
protected:
    explicit program_run_test(const std::string& name) : dir(name) {}

    // The inspection written into `directory`, its sources under src/ and
    // its library project.lib in the scratch directory; its record names no
    // output directory, log, progress lines or cutoff, and the database
    // given ("" for none).  With an installation directory the pages take
    // their installation files from it and the annotation report is off.
    inspection_description small_inspection(const std::filesystem::path& directory,
                                            inspection_size size, std::int32_t partitions,
                                            const std::string& database,
                                            const std::string& installation = "") const {
        inspection_description d;
        d.directory = directory;
        d.source_root = dir.path() / "src";
        d.files = size.files;
        d.lines_per_file = size.lines_per_file;
        d.messages_per_file = size.messages_per_file;
        d.partitions = partitions;
        d.record_overrides = {
            {"Output_Directory", ""},
            {"Database_Path", database},
            {"Library_File_Name", dir.file("project.lib")},
            {"Original_Library_File", dir.file("project.lib")},
        };
        if (!installation.empty())
            d.record_overrides.emplace_back("Auditra_Env_Var_Spelling", installation);
        d.record_overrides.emplace_back("Logging_Output", "FALSE");
        d.record_overrides.emplace_back("Minimize_Screen_Output", "TRUE");
        if (!installation.empty()) d.record_overrides.emplace_back("Annotations", "FALSE");
        d.record_overrides.emplace_back("Cutoff_Id", "");
        return d;
    }
    // Sets (or, with an empty value, leaves out) an attribute of the record.
    static void set(inspection_description& d, const std::string& name, const std::string& value) {
        d.record_overrides.emplace_back(name, value);
    }

    scratch_directory dir;
};

}  // namespace test_support
