/*
 * Checks how output folder names are put together and which messages may be printed, given their
 * kind and severity level. The folder names build on the message directory, so that is set first;
 * the printing rule is checked as a table of kinds against levels.
 */
#include "st/html_listings.hpp"

#include <gtest/gtest.h>

#include "st/output_paths.hpp"
#include "support/report_state.hpp"

namespace {

using namespace st::html_listings;
using be::be_messages::be_message_subkind;
using level = be::be_messages::message_severity_level;
using utils::spellings::intern;
using utils::spellings::no_spelling;

class HtmlListings : public test_support::report_state_test {};

TEST_F(HtmlListings, FolderNames) {
    st::output_paths::set_message_directory("/out");
    EXPECT_EQ(dir_name(dir_kind::HTML, no_spelling), "/out/html");
    EXPECT_EQ(dir_name(dir_kind::LIST, intern("")), "/out/list");
    // A package path keeps its own slashes, so a/b becomes two nested folders under the kind's
    // folder.
    EXPECT_EQ(dir_name(dir_kind::HTML, intern("a/b")), "/out/html/a/b");
}

// The rows form three groups: kinds that are printed at no level, kinds held back only when
// SUPPRESSED, and kinds held back at NOT_AN_ERROR as well.
TEST_F(HtmlListings, PrintableMessagesByKindAndLevel) {
    struct {
        be_message_subkind kind;
        // Indexed by the level's numeric value, so a change in the order of the enumeration shifts
        // what each column means.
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
        // The bound must equal the length of printable. For PRECONDITION_CHECK, level 0 expects
        // false, levels 1 to 4 true and level 5 false.
        for (int l = 0; l < 6; ++l)
            EXPECT_EQ(message_is_printable(m, static_cast<level>(l)), c.printable[l])
                << be::be_messages::image(c.kind) << " at level " << l;
    }
}

}  // namespace
