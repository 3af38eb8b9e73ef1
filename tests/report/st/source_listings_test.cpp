#include "st/source_listings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "st/page_paths.hpp"
#include "support/message_directory.hpp"
#include "support/golden_files.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/messages.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace sl = st::source_listings;
namespace mio = be::be_messages::message_input_output;
using be::be_messages::be_message_subkind;
using test_support::attribute_list;
using test_support::message_file_text;
using utils::spellings::intern;

// A message of one of the base kinds, with its text.
attribute_list plain(std::string_view mkind, int line, std::string_view text, int primary = 1) {
    return {{"Mkind", std::string(mkind)},
            {"Line", std::to_string(line)},
            {"Column", "3"},
            {"Primary_Key", std::to_string(primary)},
            {"Secondary_Key", "1"},
            {"Text", std::string(text)}};
}

// An analyzer message of the subkind.
attribute_list analyzer(be_message_subkind kind, int line, int primary = 1) {
    test_support::message_spec spec;
    spec.subkind = kind;
    spec.line = line;
    spec.column = 5;
    spec.module = "Pkg";
    spec.procedure = "Pkg__Proc";
    spec.primary_key = primary;
    return test_support::message_attributes(spec);
}

// A message directory and an output directory in a scratch directory; the
// listings of a message file are compared, file by file, with the golden
// files of a case.
class SourceListings : public test_support::report_state_test {
protected:
    void SetUp() override {
        utils::startup::initialize_pools();
        report_state_test::SetUp();
        set_output_directory();
    }
    // The listings go into out/ of the scratch directory.
    void set_output_directory() { st::output_paths::set_message_directory(out_dir()); }
    std::string out_dir() const { return (dir.path() / "out").string(); }
    // The test's run: the paths of its listings.
    st::page_paths::listing_paths listings;
    std::string source(const std::string& name, const std::string& text) {
        return dir.write_file(name, text);
    }

    // Reads the message file and writes the listings of all its files.
    void list(message_file_text& file) {
        file.inspection_record(test_support::inspection_record_attributes(0, 0));
        const fs::path path = dir.path() / "msgs.xml";
        file.write(path);
        mio::inspection_info_record r = mio::read_all_messages(path.string(), &scratch);
        set_output_directory();
        sl::lister_all_files(*r.all_messages, listings);
        mio::free_all_messages(r.all_messages);
    }

    // The files under out/list are those of the case's golden folder.
    void expect_golden(const std::string& case_name) {
        test_support::expect_directory_matches_golden(fs::path(out_dir()) / "list",
                                                      "st/source_listings/" + case_name);
    }

    test_support::scratch_directory dir{"source_listings"};
    utils::storage_management::subpools::subpool region{"Current_File_Pool"};
    utils::storage_management::varying_pools::within_pool in_region{region};
    utils::messages::message_pool scratch{intern("Scratch")};
};

TEST_F(SourceListings, LineEndsMessagesBeyondTheEndAndTextsOfSeveralLines) {
    // Lines ended by LF, CR, CR LF and LF CR; the first file's last line has
    // no line end, the second file's has one.
    const std::string open_end = source("open.adb", "line1\nline2\rline3\r\nline4\n\rline5");
    const std::string closed_end = source("closed.adb", "a1\r\na2\n\n\ra3\r\r\n");
    message_file_text file;
    file.begin_group({{"File_Name", open_end},
                      {"Nick_Name", "open.adb"},
                      {"Package_Name", "pkg"},
                      {"Language_Name", "ADA_LANGUAGE"}})
        .message(analyzer(be_message_subkind::DIVIDE_BY_ZERO_CHECK, 2))
        .message(analyzer(be_message_subkind::PRECONDITION_ANNOTATION, 2, 2))
        .message(plain("WARN", 3, "first line\nsecond line\nthird line", 3))
        .message(plain("ERR", 9, "beyond the end", 4))
        .end_group();
    file.begin_group({{"File_Name", closed_end},
                      {"Nick_Name", "closed.adb"},
                      {"Language_Name", "ADA_LANGUAGE"}})
        .message(plain("ERR", 3, "on the empty third line"))
        .message(plain("INFO", 40, "beyond the end", 2))
        .end_group();
    list(file);
    // No package: the listing lies in the list folder itself.
    expect_golden("line_ends");
}

TEST_F(SourceListings, MessageTextsEndLinesAtEveryLineEnd) {
    // Each line of a message text gets the marker: lines ended by CR LF,
    // LF CR, CR alone and LF alone, an empty line, a text ending in a line
    // end and one starting with one.
    const std::string src = source("ends.adb", "l1\nl2\nl3\n");
    message_file_text file;
    file.begin_group(
            {{"File_Name", src}, {"Nick_Name", "ends.adb"}, {"Language_Name", "ADA_LANGUAGE"}})
        .message(plain("WARN", 1, "a\r\nb\n\rc\rd\n\ne\n"))
        .message(plain("ERR", 2, "\r\rf\r\n\r", 2))
        .message(plain("INFO", 2, "g\n\r\n", 3))
        .end_group();
    list(file);
    expect_golden("message_line_ends");
}

TEST_F(SourceListings, JavaSourceInsideAnArchiveAndAMissingSource) {
    test_support::inspection_description d;
    d.directory = dir.path() / "inspection";
    d.source_root = dir.path() / "src";
    d.files = 2;
    d.lines_per_file = 6;
    d.messages_per_file = 5;
    d.languages = {st::languages::all_source_language::JAVA_LANGUAGE};
    d.jar_every = 2;
    d.seed = 3;
    fs::create_directories(d.directory);
    const test_support::written_inspection w = test_support::write_message_directory(d);
    // One of the two sources is a member of lib/classes.jar.
    EXPECT_EQ(std::count_if(w.source_file_names.begin(), w.source_file_names.end(),
                            [](const std::string& n) {
                                return n.find("/lib/classes.jar/") != std::string::npos;
                            }),
              1);
    mio::inspection_info_record r =
        mio::read_all_messages(w.message_files.at(0).string(), &scratch);
    set_output_directory();
    sl::lister_all_files(*r.all_messages, listings);
    mio::free_all_messages(r.all_messages);

    message_file_text missing;
    missing
        .begin_group({{"File_Name", (dir.path() / "gone/Gone.java").string()},
                      {"Nick_Name", "Gone.java"},
                      {"Package_Name", "gone"},
                      {"Language_Name", "JAVA_LANGUAGE"}})
        .message(plain("WARN", 1, "on the placeholder line"))
        .message(plain("WARN", 5, "after it", 2))
        .end_group();
    // A source that does not exist: the placeholder line stands for it.
    list(missing);
    expect_golden("archive_and_missing");
}

// The analyzer may leave out a file's nick name: its listing is then named
// after the last part of the file's name, in the package's folder.
TEST_F(SourceListings, AFileWithoutANickNameIsListedUnderTheLastPartOfItsName) {
    const std::string java = source("A.java", "class A {}\n");
    const std::string ada = source("b.adb", "procedure B is\n");
    message_file_text file;
    file.begin_group(
            {{"File_Name", java}, {"Package_Name", "pkg"}, {"Language_Name", "JAVA_LANGUAGE"}})
        .message(plain("WARN", 1, "in A"))
        .end_group();
    file.begin_group({{"File_Name", ada}, {"Language_Name", "ADA_LANGUAGE"}})
        .message(plain("ERR", 1, "in b"))
        .end_group();
    list(file);
    EXPECT_EQ(test_support::scratch_directory::read_file(out_dir() + "/list/pkg/A.java.txt"),
              "//# 0 errors, 1 messages\n//#\nclass A {}\n    //#Warning: in A\n");
    EXPECT_EQ(test_support::scratch_directory::read_file(out_dir() + "/list/b.adb.txt"),
              "--# 1 errors, 1 messages\n--#\nprocedure B is\n    --#Error: in b\n");
}

// Three listings that move to the names decided once every message file is
// read.  The first message file lists A alone, under the plain name; the
// second lists B, which takes that name once the names are decided, and
// C, whose package is named like the listing A then takes: A moves to the
// name of the folder that C was written in.
class MovedListings : public SourceListings {
protected:
    // Lists the three (the folder of C there before the run when
    // `folder_there_before`) and moves the listings to their names: what
    // the move refused, and then every entry of the list folder with its
    // contents ("(directory)" for a folder) in `tree`.
    std::vector<std::exception_ptr> list_and_move(bool folder_there_before) {
        for (const char* root : {"r0", "r1"}) fs::create_directories(dir.path() / root / "com");
        const std::string a_name = source("r1/com/Y.java", "class A {}\n");
        const std::string b_name = source("r0/com/Y.java", "class B {}\n");
        message_file_text first;
        group(first, a_name, "com", "Y.java");
        list(first);
        a_listing =
            st::page_paths::distinct_path(
                "com/Y.java",
                utils::spellings::string_ref(db::path_relative_to_library(intern(a_name))), 8) +
            ".txt";
        c_folder = st::page_paths::distinct_path(a_listing, a_listing, 8);
        fs::create_directories(dir.path() / "r2" / a_listing);
        const std::string c_name = source("r2/" + a_listing + "/Z.java", "class C {}\n");
        if (folder_there_before) fs::create_directories(list_folder() / a_listing);
        message_file_text second;
        group(second, b_name, "com", "Y.java");
        group(second, c_name, a_listing, "Z.java");
        list(second);
        EXPECT_TRUE(fs::exists(list_folder() / a_listing / "Z.java.txt"));

        std::vector<std::exception_ptr> refused = sl::move_listings_to_their_paths(listings);
        for (const auto& e : fs::recursive_directory_iterator(list_folder()))
            tree[fs::relative(e.path(), list_folder()).string()] =
                e.is_directory() ? "(directory)"
                                 : test_support::scratch_directory::read_file(e.path().string());
        return refused;
    }

    fs::path list_folder() const { return fs::path(out_dir()) / "list"; }

    // The listing of a class of one message in a file of that nick name.
    static std::string listing_of(const std::string& cls, const std::string& nick) {
        return "//# 0 errors, 1 messages\n//#\nclass " + cls + " {}\n    //#Warning: in " + nick +
               "\n";
    }

    static void group(message_file_text& file, const std::string& name, const std::string& package,
                      const std::string& nick) {
        file.begin_group({{"File_Name", name},
                          {"Nick_Name", nick},
                          {"Package_Name", package},
                          {"Language_Name", "JAVA_LANGUAGE"}})
            .message(plain("WARN", 1, "in " + nick))
            .end_group();
    }

    // The name A's listing takes, and the folder C's then takes.
    std::string a_listing;
    std::string c_folder;
    std::map<std::string, std::string> tree;
};

// A waits until C is moved out of the folder at A's name, which the run
// made for C: the folder goes, and each listing is at its name.
TEST_F(MovedListings, AListingWaitsForTheFolderTheRunMadeAtItsName) {
    EXPECT_TRUE(list_and_move(false).empty());
    EXPECT_EQ(tree, (std::map<std::string, std::string>{
                        {"com", "(directory)"},
                        {"com/Y.java.txt", listing_of("B", "Y.java")},
                        {a_listing, listing_of("A", "Y.java")},
                        {c_folder, "(directory)"},
                        {c_folder + "/Z.java.txt", listing_of("C", "Z.java")},
                    }));
}

// The folder at A's name was there before the run: it is not the run's to
// remove.  A is refused, naming its name and the reason, and removed; the
// folder stays, emptied, and B and C are at their names all the same.
TEST_F(MovedListings, AFolderThereBeforeTheRunRefusesOneListingOnly) {
    const std::vector<std::exception_ptr> refused = list_and_move(true);
    ASSERT_EQ(refused.size(), 1u);
    try {
        std::rethrow_exception(refused.front());
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(), " " + (list_folder() / a_listing).string() +
                                   ": cannot move the listing there: Is a directory");
    }
    EXPECT_EQ(tree, (std::map<std::string, std::string>{
                        {"com", "(directory)"},
                        {"com/Y.java.txt", listing_of("B", "Y.java")},
                        {a_listing, "(directory)"},
                        {c_folder, "(directory)"},
                        {c_folder + "/Z.java.txt", listing_of("C", "Z.java")},
                    }));
}

TEST_F(SourceListings, HeaderCountsHaveThousandsSeparators) {
    mio::messages_per_file info(intern("a.adb"));
    info.nick_name = intern("a.adb");
    info.messages.message_count = 1'234'567;
    info.messages.error_count = 1'000;
    utils::output::streams::storage::stream out;
    sl::gen_one_text_listing(out, st::languages::all_source_language::ADA_LANGUAGE, info, "x\n");
    EXPECT_EQ(out.contents(), "--# 1,000 errors, 1,234,567 messages\n--#\nx\n");

    mio::messages_per_file empty(intern("B.java"));
    empty.nick_name = intern("B.java");
    utils::output::streams::storage::stream java;
    sl::gen_one_text_listing(java, st::languages::all_source_language::JAVA_LANGUAGE, empty, "");
    EXPECT_EQ(java.contents(), "//# 0 errors, 0 messages\n//#\n");
}

TEST_F(SourceListings, ListingDirectoryAndLanguage) {
    EXPECT_EQ(sl::list_dir_name(utils::spellings::no_spelling), out_dir() + "/list");
    EXPECT_EQ(sl::list_dir_name(intern("")), out_dir() + "/list");
    EXPECT_EQ(sl::list_dir_name(intern("a/b")), out_dir() + "/list/a/b");

    mio::messages_per_file info(intern("a.cob"));
    info.nick_name = intern("a.cob");
    for (const char* language : {"UNDEFINED_LANGUAGE", "COBOL_LANGUAGE"}) {
        info.language_name = intern(language);
        EXPECT_THROW(sl::gen_text_listing(source("a.cob", "x\n"), info, listings),
                     utils::constraint_error)
            << language;
    }
    EXPECT_FALSE(fs::exists(fs::path(out_dir()) / "list" / "a.cob.txt"));
}

TEST_F(SourceListings, LinesPastTheLargestSourceLineAreStillCopied) {
    // 2,097,152 lines: one more than a source position can name.
    std::string text;
    text.reserve(2 * 2'097'153);
    for (int i = 0; i < 2'097'152; ++i) text += "x\n";
    text += "end";
    mio::messages_per_file info(intern("big.adb"));
    info.nick_name = intern("big.adb");
    utils::output::streams::storage::stream out;
    sl::gen_one_text_listing(out, st::languages::all_source_language::ADA_LANGUAGE, info, text);
    EXPECT_EQ(out.contents(), "--# 0 errors, 0 messages\n--#\n" + text);
}

}  // namespace
