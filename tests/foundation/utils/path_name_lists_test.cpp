/*
 * Parses semicolon-separated directory lists and looks names up in them, using real directories
 * and files in a scratch area. A lookup first checks the list, then treats absolute names and
 * names starting with '.' as given, and searches the listed directories for the others. The
 * initial directory is the fallback when the list has no hit. Failures are told apart by exception
 * type and by their complete message.
 */
#include "utils/path_name_lists.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"

namespace fs = std::filesystem;
namespace pl = utils::path_name_lists;
namespace sl = utils::string_lists;

namespace {

class PathNameListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        utils::files::initialize();
        for (const char* d : {"d1", "d2", "d3"}) fs::create_directories(at(d));
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void touch(const std::string& name) const { scratch_.write_file(name, "x"); }

    test_support::scratch_directory scratch_{"path_lists"};
    // Declared after scratch_ because members are initialized in declaration order and this one
    // reads the scratch path.
    const std::string dir_ = scratch_.path().string();
};

TEST_F(PathNameListsTest, ParseAndValidate) {
    EXPECT_EQ(pl::parse_path_names("").length(), 0);
    // An empty name between two semicolons stays in the list as an element, whereas an empty
    // string as a whole gives no elements.
    const sl::string_list three = pl::parse_path_names("a;;b");
    ASSERT_EQ(three.length(), 3);
    EXPECT_EQ(sl::string_at(three, 2), "");
    EXPECT_EQ(sl::string_at(three, 3), "b");

    pl::validate(pl::parse_path_names(at("d1") + ";" + at("d2")));
    try {
        // Two directories are missing, but only the first one in list order is named in the
        // message.
        pl::validate(pl::parse_path_names(at("d1") + ";" + at("nope") + ";" + at("gone")));
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " " + at("nope") + ": no such directory");
    }
}

TEST_F(PathNameListsTest, FindOnPath) {
    touch("d1/x");
    touch("d3/x");
    touch("d2/tool");
    touch("d2/only");
    const sl::string_list list = pl::parse_path_names(at("d1") + ";" + at("d2") + ";" + at("d3"));

    EXPECT_EQ(pl::find_on_path(list, "tool"), at("d2") + "/tool");
    try {
        // The search goes on after the hit in d1, since that is the only way to notice the second
        // one in d3.
        pl::find_on_path(list, "x");
        FAIL() << "duplicate not detected";
    } catch (const utils::failed& e) {
        EXPECT_EQ(e.message(),
                  " Dupicate files found on path: " + at("d1") + "/x and " + at("d3") + "/x");
    }
    try {
        pl::find_on_path(list, "absent");
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " absent: file not found in path \"" + at("d1") + ";" + at("d2") +
                                   ";" + at("d3") + "\"");
    }
    // Absolute names are not searched for, but the list is still checked.
    EXPECT_EQ(pl::find_on_path(list, at("d2/only")), at("d2/only"));
    // An absolute name that does not exist raises the same exception type as a failed search.
    EXPECT_THROW(pl::find_on_path(list, at("d2/absent")), utils::file_not_found);
    try {
        // The file itself exists; the bad list entry alone makes the call fail.
        pl::find_on_path(pl::parse_path_names(at("d1") + ";" + at("nope")), at("d2/only"));
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " " + at("nope") + ": no such directory");
    }
    EXPECT_THROW(pl::find_on_path(list, ""), utils::constraint_error);
}

TEST_F(PathNameListsTest, DotNamesAndTheInitialDirectory) {
    const std::string initial = utils::files::initial_directory();
    // The process id keeps the name apart from those of test processes running at the same time,
    // as this file is created outside the scratch area.
    const std::string name = "path_lists_probe_" + std::to_string(::getpid());
    // The temporary stream is closed at the end of the statement, so the file is there for the
    // lookups below.
    std::ofstream(initial + "/" + name) << "x";
    const sl::string_list empty;

    // Found only in the initial directory: its absolute name.
    EXPECT_EQ(pl::find_on_path(empty, name), initial + "/" + name);
    // A name starting with '.' is taken as written.
    EXPECT_EQ(pl::find_on_path(empty, "./" + name), "./" + name);
    EXPECT_THROW(pl::find_on_path(empty, "./not-" + name), utils::file_not_found);
    // A hit in the list means the initial directory is not looked at.
    touch("d1/" + name);
    // The name now exists in both places, yet this is no duplicate: only hits within the list
    // count as such.
    EXPECT_EQ(pl::find_on_path(pl::parse_path_names(at("d1")), name), at("d1") + "/" + name);
    // With the probe gone and the list empty there is nowhere left to find the name, and the
    // quoted path in the message is empty.
    fs::remove(initial + "/" + name);
    try {
        pl::find_on_path(empty, name);
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " " + name + ": file not found in path \"\"");
    }
}

}  // namespace
