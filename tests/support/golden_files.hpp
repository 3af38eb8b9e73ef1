// Golden files under tests/data: a text is compared with the file byte for
// byte; with TRINDLE_UPDATE_GOLDEN set in the environment the file is
// written afresh from the text first.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_directory.hpp"

namespace test_support {

inline void expect_matches_golden(const std::string& relative_name, const std::string& text) {
    const std::filesystem::path golden = std::filesystem::path(TRINDLE_TEST_DATA_DIR) / relative_name;
    if (std::getenv("TRINDLE_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << text;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(text, scratch_directory::read_file(golden.string())) << "golden file " << relative_name;
}

}  // namespace test_support
