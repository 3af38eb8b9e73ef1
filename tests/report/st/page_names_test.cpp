#include "st/page_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/report_state.hpp"

namespace {

namespace pn = st::page_names;
namespace pp = st::page_paths;
namespace dbx = db::xml::database;
using utils::spellings::intern;
using utils::spellings::no_spelling;

class PageNames : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        dbx::the_tables().current_id_record = {1, 1, false};
        st::inspection_configuration::inspection().library_file_name = intern("/nowhere/lib.lib");
        st::output_paths::set_message_directory("/out");
        run.emplace(handle, 1, db::no_inspection_id, &st::output_paths::current(),
                    st::run_settings{});
    }

    db::source_history_record version(const char* file, db::spelling package) const {
        db::source_history_record v;
        v.source_id = dbx::get_source_file_id(intern(file));
        v.package_name = package;
        return v;
    }

    db::xml::xml_db_handle handle;
    std::optional<st::run_context> run;
};

// Without a decided path a file's pages lie at its plain path: package and
// nick name, or the nick name alone.
TEST_F(PageNames, PlainPathsWithAndWithoutPackage) {
    const struct {
        db::spelling package;
        const char* path;
        const char* dir;
        const char* folder;
    } cases[] = {
        {intern("pkg/sub"), "pkg/sub/foo.adb", "pkg/sub", "/out/html/pkg/sub"},
        {no_spelling, "foo.adb", ".", "/out/html"},
        {intern(""), "foo.adb", ".", "/out/html"},
    };
    for (const auto& c : cases) {
        const db::source_history_record v = version("/nowhere/src/foo.adb", c.package);
        EXPECT_EQ(pn::page_path(*run, v), c.path);
        EXPECT_EQ(pn::page_name(*run, v), "foo.adb");
        EXPECT_EQ(pn::dir_from_html_root(*run, v), c.dir);
        EXPECT_EQ(pn::page_folder(*run, v), c.folder);
    }
}

// The paths decided for the run win over the plain path, and the names the
// run shows carry the parts that tell two files or folders apart.
TEST_F(PageNames, DecidedPathsAndReaderNames) {
    run->set_page_paths(pp::decided_paths({{"src/m2/p/A.java", "p/A.java~0123abcd"}},
                                          {.by_nick = {{"src/m2/p/A.java", "m2"}},
                                           .by_path = {{"src/m2/p/A.java", "m2"}},
                                           .by_folder = {{"src/m2/p/", "m2"}}}));
    const db::source_history_record moved = version("/nowhere/src/m2/p/A.java", intern("p"));
    EXPECT_EQ(pn::page_path(*run, moved), "p/A.java~0123abcd");
    EXPECT_EQ(pn::page_name(*run, moved), "A.java~0123abcd");
    EXPECT_EQ(pn::dir_from_html_root(*run, moved), "p");
    EXPECT_EQ(pn::reader_name(*run, "src/m2/p/A.java"), "A.java (m2)");
    EXPECT_EQ(pn::reader_page_path(*run, moved), "p/A.java~0123abcd (m2)");
    EXPECT_EQ(pn::reader_dir_name(*run, "src/m2/p/"), "src/m2/p (m2)");

    const db::source_history_record plain = version("/nowhere/src/m1/p/A.java", intern("p"));
    EXPECT_EQ(pn::page_path(*run, plain), "p/A.java");
    EXPECT_EQ(pn::reader_name(*run, "src/m1/p/A.java"), "A.java");
    EXPECT_EQ(pn::reader_page_path(*run, plain), "p/A.java");
    EXPECT_EQ(pn::reader_dir_name(*run, "src/m1/p/"), "src/m1/p");
}

TEST(FilePrefix, OneUpLevelPerFolder) {
    EXPECT_EQ(pn::file_prefix(0), "");
    EXPECT_EQ(pn::file_prefix(3), "../../../");
}

TEST(ShortDirName, DisplayFormOfDirectoryNames) {
    const struct {
        const char* dir;
        const char* shown;
    } cases[] = {
        {"", "."},
        {"/", "."},
        {"src/pkg/", "src/pkg"},
        {"src/pkg/.", "src/pkg"},
        {"src/pkg/./", "src/pkg"},
        {"a/b/c/d/", ".../b/c/d"},
        {"/work/src/pkg/", ".../work/src/pkg"},
        {"./src/pkg/", "src/pkg"},
        {"x/./y/z/", "y/z"},
        {"a/b/./", "a/b"},
        {"a/../b", "a/../b"},
        {"a//", "a/"},
        {"b/c/d", "b/c/d"},
        {"ab./c/", "ab./c"},               // "." that is not a whole component hides nothing
        {"a\\b\\c\\d\\", "a\\b\\c\\d\\"},  // only "/" separates
    };
    for (const auto& c : cases)
        EXPECT_EQ(pn::short_dir_name(c.dir), c.shown) << '"' << c.dir << '"';
}

}  // namespace
