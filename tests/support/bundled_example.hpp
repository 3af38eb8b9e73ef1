// The bundled example (examples/msgs, msgs2 and msgs3: three inspections of
// one small project) copied for a test, its records pointed at the copy as
// scripts/run-example does: the library at the top of the copy, which the
// sources' names are relative to (run the programs there), the installation
// files of the build tree, and a history database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_directory.hpp"

namespace test_support {

// Copies examples/ into top/examples and sets the records of its message
// directories: the history database given, and each attribute of
// `overrides` to its value.  Returns the message directories in the order
// they are run.
inline std::vector<std::filesystem::path> prepare_bundled_example(
    const std::filesystem::path& top, const std::filesystem::path& database,
    const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(TRINDLE_SOURCE_DIR) / "examples", top / "examples",
             fs::copy_options::recursive);
    std::vector<fs::path> runs;
    for (const char* run : {"msgs", "msgs2", "msgs3"}) {
        runs.push_back(top / "examples" / run);
        const fs::path file = runs.back() / "msgs.xml";
        std::string text = scratch_directory::read_file(file.string());
        auto replace = [&text](const std::string& attribute, const std::string& value) {
            const std::size_t at = text.find(" " + attribute + "=\"");
            if (at == std::string::npos) {
                ADD_FAILURE() << "no attribute " << attribute;
                return;
            }
            const std::size_t end = text.find('"', at + attribute.size() + 3);
            text.replace(at, end + 1 - at, " " + attribute + "=\"" + value + "\"");
        };
        replace("Library_File_Name", (top / "project.lib").string());
        replace("Original_Library_File", (top / "project.lib").string());
        replace("Auditra_Env_Var_Spelling", std::string(TRINDLE_BIN_DIR) + "/data");
        text.insert(text.find("<Inspection_Record") + 18,
                    " Database_Path=\"" + database.string() + "\"");
        for (const auto& [attribute, value] : overrides) replace(attribute, value);
        std::ofstream(file, std::ios::binary) << text;
    }
    return runs;
}

}  // namespace test_support
