#include "st/output_paths.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace op = st::output_paths;
using namespace std::string_literals;

class OutputPaths : public ::testing::Test {
protected:
    void SetUp() override { st::inspection_configuration::reset(); }
    void TearDown() override { st::inspection_configuration::reset(); }
};

// The paths of names the analyzer writes are the ones every writer built
// before: the message directory, "/list" or "/html", the package and the
// nick name.
TEST_F(OutputPaths, ThePathsOfGoodNames) {
    op::set_message_directory("/m/msgs");
    const op::run_paths& p = op::current();
    EXPECT_EQ(p.message_directory(), "/m/msgs");
    EXPECT_EQ(p.log_file(), "/m/msgs/Inspection.log");
    EXPECT_EQ(p.list_directory(), "/m/msgs/list");
    EXPECT_EQ(p.html_directory(), "/m/msgs/html");
    struct row {
        std::string package, nick, file_name;
        std::string listing, pages, relative_page;
    };
    const row rows[] = {
        {"com.acme", "Widget0.java", "/src/com/acme/Widget0.java",
         "/m/msgs/list/com.acme/Widget0.java.txt", "/m/msgs/html/com.acme",
         "com.acme/Widget0.java"},
        {"Router3", "router3.adb", "/src/router3.adb", "/m/msgs/list/Router3/router3.adb.txt",
         "/m/msgs/html/Router3", "Router3/router3.adb"},
        {"examples/src/moved", "Moved.java", "lib/classes.jar/examples/src/moved/Moved.java",
         "/m/msgs/list/examples/src/moved/Moved.java.txt", "/m/msgs/html/examples/src/moved",
         "examples/src/moved/Moved.java"},
        {"", "foo.adb", "foo.adb", "/m/msgs/list/foo.adb.txt", "/m/msgs/html", "foo.adb"},
        {"a..b/.x/y.", "..a", "/s/...", "/m/msgs/list/a..b/.x/y./..a.txt",
         "/m/msgs/html/a..b/.x/y.", "a..b/.x/y./..."},
        // Only '/' separates: a backslash or a device's ':' is a character
        // of a folder's or a file's name, which stays in its folder.
        {"Router3", "router3.adb", "C:\\src\\router3.adb", "/m/msgs/list/Router3/router3.adb.txt",
         "/m/msgs/html/Router3", "Router3/C:\\src\\router3.adb"},
        {"a\\..\\..\\x", "A.java", "/s/a\\.", "/m/msgs/list/a\\..\\..\\x/A.java.txt",
         "/m/msgs/html/a\\..\\..\\x", "a\\..\\..\\x/a\\."},
        {"\\tmp\\x", "c:d.java", "c:d.java", "/m/msgs/list/\\tmp\\x/c:d.java.txt",
         "/m/msgs/html/\\tmp\\x", "\\tmp\\x/c:d.java"},
        {"C:/x", "A.java", "C:", "/m/msgs/list/C:/x/A.java.txt", "/m/msgs/html/C:/x", "C:/x/C:"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(p.listing_path(r.package, r.nick), r.listing) << r.package;
        EXPECT_EQ(p.page_directory(r.package), r.pages) << r.package;
        EXPECT_EQ(op::relative_page_path(r.package, r.file_name), r.relative_page) << r.package;
    }
    // A backslash is a character of a file name on this system: a nick name
    // holding one names one file in the package's folder.
    op::check_nick_name("back\\slash.java");
    // The longest parts names may have: what a name of the file system
    // holds (the page paths leave room for what the pages add).
    EXPECT_EQ(op::longest_package_part, 255u);
    EXPECT_EQ(op::longest_file_name, 255u);
    op::check_package_name("com/" + std::string(op::longest_package_part, 'x'));
    op::check_nick_name(std::string(op::longest_file_name, 'x'));
    op::check_file_name("/src/" + std::string(op::longest_file_name, 'x'));
    EXPECT_EQ(p.listing_path("com.acme", "back\\slash.java"),
              "/m/msgs/list/com.acme/back\\slash.java.txt");
}

// A name that would lead out of the list or html folder, or that is no
// name, is refused with its attribute and value, wherever a path is built
// from it.
TEST_F(OutputPaths, NamesThatCouldLeadOutOfTheirFolderAreRefused) {
    op::set_message_directory("/m/msgs");
    struct row {
        const char* attribute;
        std::string value;
        std::string shown;
    };
    const row rows[] = {
        {"Package_Name", "..", ".."},
        {"Package_Name", ".", "."},
        {"Package_Name", "../../x", "../../x"},
        {"Package_Name", "com/../../../x", "com/../../../x"},
        {"Package_Name", "com/acme/..", "com/acme/.."},
        {"Package_Name", "/tmp/x", "/tmp/x"},
        {"Package_Name", "a//b", "a//b"},
        {"Package_Name", "com/", "com/"},
        {"Package_Name", "a\\b/../x", "a\\b/../x"},
        {"Package_Name", "a\0/x"s, "a\\0/x"},
        {"Nick_Name", "../../../x/victim", "../../../x/victim"},
        {"Nick_Name", "sub/A.java", "sub/A.java"},
        {"Nick_Name", "/etc/passwd", "/etc/passwd"},
        {"Nick_Name", "", ""},
        {"Nick_Name", ".", "."},
        {"Nick_Name", "..", ".."},
        {"Nick_Name", "A\0.java"s, "A\\0.java"},
        {"File_Name", "/src/", "/src/"},
        {"File_Name", "/src/..", "/src/.."},
        {"File_Name", "C:\\src/..", "C:\\src/.."},
        {"File_Name", "/src/A\0.java"s, "/src/A\\0.java"},
        // A part longer than a name of the file system can be.
        {"Package_Name", "com/" + std::string(256, 'p'), "com/" + std::string(256, 'p')},
        {"Nick_Name", std::string(256, 'n'), std::string(256, 'n')},
        {"File_Name", "/src/" + std::string(256, 'f'), "/src/" + std::string(256, 'f')},
    };
    const op::run_paths& p = op::current();
    for (const row& r : rows) {
        const std::string attribute = r.attribute;
        std::vector<std::function<void()>> uses;
        if (attribute == "Package_Name") {
            uses = {[&] { op::check_package_name(r.value); },
                    [&] { (void)p.listing_directory(r.value); },
                    [&] { (void)p.page_directory(r.value); },
                    [&] { (void)p.listing_path(r.value, "A.java"); },
                    [&] { (void)op::relative_page_path(r.value, "/src/A.java"); }};
        } else if (attribute == "Nick_Name") {
            uses = {[&] { op::check_nick_name(r.value); },
                    [&] { (void)p.listing_path("com.acme", r.value); }};
        } else {
            uses = {[&] { op::check_file_name(r.value); },
                    [&] { (void)op::relative_page_path("com.acme", r.value); }};
        }
        for (std::size_t u = 0; u < uses.size(); ++u) {
            try {
                uses[u]();
                ADD_FAILURE() << attribute << "=" << r.shown << " (use " << u << "): accepted";
            } catch (const utils::constraint_error& e) {
                EXPECT_EQ(e.message().rfind(" " + attribute + "=\"" + r.shown + "\": ", 0), 0u)
                    << attribute << " (use " << u << "): " << e.message();
            }
        }
    }
}

// A precondition check's callee is named by any text: no page is named
// after it.  Only a NUL, which no text of a message file holds, is refused.
TEST_F(OutputPaths, ACalleeFileNameIsAnyText) {
    for (const std::string& name :
         {""s, "/"s, "lib/"s, "lib/.."s, "."s, ".."s, "lib/" + std::string(300, 'W') + ".java",
          "C:\\x"s, "caf\xc3\xa9.java"s}) {
        EXPECT_EQ(op::callee_file_name_fault(name), nullptr) << name;
        op::check_callee_file_name(name);
    }
    try {
        op::check_callee_file_name("lib/A\0.java"s);
        ADD_FAILURE() << "a NUL accepted";
    } catch (const utils::constraint_error& e) {
        EXPECT_EQ(e.message(), " Callee_File_Name=\"lib/A\\0.java\": holds a NUL character");
    }
}

TEST_F(OutputPaths, NoPathsBeforeTheyAreSetOrAfterAReset) {
    EXPECT_FALSE(op::is_set());
    EXPECT_THROW((void)op::current(), utils::program_error);
    op::set_message_directory("/m");
    EXPECT_TRUE(op::is_set());
    st::inspection_configuration::reset();
    EXPECT_FALSE(op::is_set());
}

}  // namespace
