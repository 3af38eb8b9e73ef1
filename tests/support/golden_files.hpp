// Golden files under tests/data: a text is compared with the file byte for
// byte; with TRINDLE_UPDATE_GOLDEN set in the environment the file is
// written afresh from the text first.  A produced directory is compared
// file by file with a golden folder, none missing or extra.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_directory.hpp"

namespace test_support {

inline void expect_matches_golden(const std::string& relative_name, const std::string& text) {
    const std::filesystem::path golden =
        std::filesystem::path(TRINDLE_TEST_DATA_DIR) / relative_name;
    if (std::getenv("TRINDLE_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << text;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(text, scratch_directory::read_file(golden.string()))
        << "golden file " << relative_name;
}

// The relative names of the regular files under `root`, sorted.
inline std::vector<std::string> files_under(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            names.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file under `produced` against the golden file of its relative name
// under the folder `relative_folder` of tests/data, which holds no others.
inline void expect_directory_matches_golden(const std::filesystem::path& produced,
                                            const std::string& relative_folder) {
    const std::filesystem::path golden =
        std::filesystem::path(TRINDLE_TEST_DATA_DIR) / relative_folder;
    const std::vector<std::string> names = files_under(produced);
    if (std::getenv("TRINDLE_UPDATE_GOLDEN") != nullptr) std::filesystem::remove_all(golden);
    for (const std::string& n : names)
        expect_matches_golden(relative_folder + "/" + n,
                              scratch_directory::read_file((produced / n).string()));
    EXPECT_EQ(names, files_under(golden)) << golden;
}

}  // namespace test_support
