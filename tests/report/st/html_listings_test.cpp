#include "st/html_listings.hpp"

#include <gtest/gtest.h>

#include "db/xml/database.hpp"
#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "support/report_state.hpp"

namespace {

using namespace st::html_listings;
namespace config = st::inspection_configuration;
namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using level = be::be_messages::message_severity_level;
using utils::spellings::intern;
using utils::spellings::no_spelling;

class HtmlListings : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        dbx::the_tables().current_id_record = {1, 1, false};
        config::inspection().library_file_name = intern("/nowhere/lib.lib");
    }
};

TEST_F(HtmlListings, PagePathsWithAndWithoutPackage) {
    const db::source_file_id_type id = dbx::get_source_file_id(intern("/nowhere/src/foo.adb"));
    db::source_history_record version;
    version.source_id = id;
    struct {
        db::spelling package;
        const char* path;
        const char* dir;
    } cases[] = {
        {intern("pkg/sub"), "pkg/sub/foo.adb", "pkg/sub"},
        {no_spelling, "foo.adb", "."},
        {intern(""), "foo.adb", "."},
    };
    for (const auto& c : cases) {
        version.package_name = c.package;
        EXPECT_EQ(nick_name_from_html_root(version), c.path);
        EXPECT_EQ(dir_from_html_root(version), c.dir);
    }
}

TEST_F(HtmlListings, FolderNamesAndPrefixes) {
    st::output_paths::set_message_directory("/out");
    EXPECT_EQ(dir_name(dir_kind::HTML, no_spelling), "/out/html");
    EXPECT_EQ(dir_name(dir_kind::LIST, intern("")), "/out/list");
    EXPECT_EQ(dir_name(dir_kind::HTML, intern("a/b")), "/out/html/a/b");
    EXPECT_EQ(file_prefix(0), "");
    EXPECT_EQ(file_prefix(3), "../../../");
    EXPECT_FALSE(is_display_with_database());
    config::inspection().database_path = intern("/db");
    EXPECT_TRUE(is_display_with_database());
}

TEST_F(HtmlListings, PrintableMessagesByKindAndLevel) {
    struct {
        be_message_subkind kind;
        bool printable[6];  // NOT_AN_ERROR .. SUPPRESSED
    } cases[] = {
        {be_message_subkind::MODULE_ANNOTATION, {false, false, false, false, false, false}},
        {be_message_subkind::END_MODULE_ANNOTATION, {false, false, false, false, false, false}},
        {be_message_subkind::END_PROCEDURE_ANNOTATION, {false, false, false, false, false, false}},
        {be_message_subkind::PROCEDURE_DOES_NOT_RETURN_ERROR,
         {false, false, false, false, false, false}},
        {be_message_subkind::CHECK_FAILS_ON_EVERY_CALL_ERROR,
         {false, false, false, false, false, false}},
        {be_message_subkind::PROCEDURE_ANNOTATION, {true, true, true, true, true, false}},
        {be_message_subkind::INPUT_ANNOTATION, {true, true, true, true, true, false}},
        {be_message_subkind::PRECONDITION_ANNOTATION, {true, true, true, true, true, false}},
        {be_message_subkind::POSTCONDITION_ANNOTATION, {true, true, true, true, true, false}},
        {be_message_subkind::NON_ANALYZED_CALL_WARNING, {true, true, true, true, true, false}},
        {be_message_subkind::UNKNOWN_CALL_WARNING, {true, true, true, true, true, false}},
        {be_message_subkind::LOCALLY_UNUSED_STORE_ANNOTATION,
         {true, true, true, true, true, false}},
        {be_message_subkind::PRECONDITION_CHECK, {false, true, true, true, true, false}},
        {be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING,
         {false, true, true, true, true, false}},
        {be_message_subkind::DEAD_EDGE_WARNING, {false, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        db::message_record m;
        m.message_key.message_kind = c.kind;
        for (int l = 0; l < 6; ++l)
            EXPECT_EQ(message_is_printable(m, static_cast<level>(l)), c.printable[l])
                << be::be_messages::image(c.kind) << " at level " << l;
    }
}

}  // namespace
