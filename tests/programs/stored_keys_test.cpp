// Message keys that the input gives with an '@' in them, stored and read
// back run after run: the bundled example's three inspections, with one
// message of each run given such a key.  The history keeps one message per
// key, as it does for the unchanged example: every run ends 0, and each
// message file of the set holds as many messages as it does without the
// change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bundled_example.hpp"
#include "support/program_process.hpp"
#include "support/regex.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

const char* const message_files[] = {"Error_Messages.xml", "Annotation_Messages.xml",
                                     "Subprogram_Annotation_Messages.xml"};

// One change of every message file of the example: each match of the
// pattern replaced (ECMAScript format).
struct edit {
    std::string pattern;
    std::string by;
};

// The counts of stored messages by message file after the example's three
// runs, each with the edits made to its message file; empty when a run
// does not end 0.
std::map<std::string, int> stored_messages(const fs::path& top, const std::vector<edit>& edits) {
    const fs::path database = top / "db";
    fs::create_directories(top);
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database, {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    for (const fs::path& run : runs) {
        const fs::path file = run / "msgs.xml";
        std::string text = scratch_directory::read_file(file.string());
        for (const edit& e : edits) {
            const std::string changed = std::regex_replace(text, std::regex(e.pattern), e.by);
            EXPECT_NE(changed, text) << run << ": " << e.pattern;
            text = changed;
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    for (const fs::path& run : runs) {
        const test_support::process_result p =
            test_support::run_program(trindle_program, {run.string()}, top.string());
        EXPECT_EQ(p.status, 0) << run << "\n" << p.err;
        if (p.status != 0) return {};
    }
    std::map<std::string, int> counts;
    for (const char* name : message_files) {
        const std::string text = scratch_directory::read_file((database / "DB" / name).string());
        for (std::size_t at = text.find("<Message "); at != std::string::npos;
             at = text.find("<Message ", at + 1))
            ++counts[name];
    }
    return counts;
}

TEST(StoredKeys, KeysWithAnAtAreReadBackAsTheyWereStored) {
    scratch_directory dir{"stored_keys"};
    const std::map<std::string, int> unchanged = stored_messages(dir.path() / "unchanged", {});
    ASSERT_FALSE(unchanged.empty());
    // The precondition of Widget0's method0, and a precondition check of it.
    const std::string precondition =
        "(<One_Message Subkind=\"PRECONDITION_ANNOTATION\" [^\\n]*?)Text=\"index_7 in 0\\.\\.99\""
        "( Module_Name=\"com/acme/Widget0\"[^\\n]*?)Message_Key=\"index_7 in 0\\.\\.99\"([^\\n]*)";
    struct row {
        const char* what;
        std::vector<edit> edits;
        int more_annotations = 0;  // than the unchanged example stores
    };
    const std::vector<row> rows = {
        {"an annotation whose key is its text with an '@'",
         {{precondition, "$1Text=\"mail a@b.c ok\"$2Message_Key=\"mail a@b.c ok\"$3"}}},
        {"two preconditions of one procedure whose keys differ after an '@'",
         {{precondition,
           "$1Text=\"n@3 &gt;= 0\"$2Message_Key=\"n@3 &gt;= 0\"$3\n"
           "$1Text=\"n@5 &gt;= 0\"$2Message_Key=\"n@5 &gt;= 0\"$3"}},
         1},
        {"a check whose values hold an '@'",
         {{"Bad=\"\\{-4\\.\\.-1\\}\"([^\\n]*?could be in "
           ")\\{-4\\.\\.-1\\}(-lib/Helper\\.check_12\")",
           "Bad=\"{a@1}\"$1{a@1}$2"}}},
        // Not as the analyzer keys a check: stored without the line number,
        // as a key of an older writer is read.
        {"a check whose key holds a line number in its assertion",
         {{"Message_Key=\"count &lt;= limit_12 could",
           "Message_Key=\"count@27 &lt;= limit_12 could"}}},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::map<std::string, int> counts =
            stored_messages(dir.path() / ("row" + std::to_string(n++)), r.edits);
        std::map<std::string, int> expected = unchanged;
        expected["Annotation_Messages.xml"] += r.more_annotations;
        EXPECT_EQ(counts, expected);
    }
}

}  // namespace
