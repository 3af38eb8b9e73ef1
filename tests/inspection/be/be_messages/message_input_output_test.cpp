/*
 * Writes inspection message files into a scratch directory, reads them back, and checks the
 * mapping from source file to messages as well as the configuration the reader fills. While a file
 * is read, the messages of a group gather in a working pool, are sorted and freed of duplicates,
 * and then join the pool of their source file. The configuration and languages are process-wide,
 * so the fixture resets them around each test. The tests cover refused input, the merging and
 * order of groups, the values of single fields, and the release of pools after success and
 * failure.
 */
#include "be/be_messages/message_input_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "be/be_messages.hpp"
#include "input_sources/streams.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
using namespace be::be_messages;
using namespace be::be_messages::message_input_output;
using st::languages::all_source_language;
using test_support::attribute_list;
using test_support::message_file_text;
using utils::spellings::intern;
using S = be_message_subkind;

// Keeps a null spelling apart from the empty text: the first gives "<null>", the second "".
// Several tests depend on that difference.
std::string text_of(utils::spellings::spelling s) {
    return utils::spellings::is_proper_spelling(s) ? utils::spellings::to_string(s) : "<null>";
}

const messages_per_file* lookup_file(const inspection_info_record& r,
                                     utils::spellings::spelling name) {
    // The mapping stores pointers, so a hit is a pointer to a pointer and must be followed once
    // more. The entry still belongs to the mapping and goes when that is freed.
    messages_per_file** e =
        file_name_to_messages_mappings::lookup_optional_ptr(*r.all_messages, name);
    return e == nullptr ? nullptr : *e;
}

int file_count(const inspection_info_record& r) {
    return static_cast<int>(file_name_to_messages_mappings::count(*r.all_messages));
}

class MessageReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        utils::startup::initialize_pools();
        st::inspection_configuration::reset();
        st::languages::reset();
    }
    void TearDown() override {
        // Taken by reference because free_all_messages also sets the pointer to null. This runs
        // before the members are destroyed, while the region and the working pool still exist.
        for (file_name_to_messages_mapping*& mapping : read_) free_all_messages(mapping);
        st::inspection_configuration::reset();
        st::languages::reset();
    }

    std::string write(std::string_view name, message_file_text& file) {
        fs::path p = dir_ / name;
        file.write(p);
        return p.string();
    }
    std::string write_text(std::string_view name, std::string_view text) {
        return scratch_dir_.write_file(std::string(name), std::string(text));
    }

    // Reads a file with a working pool of our own, in a region of our own;
    // the mapping is freed when the test ends.
    inspection_info_record read(const std::string& path) {
        // The reads of one test share this working pool, so whatever a failed read leaves in it is
        // still there when the next read begins.
        inspection_info_record r = read_all_messages(path, &scratch_);
        // Reached only when the read returned. A read that throws hands over no mapping, and frees
        // what it had built itself.
        read_.push_back(r.all_messages);
        return r;
    }

    static std::vector<utils::messages::message> messages_of(const messages_per_file& entry) {
        std::vector<utils::messages::message> out;
        using seqs = utils::messages::message_seqs;
        // Message sequences count from 1, so the last index is the length itself.
        for (std::int32_t i = 1; i <= seqs::length(entry.messages.messages); ++i)
            out.push_back(seqs::nth(entry.messages.messages, i));
        return out;
    }

    static const messages_per_file& entry(const inspection_info_record& r, std::string_view file) {
        const messages_per_file* e = lookup_file(r, intern(file));
        EXPECT_NE(e, nullptr) << file;
        return *e;
    }

    // Declared before dir_, which is initialised from its path.
    test_support::scratch_directory scratch_dir_{"message_reader"};
    const fs::path dir_ = scratch_dir_.path();
    utils::storage_management::subpools::subpool region_{"Current_File_Pool"};
    // Declared after region_, so it is destroyed first and stops referring to the region before
    // that goes.
    utils::storage_management::varying_pools::within_pool in_region_{region_};
    utils::messages::message_pool scratch_{intern("Scratch")};
    std::vector<file_name_to_messages_mapping*> read_;
};

attribute_list group(std::string_view file, std::string_view nick = "",
                     std::string_view lang = "JAVA_LANGUAGE") {
    attribute_list a = {{"File_Name", std::string(file)}};
    // An empty argument leaves the attribute out rather than writing it empty. The reader tells
    // the two apart: a missing Nick_Name is derived from File_Name, an empty one is refused.
    if (!nick.empty()) a.emplace_back("Nick_Name", std::string(nick));
    if (!lang.empty()) a.emplace_back("Language_Name", std::string(lang));
    return a;
}

attribute_list module_message(std::int32_t line, std::string_view module = "com/acme/Widget",
                              int primary = 1) {
    // Gives a valid message that tests vary by line, module and primary key. The key decides its
    // place in the group, while line and module take part in telling it from others.
    return {{"Subkind", "MODULE_ANNOTATION"},
            {"Line", std::to_string(line)},
            {"Column", "1"},
            {"Primary_Key", std::to_string(primary)},
            {"Secondary_Key", "1"},
            {"Module_Name", std::string(module)},
            {"Message_Key", ""}};
}

// ------------------------------------------------------------- strictness

struct bad_fixture {
    const char* name;
    // Puts the document together through the writer's calls; the closing part is added when the
    // file is finished or written.
    std::function<void(message_file_text&)> build;
    // A piece of text the failure must contain, beyond the path it begins with.
    const char* message_part;
    // The exception's own name, compared exactly; most refusals are constraint errors, so that is
    // the default.
    const char* failure = "CONSTRAINT_ERROR";
    // Makes the file's bytes from the text built, when they differ.
    std::function<std::string(const std::string&)> edit = nullptr;
};

TEST_F(MessageReaderTest, EveryViolationMakesTheFileUnreadable) {
    // Makes a builder for one group with one message. An attribute in extra replaces the one of
    // exactly the same name in base and is otherwise added. So {"Line", "0"} changes the line,
    // while {"LINE", "9"} stands beside "Line" and makes the duplicate that case needs.
    auto with_message = [](attribute_list extra, attribute_list base = module_message(3)) {
        return [extra, base](message_file_text& f) {
            // The captured lists are constant inside this lambda, so the changes are made to a
            // copy.
            attribute_list m = base;
            for (auto& a : extra) {
                bool replaced = false;
                for (auto& b : m)
                    if (b.first == a.first) b.second = a.second, replaced = true;
                if (!replaced) m.push_back(a);
            }
            f.begin_group(group("A.java")).message(m).end_group();
        };
    };
    // A subkind that takes no check counts, for the case that gives it one.
    attribute_list procedure = {{"Subkind", "PROCEDURE_ANNOTATION"},
                                {"Line", "4"},
                                {"Module_Name", "m"},
                                {"Procedure_Name", "run()V"}};
    auto one_group = [](message_file_text& f) {
        f.begin_group(group("A.java")).message(module_message(3)).end_group();
    };
    const char* const parse_error = "INPUT_SOURCES.STREAMS.PARSE_ERROR";
    // The document as UTF-16, UCS-4 or UTF-32 (each starting "<?xml").
    auto wide = [](int width, bool big_endian, std::string mark) {
        // Widens the text one byte at a time, so it suits ASCII only. With width 2, '<' becomes 00
        // 3C in big-endian order and 3C 00 in little-endian; with width 4, three zero bytes
        // accompany it.
        return [=](const std::string& text) {
            std::string out = mark;
            for (char c : text) {
                std::string unit(static_cast<std::size_t>(width), '\0');
                unit[big_endian ? width - 1 : 0] = c;
                out += unit;
            }
            return out;
        };
    };
    // Each case breaks one rule in a document otherwise built in the normal way. The expected text
    // names the element, attribute or value at fault, so a file refused for another reason does
    // not pass.
    const bad_fixture fixtures[] = {
        {"unknown attribute", with_message({{"Colour", "red"}}),
         "One_Message: unknown attribute \"Colour\""},
        {"Mkind in mixed case",
         [](message_file_text& f) {
             // The value of Mkind is matched with its letter case, and "INFO" is read elsewhere in
             // these tests. Subkind and Likelihood values are accepted in lower case.
             f.begin_group(group("A.java"))
                 .message({{"Mkind", "Info"}, {"Line", "1"}, {"Text", "x"}})
                 .end_group();
         },
         "Mkind=\"Info\""},
        {"line 0", with_message({{"Line", "0"}}), "LINE=\"0\": out of range"},
        {"line past the largest", with_message({{"Line", "2097152"}}),
         "LINE=\"2097152\": out of range"},
        {"column past the largest", with_message({{"Column", "2048"}}),
         "COLUMN=\"2048\": out of range"},
        {"line not a number", with_message({{"Line", "12a"}}), "LINE=\"12a\": not an integer"},
        {"two-character window id",
         [](message_file_text& f) {
             f.inspection_record({{"Unique_Window_Id", "ab"}});
         },
         "UNIQUE_WINDOW_ID=\"ab\": a window id has exactly 3 ASCII characters"},
        {"window id of two characters in three bytes",
         [](message_file_text& f) {
             // Three bytes but two characters, so a test of the byte length alone would let it
             // through.
             f.inspection_record({{"Unique_Window_Id", "w\xc3\xa9"}});
         },
         "UNIQUE_WINDOW_ID=\"w\xc3\xa9\": a window id has exactly 3 ASCII characters"},
        {"window id of three characters not all ASCII",
         [](message_file_text& f) {
             // Five bytes and three characters: the count is right, and only the ASCII rule
             // refuses it.
             f.inspection_record({{"Unique_Window_Id", "w\xc3\xa9\xc3\xa9"}});
         },
         "UNIQUE_WINDOW_ID=\"w\xc3\xa9\xc3\xa9\": a window id has exactly 3 ASCII characters"},
        {"message attribute given twice in another letter case", with_message({{"LINE", "9"}}),
         "One_Message: attribute given twice: \"Line\" and \"LINE\""},
        {"passed-over message attribute given twice",
         with_message({{"Readable_Text", "a"}, {"readable_text", "b"}}),
         "One_Message: attribute given twice: \"Readable_Text\" and \"readable_text\""},
        {"group attribute given twice in another letter case",
         [](message_file_text& f) {
             // Names are compared ignoring letter case, so XML sees two different attributes here
             // and the reader must find the repetition itself. The failure quotes both spellings
             // as written, the first one first.
             f.begin_group({{"File_Name", "A.java"}, {"FILE_NAME", "B.java"}}).end_group();
         },
         "BE_Messages: attribute given twice: \"File_Name\" and \"FILE_NAME\""},
        {"inspection attribute given twice in another letter case",
         [](message_file_text& f) {
             f.inspection_record({{"Baseline", "TRUE"}, {"Cutoff_Id", "1"}, {"BASELINE", "FALSE"}});
         },
         "Inspection_Record: attribute given twice: \"Baseline\" and \"BASELINE\""},
        {"Boolean spelled otherwise",
         [](message_file_text& f) {
             f.inspection_record({{"Baseline", "YES"}});
         },
         "BASELINE=\"YES\": not a Boolean"},
        {"negative partition count",
         [](message_file_text& f) {
             // Numbers have ranges of their own: -1 is refused as a partition count, while a
             // negative Cutoff_Id is read.
             f.inspection_record({{"Partition_Count", "-1"}});
         },
         "PARTITION_COUNT=\"-1\": out of range"},
        {"unknown inspection attribute",
         [](message_file_text& f) {
             f.inspection_record({{"Colour", "red"}});
         },
         "Inspection_Record: unknown attribute \"Colour\""},
        {"check count on a subkind without counts", with_message({{"CC12", "3"}}, procedure),
         "CC12 is not an attribute of PROCEDURE_ANNOTATION"},
        {"procedure name on a module annotation", with_message({{"Procedure_Name", "run()V"}}),
         "Procedure_Name is not an attribute of MODULE_ANNOTATION"},
        {"unknown subkind", with_message({{"Subkind", "MODULE_NOTE"}}),
         "SUBKIND=\"MODULE_NOTE\": not a message subkind"},
        {"unknown likelihood",
         with_message(
             {{"Likelihood", "CHECK_MAY_FAIL"}},
             {{"Subkind", "DIVIDE_BY_ZERO_CHECK"}, {"Line", "2"}, {"Assertion_Image", "d /= 0"}}),
         "LIKELIHOOD=\"CHECK_MAY_FAIL\": not a likelihood"},
        {"neither subkind nor mkind",
         [](message_file_text& f) {
             f.begin_group(group("A.java")).message({{"Line", "1"}, {"Text", "x"}}).end_group();
         },
         "One_Message with neither Subkind nor Mkind"},
        {"group without a file name",
         [](message_file_text& f) {
             f.begin_group({{"Nick_Name", "A.java"}}).message(module_message(1)).end_group();
         },
         "BE_Messages without File_Name"},
        {"group with an empty file name",
         [](message_file_text& f) {
             f.begin_group({{"File_Name", ""}}).message(module_message(1)).end_group();
         },
         "BE_Messages with an empty File_Name"},
        {"unknown group attribute",
         [](message_file_text& f) {
             f.begin_group({{"File_Name", "A.java"}, {"Owner", "x"}}).end_group();
         },
         "BE_Messages: unknown attribute \"Owner\""},
        {"unknown language",
         [](message_file_text& f) {
             // The group holds no message, so the language has to be checked when the group is
             // opened.
             f.begin_group(group("A.cob", "", "COBOL_LANGUAGE")).end_group();
         },
         "Language_Name=\"COBOL_LANGUAGE\": not a language"},
        {"message outside any group",
         [](message_file_text& f) {
             f.message(module_message(1)).begin_group(group("A.java")).end_group();
         },
         "One_Message outside any BE_Messages"},
        {"generated file outside any group",
         [](message_file_text& f) {
             f.generated_file("a.il").begin_group(group("A.java")).end_group();
         },
         "Generated_File outside any BE_Messages"},
        {"group inside a group",
         [](message_file_text& f) {
             f.begin_group(group("A.java")).begin_group(group("B.java")).end_group().end_group();
         },
         "BE_Messages inside another BE_Messages"},
        {"not well-formed",
         [](message_file_text& f) {
             // An unquoted value is not XML, so the failure comes from the parser and gives a
             // place. The raw line is the fourth of the file.
             f.begin_group(group("A.java"))
                 .raw("    <One_Message Subkind=\"MODULE_ANNOTATION\" Line=1/>\n")
                 .end_group();
         },
         ":4:", parse_error},
        {"a text over the parser's size limit",
         with_message({{"Text", std::string(12'000'000, 'x')}}),
         ": the value of attribute \"Text\" of One_Message is too long (more than ", parse_error},
        {"document type with an internal entity", one_group,
         ":2:1: document type declarations are not allowed", parse_error,
         [](const std::string& text) {
             return text.substr(0, text.find('\n') + 1) +
                    "<!DOCTYPE All_Messages [<!ENTITY co \"ACME\">]>\n" +
                    text.substr(text.find('\n') + 1);
         }},
        {"empty file", one_group, ":1:1: empty file", parse_error,
         [](const std::string&) { return std::string(); }},
        {"file cut after a message", one_group, ": premature end of document", parse_error,
         [](const std::string& text) { return text.substr(0, text.find("  </BE_Messages>")); }},
        {"UTF-16", one_group, ": the file is encoded in UTF-16, which is not read",
         "INPUT_SOURCES.STREAMS.INVALID_ENCODING", wide(2, false, "\xFF\xFE")},
        {"UTF-16 without a byte-order mark", one_group,
         ": the file is encoded in UTF-16, which is not read",
         "INPUT_SOURCES.STREAMS.INVALID_ENCODING", wide(2, true, "")},
        {"UCS-4", one_group,
         ": the file is encoded in UTF-32 without a byte-order mark, which is not read",
         "INPUT_SOURCES.STREAMS.INVALID_ENCODING", wide(4, true, "")},
        {"UTF-32 of an odd length", one_group, ": read past EOF", "UTILS.READ_PAST_EOF",
         [&](const std::string& text) {
             // The mark and the text are sound UTF-32, but the added byte leaves a last unit of
             // one byte instead of four, so the input ends inside a character.
             return wide(4, true, std::string("\0\0\xFE\xFF", 4))(text) + "x";
         }},
    };
    int n = 0;
    for (const auto& fixture : fixtures) {
        message_file_text file;
        fixture.build(file);
        // A name of its own for each case makes sure the path in the failure belongs to the file
        // just read.
        std::string name = "bad" + std::to_string(n++) + "-msgs.xml";
        // An edited document is written byte for byte, since the writer could not produce a
        // truncated or re-encoded one.
        std::string path =
            fixture.edit ? write_text(name, fixture.edit(file.finish())) : write(name, file);
        try {
            read(path);
            ADD_FAILURE() << fixture.name << ": read without failure";
        } catch (const utils::exceptions::exception& e) {
            // Failures of different types are caught through their common base, so the name is
            // what tells a parse error from a constraint error.
            EXPECT_STREQ(e.name(), fixture.failure) << fixture.name << ": " << e.message();
            // Every failure names the file first.
            EXPECT_EQ(e.message().rfind(" " + path, 0), 0u) << fixture.name << ": " << e.message();
            EXPECT_NE(e.message().find(fixture.message_part), std::string::npos)
                << fixture.name << ": " << e.message();
        }
    }
}

TEST_F(MessageReaderTest, MissingFile) {
    // Both ways of reading report a missing file with a type of its own, so a caller can tell it
    // from a file that exists but is refused.
    EXPECT_THROW(read((dir_ / "none-msgs.xml").string()), utils::file_not_found);
    EXPECT_THROW(read_inspection_info((dir_ / "none-msgs.xml").string()), utils::file_not_found);
}

// A source file whose names could lead a listing or page out of its folder
// is left out, the refusal naming the message file and the value, and the
// rest of the message file is read; a message file whose partitions no
// inspection can have is refused as a whole, the failure naming the file
// and the value.
TEST_F(MessageReaderTest, NamesOutsideTheFoldersAndImpossiblePartitionsAreRefused) {
    // A row with a group expects that one source file to be left out. A row without a group has
    // its fault in the inspection record and expects the whole message file to be refused.
    struct row {
        const char* what;
        attribute_list record;
        attribute_list group;
        std::string message_part;
    };
    // The limits are tried from both sides: 10000 partitions are refused here and 9999 are read at
    // the end. Number 3 with count 2 has two allowed values that do not fit together.
    const row rows[] = {
        {"a nick name that climbs out",
         {},
         {{"File_Name", "/s/A.java"}, {"Nick_Name", "../../../x/victim"}},
         "Nick_Name=\"../../../x/victim\": a file name holds no path separator"},
        {"an empty nick name",
         {},
         {{"File_Name", "/s/A.java"}, {"Nick_Name", ""}},
         "Nick_Name=\"\": an empty file name"},
        {"a package that climbs out",
         {},
         {{"File_Name", "/s/A.java"}, {"Package_Name", "com/../../x"}},
         "Package_Name=\"com/../../x\": a part of a path that leads out of its folder"},
        {"an absolute package",
         {},
         {{"File_Name", "/s/A.java"}, {"Package_Name", "/tmp/x"}},
         "Package_Name=\"/tmp/x\": an absolute path"},
        {"a file name ending in ..",
         {},
         {{"File_Name", "/s/.."}},
         "File_Name=\"/s/..\": does not end in a file name"},
        {"the largest partition count",
         {{"Partition_Count", "2147483647"}},
         {},
         "PARTITION_COUNT=\"2147483647\": out of range: an inspection has at most 9999 partitions"},
        {"one partition too many",
         {{"Partition_Count", "10000"}},
         {},
         "PARTITION_COUNT=\"10000\": out of range: an inspection has at most 9999 partitions"},
        {"the largest partition number",
         {{"Partition_Number", "2147483647"}, {"Partition_Count", "2"}},
         {},
         "PARTITION_NUMBER=\"2147483647\": out of range: an inspection has at most 9999 "
         "partitions"},
        {"a partition number beyond the count",
         {{"Partition_Number", "3"}, {"Partition_Count", "2"}},
         {},
         "PARTITION_NUMBER=\"3\" is greater than PARTITION_COUNT=\"2\""},
    };
    int n = 0;
    for (const row& r : rows) {
        message_file_text file;
        file.inspection_record(r.record);
        if (!r.group.empty()) {
            // The refused group comes first and holds both a message and a generated file. The
            // reader has to pass over both and still take in the good group after it.
            file.begin_group(r.group)
                .message(module_message(1))
                .generated_file("/obj/a.il")
                .end_group()
                .begin_group({{"File_Name", "/s/Good.java"}})
                .message(module_message(1))
                .end_group();
        }
        const std::string path = write("names" + std::to_string(n++) + "-msgs.xml", file);
        // Used for both kinds of refusal, so a stored failure must name file and value just as a
        // thrown one does.
        const auto expect_refusal = [&](const utils::constraint_error& e) {
            EXPECT_EQ(e.message().rfind(" " + path + ":", 0), 0u) << r.what << ": " << e.message();
            EXPECT_NE(e.message().find(r.message_part), std::string::npos)
                << r.what << ": " << e.message();
        };
        try {
            inspection_info_record read_file = read(path);
            // Returning normally is right only for a row with a group. The jump to the next row
            // skips checks that would look for a source file this document lacks.
            if (r.group.empty()) {
                ADD_FAILURE() << r.what << ": read without failure";
                continue;
            }
            // The refused source file gets no entry, not even an empty one, so the good file is
            // the only one counted.
            EXPECT_EQ(file_count(read_file), 1) << r.what;
            EXPECT_EQ(text_of(entry(read_file, "/s/Good.java").nick_name), "Good.java");
            ASSERT_EQ(read_file.refused_files.size(), 1u) << r.what;
            try {
                // The refusal was stored as an exception pointer, and throwing it again is how its
                // message is reached. The inner handler takes it, so the outer one sees only
                // failures of read itself.
                std::rethrow_exception(read_file.refused_files.front());
            } catch (const utils::constraint_error& e) {
                expect_refusal(e);
            }
        } catch (const utils::constraint_error& e) {
            // A fault in the names of one source file must not reach this handler.
            EXPECT_TRUE(r.group.empty()) << r.what << ": the whole file refused";
            expect_refusal(e);
        }
    }
    // The largest counts that are allowed.
    message_file_text file;
    // Number and count are equal, the highest number the count allows.
    file.inspection_record({{"Partition_Number", "9999"}, {"Partition_Count", "9999"}});
    read(write("largest-msgs.xml", file));
    EXPECT_EQ(st::inspection_configuration::inspection().partition_count, 9999);
    EXPECT_EQ(st::inspection_configuration::inspection().partition_number, 9999);
}

// A group without Nick_Name is named after the last part of its File_Name,
// the text after its last '/' (a backslash or a device's ':' is a character
// of a file name here); a Nick_Name given is kept.
TEST_F(MessageReaderTest, AGroupWithoutANickNameTakesTheLastPartOfItsFileName) {
    struct row {
        attribute_list group;
        std::string nick_name;
    };
    const row rows[] = {
        {{{"File_Name", "/s/com/acme/A.java"}}, "A.java"},
        {{{"File_Name", "B.adb"}}, "B.adb"},
        {{{"File_Name", "C:\\src\\pkg\\C.java"}}, "C:\\src\\pkg\\C.java"},
        {{{"File_Name", "D:E.adb"}}, "D:E.adb"},
        {{{"File_Name", "src\\mixed/F.java"}}, "F.java"},
        {{{"File_Name", "/s/G.java"}, {"Other_Nick_Name", "G"}, {"Package_Name", "com.acme"}},
         "G.java"},
        {{{"File_Name", "/s/H.java"}, {"Nick_Name", "Given.java"}}, "Given.java"},
    };
    message_file_text file;
    // The groups go into one message file, so the size of the mapping also shows that no two of
    // these names were taken for the same file.
    for (const row& r : rows) file.begin_group(r.group).message(module_message(1)).end_group();
    inspection_info_record r = read(write("nicks-msgs.xml", file));
    EXPECT_EQ(file_count(r), static_cast<int>(std::size(rows)));
    for (const row& expected : rows) {
        // File_Name must stay the first attribute of each row, because it is taken from there as
        // the key.
        const std::string& file_name = expected.group.front().second;
        EXPECT_EQ(text_of(entry(r, file_name).nick_name), expected.nick_name) << file_name;
    }
}

// ------------------------------------------------------------- configuration

TEST_F(MessageReaderTest, ConfigurationAfterOneAndAfterTwoRecords) {
    // A reference to the live configuration: later reads and their resets show through it without
    // asking again.
    const auto& c = st::inspection_configuration::inspection();
    EXPECT_EQ(c.cutoff_id, -1);
    EXPECT_TRUE(c.race_conditions);

    message_file_text first;
    // Values and names are written in several ways on purpose: "true" in lower case, " 1234 " with
    // blanks around it, and OUTPUT_DIRECTORY in capitals. The cutoff is negative, which is
    // allowed.
    first.inspection_record({{"Database_Path", "/db"},
                             {"Cutoff_Id", "-7"},
                             {"Partition_Number", "1"},
                             {"Partition_Count", "2"},
                             {"Race_Conditions", "true"},
                             {"Picky", "TRUE"},
                             {"Unique_Window_Id", "w7q"},
                             {"Check_Count", " 1234 "},
                             {"OUTPUT_DIRECTORY", "/out"}});
    read_inspection_info(write("part-001-msgs.xml", first));
    EXPECT_EQ(text_of(c.database_path), "/db");
    EXPECT_EQ(text_of(c.output_directory), "/out");
    EXPECT_EQ(c.cutoff_id, -7);
    EXPECT_EQ(c.partition_number, 1);
    EXPECT_TRUE(st::inspection_configuration::is_partitioned_inspection());
    EXPECT_TRUE(c.race_conditions);
    // Picky="TRUE" alone raises the message quantity to MAX; the second record shows what FALSE
    // does.
    EXPECT_EQ(c.message_quantity, st::inspection_configuration::message_quantity_enum::MAX);
    EXPECT_EQ(std::string(c.unique_window_id_buffer.begin(), c.unique_window_id_buffer.end()),
              "w7q");
    EXPECT_EQ(c.total_check_count, 1234);
    // A record without these attributes leaves them at their start values
    // only where no attribute exists at all.
    EXPECT_TRUE(c.gen_error_history);

    // The second record lacks most attributes: they are reset, not kept.
    message_file_text second;
    // Messages="min" comes before Picky="FALSE", so the quantity ends as NORMAL.
    second.inspection_record({{"Partition_Number", "2"},
                              {"Partition_Count", "2"},
                              {"Messages", "min"},
                              {"Picky", "FALSE"}});
    read_inspection_info(write("part-002-msgs.xml", second));
    // The path from the first record is gone and null takes its place, so data of one partition
    // does not carry over into the next.
    EXPECT_EQ(c.database_path, utils::spellings::no_spelling);
    // Without Cutoff_Id the record asks for no cutoff.
    EXPECT_EQ(c.cutoff_id, -1);
    // The value after a record without the attribute is not the start value: this flag starts as
    // true, and a record that leaves it out sets it to false.
    EXPECT_FALSE(c.race_conditions);
    EXPECT_FALSE(c.degraded_mode);
    EXPECT_FALSE(c.generate_class_list);
    EXPECT_EQ(c.partition_number, 2);
    EXPECT_EQ(c.total_check_count, 0);
    // The later of MESSAGES and PICKY wins.
    EXPECT_EQ(c.message_quantity, st::inspection_configuration::message_quantity_enum::NORMAL);
    // The window id is never reset.
    EXPECT_EQ(std::string(c.unique_window_id_buffer.begin(), c.unique_window_id_buffer.end()),
              "w7q");
}

TEST_F(MessageReaderTest, InspectionInfoPassesOverMessages) {
    message_file_text file;
    file.inspection_record({{"Cutoff_Id", "5"}});
    // This message and the one after the group would both fail a full read: one has an unknown
    // subkind, the other an unknown attribute and no group around it.
    file.begin_group(group("A.java")).message({{"Subkind", "NO_SUCH_SUBKIND"}}).end_group();
    file.message({{"Colour", "red"}});
    std::string path = write("msgs.xml", file);
    read_inspection_info(path);
    EXPECT_EQ(st::inspection_configuration::inspection().cutoff_id, 5);
    // Reading the messages fails on the same file, after re-applying the record.
    st::inspection_configuration::reset();
    // The record stands before the faulty message, so its cutoff of 5 is in force although the
    // read as a whole fails.
    EXPECT_THROW(read(path), utils::constraint_error);
    EXPECT_EQ(st::inspection_configuration::inspection().cutoff_id, 5);
}

// Reading the record alone finds what reading the whole file for it finds:
// a file that is not well-formed after its record fails, naming the place,
// and a later record is the one that counts.
TEST_F(MessageReaderTest, InspectionInfoReadsPastTheRecordWhenTheRestIsInDoubt) {
    message_file_text file;
    file.inspection_record({{"Cutoff_Id", "5"}});
    file.begin_group(group("A.java")).message(module_message(1)).end_group();
    const std::string good = file.finish();
    // The position just behind the record's "/>". The search starts at the record, so the end of
    // an earlier element cannot be found by mistake.
    const std::size_t after_record = good.find("/>", good.find("<Inspection_Record")) + 2;
    struct row {
        const char* what;
        std::string text;
        const char* failure;  // part of the failure's message; nullptr: read
        std::int32_t cutoff;
    };
    const row rows[] = {
        {"a whole file", good, nullptr, 5},
        {"cut after the record", good.substr(0, after_record + 1), "premature end of document", 0},
        {"a bad byte after the record",
         good.substr(0, after_record) + "\x01" + good.substr(after_record), ":3:", 0},
        {"a second record",
         good.substr(0, after_record) + "<Inspection_Record Cutoff_Id=\"7\"/>" +
             good.substr(after_record),
         nullptr, 7},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this, a row that applied no record could pass with the cutoff of the row before.
        st::inspection_configuration::reset();
        const std::string path = write_text("head" + std::to_string(n++) + "-msgs.xml", r.text);
        try {
            read_inspection_info(path);
            // Fails for a row that expected an error but was read to the end.
            EXPECT_EQ(r.failure, nullptr);
            EXPECT_EQ(st::inspection_configuration::inspection().cutoff_id, r.cutoff);
        } catch (const input_sources::streams::parse_error& e) {
            ASSERT_NE(r.failure, nullptr) << e.message();
            EXPECT_EQ(e.message().rfind(" " + path + ":", 0), 0u) << e.message();
            EXPECT_NE(e.message().find(r.failure), std::string::npos) << e.message();
        }
    }
}

// ------------------------------------------------------------- messages

TEST_F(MessageReaderTest, FileWithoutGroups) {
    message_file_text file;
    file.inspection_record(test_support::inspection_record_attributes(0, 0));
    inspection_info_record r = read(write("msgs.xml", file));
    // Without a group no language is named and no source file is entered, yet the mapping itself
    // exists and can be asked whether it is empty.
    EXPECT_EQ(r.default_lang, all_source_language::UNDEFINED_LANGUAGE);
    EXPECT_TRUE(is_empty(r.all_messages));
    EXPECT_EQ(text_of(st::inspection_configuration::inspection().auditra_env_var_spelling),
              "/opt/analyzer");
}

TEST_F(MessageReaderTest, TwoGroupsOfOneFileMerge) {
    message_file_text file;
    file.begin_group(group("src/A.java", "A-first"))
        .generated_file("a1.il")
        .message(module_message(3, "com/acme/A", 1))
        .end_group();
    // The language name is accepted in lower case, and the entry keeps it as written.
    file.begin_group({{"File_Name", "src/B.adb"}, {"Language_Name", "ada_language"}})
        .message(module_message(1, "B"))
        .end_group();
    file.begin_group(group("src/A.java", "A-second", ""))
        .generated_file("a2.il")
        .message(module_message(1, "com/acme/A", 1))
        .message(module_message(3, "com/acme/A", 2))
        .end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    // The first language named is the partition's.
    EXPECT_EQ(r.default_lang, all_source_language::JAVA_LANGUAGE);
    ASSERT_FALSE(is_empty(r.all_messages));
    EXPECT_EQ(file_count(r), 2);

    const messages_per_file& a = entry(r, "src/A.java");
    EXPECT_EQ(text_of(a.long_file_name), "src/A.java");
    // The names of the later group replace those of the earlier one, also where the later group
    // has none: the language becomes null. The generated files are added up instead.
    EXPECT_EQ(text_of(a.nick_name), "A-second");
    EXPECT_EQ(a.language_name, utils::spellings::no_spelling);
    ASSERT_EQ(a.generated_files.size(), 2u);
    EXPECT_EQ(text_of(a.generated_files[0]), "a1.il");
    EXPECT_EQ(text_of(a.generated_files[1]), "a2.il");
    // The first group's message, then the second group's new one (line 3 is
    // a duplicate of the first group's message and is dropped).
    auto ms = messages_of(a);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].srcpos.line(), 3);
    EXPECT_EQ(ms[1].srcpos.line(), 1);
    for (std::size_t i = 0; i < ms.size(); ++i) {
        EXPECT_EQ(text_of(ms[i].file_name), "src/A.java");
        // The keys of the file are used up by the sorting. Afterwards the primary key is the
        // largest 32-bit value throughout and the secondary key is the position, so sorting by
        // these keys again would keep this order.
        EXPECT_EQ(ms[i].primary_key, 2147483647);
        EXPECT_EQ(ms[i].secondary_key, static_cast<std::int32_t>(i + 1));
    }
    const messages_per_file& b = entry(r, "src/B.adb");
    EXPECT_EQ(text_of(b.language_name), "ada_language");
    EXPECT_EQ(messages_of(b).size(), 1u);
    // The working pool is empty again.
    EXPECT_EQ(utils::messages::message_seqs::length(scratch_.messages), 0);
}

TEST_F(MessageReaderTest, RepeatedMessageKeptOnceAndGroupsSortedByTheirKeys) {
    message_file_text file;
    // Primary_Key has to stay the last attribute, since the copy below changes it through back().
    attribute_list dead = {{"Subkind", "DEAD_STORE_WARNING"},
                           {"Line", "9"},
                           {"Column", "4"},
                           {"Module_Name", "m"},
                           {"Procedure_Name", "p()V"},
                           {"Text", "t@9"},
                           {"Message_Key", "t"},
                           {"Primary_Key", "3"}};
    attribute_list dead_again = dead;
    dead_again.back().second = "1";  // keys take no part in the duplicate test
    attribute_list early = {
        {"Mkind", "WARN"}, {"Line", "20"}, {"Text", "early"}, {"Primary_Key", "2"}};
    attribute_list late = {{"Mkind", "ERR"}, {"Line", "1"}, {"Text", "late"}};
    attribute_list info = {{"MKIND", "INFO"},
                           {"line", "5"},
                           {"TEXT", "info"},
                           {"Primary_Key", "2"},
                           {"Secondary_Key", "1"}};
    file.begin_group(group("A.java"))
        .message(late)
        .message(dead)
        .message(dead_again)
        .message(early)
        .message(info)
        .end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    // Five messages were written and one of them is a repetition.
    ASSERT_EQ(ms.size(), 4u);
    // Primary keys first (2: line 5 before line 20), then 3, then no key.
    EXPECT_EQ(text_of(ms[0].text), "info");
    EXPECT_EQ(text_of(ms[1].text), "early");
    // The copy written first is the one kept, with its key 3. Had the repetition with key 1 been
    // kept, this text would stand first.
    EXPECT_EQ(text_of(ms[2].text), "t@9");
    EXPECT_EQ(text_of(ms[3].text), "late");
    // The plain kinds are shared objects, so it is their address that is compared. The cast gives
    // both sides the same pointer type.
    EXPECT_EQ(ms[0].kind,
              static_cast<const utils::messages::message_kind*>(&utils::messages::info_kind()));
    EXPECT_EQ(ms[1].kind,
              static_cast<const utils::messages::message_kind*>(&utils::messages::warning_kind()));
    EXPECT_EQ(ms[3].kind,
              static_cast<const utils::messages::message_kind*>(&utils::messages::error_kind()));
    // A message without Column gets the marker for an unknown column.
    EXPECT_EQ(ms[0].srcpos.column(), utils::messages::unknown_column_number);
    EXPECT_EQ(text_of(ms[2].message_key), "t");
    for (std::size_t i = 0; i < ms.size(); ++i) {
        EXPECT_EQ(ms[i].primary_key, 2147483647);
        EXPECT_EQ(ms[i].secondary_key, static_cast<std::int32_t>(i + 1));
    }
}

// Groups of one file, also with another file's group between them: each
// group is sorted by its own keys, its repeated messages dropped, then
// appended after the earlier groups' messages without those already there.
TEST_F(MessageReaderTest, GroupsOfOneFileKeepTheirOrderAndDropEveryDuplicate) {
    // Builds a plain message with a text. Two of them count as the same when line and text agree,
    // whatever their keys are.
    auto info = [](int line, std::string_view text, int primary, int secondary = 1) {
        return attribute_list{{"Mkind", "INFO"},
                              {"Line", std::to_string(line)},
                              {"Text", std::string(text)},
                              {"Primary_Key", std::to_string(primary)},
                              {"Secondary_Key", std::to_string(secondary)}};
    };
    message_file_text file;
    // The a5 with key 2 is kept because it was written first, so the order by key is a7 (1), a5
    // (2), module (3).
    file.begin_group(group("A.java"))
        .message(info(5, "a5", 2))
        .message(module_message(9, "com/acme/A", 3))
        .message(info(7, "a7", 1))
        .message(info(5, "a5", 1))  // repeated in its group, other keys
        .end_group();
    // The same text on the same line as in the other file. Duplicates are looked for within one
    // source file, so this message stays.
    file.begin_group(group("B.java")).message(info(5, "a5", 1)).end_group();
    file.begin_group(group("A.java"))
        .message(info(1, "a1", 2))
        .message(module_message(9, "com/acme/A", 1))  // in the first group
        .message(info(3, "a3", 1, 2))
        .message(info(3, "a3b", 1, 1))
        .message(info(1, "a1", 1))  // repeated in its group
        .end_group();
    // a7 is known from the first group, so this one adds a2 alone.
    file.begin_group(group("A.java"))
        .message(info(7, "a7", 1))
        .message(info(2, "a2", 1))
        .end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    std::vector<std::string> texts;
    // A module annotation has no text here, so it is shown by its module name instead.
    for (const auto& m : ms)
        texts.push_back(utils::spellings::is_proper_spelling(m.text)
                            ? text_of(m.text)
                            : "module " + text_of(be_kind(m).module_name));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"a7", "a5", "module com/acme/A", "a3b", "a3", "a1", "a2"}));
    for (std::size_t i = 0; i < ms.size(); ++i) {
        EXPECT_EQ(ms[i].primary_key, 2147483647);
        EXPECT_EQ(ms[i].secondary_key, static_cast<std::int32_t>(i + 1));
    }
    EXPECT_EQ(entry(r, "A.java").messages.message_count, 7);
    EXPECT_EQ(messages_of(entry(r, "B.java")).size(), 1u);
}

// A group with more messages than the working pool takes: the pool's note
// says so, and the note moves into the file's pool with the kept messages.
TEST_F(MessageReaderTest, AGroupPastTheWorkingPoolsCapKeepsItsNote) {
    // The limit counts the note as well: of five messages the first two stay and the note takes
    // the third place.
    scratch_.message_limit = 3;
    message_file_text file;
    // This group fills a place in the working pool first. A still gets its full three, so the
    // count starts afresh with each group.
    file.begin_group(group("B.java")).message(module_message(1, "com/acme/B")).end_group();
    file.begin_group(group("A.java"));
    for (int line = 1; line <= 5; ++line) file.message(module_message(line, "com/acme/A"));
    file.end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0].srcpos.line(), 1);
    EXPECT_EQ(ms[1].srcpos.line(), 2);
    EXPECT_EQ(text_of(ms[2].text), "Too many messages (3).");
    EXPECT_EQ(ms[2].srcpos.line(), 3);
    EXPECT_EQ(text_of(ms[2].file_name), "A.java");
    EXPECT_EQ(ms[2].kind,
              static_cast<const utils::messages::message_kind*>(&utils::messages::error_kind()));
}

// Over many files, every message's kind lies in its own file's pool, and
// each file's pool holds exactly its own messages.
TEST_F(MessageReaderTest, EveryKindLivesInItsOwnFilesPool) {
    test_support::inspection_description d;
    d.directory = dir_ / "msgs";
    d.source_root = dir_ / "src";
    // The message file alone is read here, so the source texts are not needed.
    d.write_sources = false;
    d.files = 40;
    d.messages_per_file = 50;
    d.lines_per_file = 100;
    test_support::written_inspection w = test_support::write_message_directory(d);
    ASSERT_EQ(w.message_files.size(), 1u);
    inspection_info_record r = read(w.message_files[0].string());
    EXPECT_EQ(file_count(r), 40);
    std::uint64_t count = 0;
    for (const std::string& name : w.source_file_names) {
        const messages_per_file& e = entry(r, name);
        for (const auto& m : messages_of(e)) {
            EXPECT_EQ(m.file_name, e.long_file_name);
            // Plain kinds are shared by the whole program and lie in no file's pool, so the pool
            // is compared only for the other kinds.
            if (as_be_kind(m) != nullptr) {
                // The kind must be a copy in the file's own pool. One left behind in the working
                // pool would go away when that is emptied, while the message still pointed to it.
                EXPECT_EQ(utils::storage_management::subpools::pool_of_addr(m.kind), &e.messages)
                    << name;
            }
            ++count;
        }
        // The count kept beside the sequence must agree with its real length after the messages
        // were moved.
        EXPECT_EQ(e.messages.message_count,
                  utils::messages::message_seqs::length(e.messages.messages));
    }
    // Compared with the writer's own total, which shows messages lost or entered twice.
    EXPECT_EQ(count, w.message_count);
}

TEST_F(MessageReaderTest, KindFieldsComeFromTheAttributes) {
    message_file_text file;
    // Name and value of the subkind and the value of the likelihood are in lower case, and all are
    // recognised. Il_Line and Readable_Text are known but passed over, so they cause no failure.
    // None of the three messages has a sort key, and they end up in line order.
    file.begin_group(group("A.java"))
        .message({{"subkind", "precondition_check"},
                  {"Line", "7"},
                  {"Column", "12"},
                  {"Module_Name", "com/acme/A"},
                  {"Procedure_Name", "f(I)V"},
                  {"Basic_Block_Id", "bb1"},
                  {"Likelihood", "check_will_fail"},
                  {"Assertion_Image", "x@7 >= 0 && y"},
                  {"Vn_Image", "v"},
                  {"Expected", "{0..}"},
                  {"Bad", "{-1}"},
                  {"Precomputed_Attributes", "TFTFFFFFFFFFTFFFFF"},
                  {"Callee_Module", "lib/G"},
                  {"Callee", "g(I)V"},
                  {"Callee_Assertion", "a >= 0"},
                  {"Callee_File_Name", "lib/G.java"},
                  {"Callee_Precondition_Index", "2"},
                  {"Callee_Line", "40"},
                  {"Callee_Soft", "T"},
                  {"Il_Line", "ignored"},
                  {"Readable_Text", "ignored too"},
                  {"Message_Key", "x >= 0 && y could be in {-1}-lib/G.gS"}},
                 2)
        .message({{"Subkind", "END_MODULE_ANNOTATION"},
                  {"Line", "99"},
                  {"Module_Name", "com/acme/A"},
                  {"CC12", "3"},
                  {"cc29", "4"}})
        .message({{"Subkind", "PRECONDITION_ANNOTATION"},
                  {"Line", "8"},
                  {"Procedure_Name", "f(I)V"},
                  {"Text", "x >= 0"}})
        .end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    ASSERT_EQ(ms.size(), 3u);
    const be_message_kind& check = be_kind(ms[0]);
    EXPECT_EQ(check.subkind(), S::PRECONDITION_CHECK);
    EXPECT_EQ(ms[0].srcpos, utils::messages::source_position(7, 12));
    EXPECT_EQ(check.likelihood(), error_likelihood_enum::CHECK_WILL_FAIL);
    EXPECT_EQ(text_of(check.assertion_image()), "x@7 >= 0 && y");
    // Letter n of the text sets bit n when it is a T. There are Ts at places 0, 2 and 12, which
    // gives 1 + 4 + 4096.
    EXPECT_EQ(check.precomputed_attributes().boolean_attributes, 0b1000000000101u);
    EXPECT_EQ(text_of(check.il_image()), "");  // the empty text, not null
    EXPECT_EQ(check.callee_srcpos().line(), 40);
    // Callee_Line was given without a column, so the position has a line and an unknown column.
    EXPECT_EQ(check.callee_srcpos().column(), utils::messages::unknown_column_number);
    EXPECT_EQ(check.callee_precondition_index(), 2);
    EXPECT_TRUE(check.soft_check());
    // The key stored in the file is the one the key rules give.
    EXPECT_EQ(ms[0].message_key, check.create_message_key(ms[0]));
    // A check without Text has a null text, while the missing IL image above is the empty text;
    // the two defaults differ.
    EXPECT_EQ(ms[0].text, utils::spellings::no_spelling);

    // In line order: 7, 8, 99.
    const be_message_kind& end = be_kind(ms[2]);
    // The number after CC selects the subkind counted: 12 is PRECONDITION_CHECK and 29 is
    // TAG_CHECK. The second was written "cc29", so letter case does not matter here either. The
    // total is 3 + 4.
    EXPECT_EQ(end.check_counts()[S::PRECONDITION_CHECK], 3);
    EXPECT_EQ(end.check_counts()[S::TAG_CHECK], 4);
    EXPECT_EQ(total_count_of_checks(end.check_counts()), 7);
    const be_message_kind& pre = be_kind(ms[1]);
    // Neither an index nor a soft mark was written, so these are the defaults: index 1 and not
    // soft.
    EXPECT_EQ(pre.index(), 1);
    EXPECT_FALSE(pre.soft());
    EXPECT_EQ(pre.module_name, utils::spellings::no_spelling);
}

// Texts read one after the other each keep their own spelling: texts alike
// in length and at both ends, texts that differ only in letter case, the
// empty text, and a text met again after others.
TEST_F(MessageReaderTest, EachTextKeepsItsOwnSpelling) {
    const std::vector<std::string> texts = {
        "com/acme/one/Widget",
        "com/acme/two/Widget",
        "com/acme/one/Widget",
        "com/acme/ONE/Widget",
        "Widget",
        "WIDGET",
        "",
        "x",
        "com/acme/one/Widget",
        std::string(300, 'a') + "b" + std::string(300, 'a'),
        std::string(300, 'a') + "c" + std::string(300, 'a'),
    };
    message_file_text file;
    file.begin_group(group("A.java"));
    // The procedure names run through the list forwards and the texts backwards, so a text meets
    // different neighbours in its two uses. The line number rises with i, which keeps message i at
    // place i and makes no two messages alike.
    for (std::size_t i = 0; i < texts.size(); ++i)
        file.message({{"Subkind", "PRECONDITION_ANNOTATION"},
                      {"Line", std::to_string(i + 1)},
                      {"Procedure_Name", texts[i]},
                      {"Text", texts[texts.size() - 1 - i]}});
    file.end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    ASSERT_EQ(ms.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(text_of(be_kind(ms[i]).procedure_name()), texts[i]) << i;
        EXPECT_EQ(text_of(ms[i].text), texts[texts.size() - 1 - i]) << i;
        // Compares the spelling itself, not just its characters: equal texts must share one
        // spelling with those interned elsewhere.
        EXPECT_EQ(ms[i].text, intern(texts[texts.size() - 1 - i])) << i;
    }
}

// Tabs, carriage returns and line ends in attribute values are written as
// character references, so they come back unchanged rather than as blanks.
TEST_F(MessageReaderTest, TabsReturnsAndLineEndsInValuesReadBackUnchanged) {
    // Besides the single characters there is a CR LF pair. XML turns a pair written literally into
    // one line end, so its return also shows that both characters survived.
    const std::string text = "a\tb\rc\nd\r\n\te";
    message_file_text file;
    file.begin_group(group("A.java"))
        .message({{"Subkind", "PRECONDITION_ANNOTATION"},
                  {"Line", "8"},
                  {"Procedure_Name", "f(I)V"},
                  {"Text", text}})
        .end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(text_of(ms[0].text), text);
}

// Attribute names are matched ignoring letter case however many spellings
// a file uses, and a name close to a known one is still refused after many
// known ones were read.
TEST_F(MessageReaderTest, AttributeNamesInManySpellings) {
    // The i-th spelling of a name: letter k upper case when bit k of i is set.
    auto spelled = [](std::string_view name, int i) {
        std::string out(name);
        int bit = 0;
        for (char& c : out) {
            // The letter is lowered first, so the result depends on i alone and not on how the
            // name was written.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            // The bit moves on only at a letter, because the increment is the last part of the
            // condition; an underscore uses up none. For i = 5, binary 101, "Line" becomes "LiNe".
            if (c >= 'a' && c <= 'z' && ((i >> bit++) & 1)) c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    };
    // "Line" has four letters and so 16 spellings, which come round again; the longer names go on
    // giving new ones for all 300 messages.
    constexpr int count = 300;
    auto module = [](int i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'm');
        return name;
    };
    message_file_text file;
    file.begin_group(group("A.java"));
    // Line and primary key both rise with i, so message i is found at place i after sorting.
    for (int i = 0; i < count; ++i) {
        file.message({{spelled("Subkind", i), "MODULE_ANNOTATION"},
                      {spelled("Line", i), std::to_string(i + 1)},
                      {spelled("Module_Name", i), module(i)},
                      {spelled("Primary_Key", i), std::to_string(i + 1)}});
    }
    file.end_group();
    inspection_info_record r = read(write("msgs.xml", file));
    auto ms = messages_of(entry(r, "A.java"));
    ASSERT_EQ(ms.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(ms[i].srcpos.line(), i + 1);
        EXPECT_EQ(text_of(be_kind(ms[i]).module_name), module(i));
    }

    message_file_text bad;
    bad.begin_group(group("B.java"));
    for (int i = 0; i < 20; ++i) bad.message(module_message(i + 1, "m", i + 1));
    // "Lines" begins with the known name "Line", so the whole name has to be compared for it to be
    // refused.
    bad.message({{"Subkind", "MODULE_ANNOTATION"}, {"Lines", "3"}});
    bad.end_group();
    try {
        read(write("bad-msgs.xml", bad));
        FAIL();
    } catch (const utils::constraint_error& e) {
        EXPECT_NE(std::string(e.message()).find("unknown attribute \"Lines\""), std::string::npos)
            << e.message();
    }
}

// A read that fails inside a group leaves that group's messages in the
// working pool; they never join a later file's group of the same name.
TEST_F(MessageReaderTest, MessagesOfAFailedReadDoNotJoinTheNextFile) {
    message_file_text bad;
    bad.begin_group(group("A.java"))
        .message(module_message(7, "stale/Module"))
        .message({{"Colour", "red"}})
        .end_group();
    EXPECT_THROW(read(write("bad-msgs.xml", bad)), utils::constraint_error);
    // The first message was already in the pool when the second one failed, and the group did not
    // reach its end, where its messages would have moved on.
    EXPECT_EQ(utils::messages::message_seqs::length(scratch_.messages), 1);

    message_file_text good;
    good.begin_group(group("A.java")).message(module_message(2, "fresh/Module")).end_group();
    inspection_info_record r = read(write("good-msgs.xml", good));
    auto ms = messages_of(entry(r, "A.java"));
    // The stale message named the same source file, so it would be found here if the new read had
    // not cleared the pool first.
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(text_of(be_kind(ms[0]).module_name), "fresh/Module");
}

// A read that fails frees every file's entry it made, the files read before
// the failing group as well as the failing group's own; a mapping freed by
// the caller goes the same way.
TEST_F(MessageReaderTest, AFailedReadFreesTheFilesItRead) {
    // The fixture has pools of its own, so the test compares with the number at the start and not
    // with zero.
    const std::size_t live = utils::storage_management::subpools::all_pools().length();
    message_file_text bad;
    bad.begin_group(group("A.java")).message(module_message(1)).end_group();
    bad.begin_group(group("B.java")).message(module_message(2)).end_group();
    // A and B are complete when the failure in C comes, so finished and unfinished entries are
    // both there to be released.
    bad.begin_group(group("C.java"))
        .message(module_message(3))
        .message({{"Colour", "red"}})
        .end_group();
    EXPECT_THROW(read_all_messages(write("bad-msgs.xml", bad), &scratch_), utils::constraint_error);
    EXPECT_EQ(utils::storage_management::subpools::all_pools().length(), live);

    message_file_text good;
    good.begin_group(group("A.java")).message(module_message(1)).end_group();
    good.begin_group(group("B.java")).message(module_message(2)).end_group();
    // Called directly instead of through the fixture's read. That would keep a second copy of the
    // pointer, and the freeing below would leave it pointing at a mapping that is gone.
    inspection_info_record r = read_all_messages(write("good-msgs.xml", good), &scratch_);
    EXPECT_EQ(file_count(r), 2);
    // Each source file has one pool, so two files add two.
    EXPECT_EQ(utils::storage_management::subpools::all_pools().length(), live + 2);
    free_all_messages(r.all_messages);
    // The caller's pointer is cleared, so it cannot be used again by mistake.
    EXPECT_EQ(r.all_messages, nullptr);
    EXPECT_EQ(utils::storage_management::subpools::all_pools().length(), live);
}

// A generated inspection with every subkind reads back completely, with the
// keys the key rules give; moving every line keeps every key.
TEST_F(MessageReaderTest, GeneratedInspectionReadsBackWithStableKeys) {
    // Generates an inspection, reads it back and returns its keys. The runs write their messages
    // into different directories, named after the shift, and differ in nothing but the line
    // numbers.
    auto keys_of = [&](std::int32_t shift) {
        test_support::inspection_description d;
        d.directory = dir_ / ("msgs" + std::to_string(shift));
        d.source_root = dir_ / "src";
        d.files = 4;
        // Twice the 44 subkinds expected below, so a file has room for each of them two times.
        d.messages_per_file = 88;
        d.lines_per_file = 200;
        d.line_shift = shift;
        d.partitions = 2;
        d.jar_every = 2;
        test_support::written_inspection w = test_support::write_message_directory(d);
        // A multiset, because a key may occur more than once; a key whose number of uses changed
        // would show as well.
        std::multiset<std::string> keys;
        std::set<int> subkinds;
        std::uint64_t count = 0;
        for (const auto& f : w.message_files) {
            inspection_info_record r = read(f.string());
            EXPECT_NE(r.default_lang, all_source_language::UNDEFINED_LANGUAGE);
            for (const std::string& name : w.source_file_names) {
                const messages_per_file* e = lookup_file(r, intern(name));
                // The inspection has two partitions, and a source file need not occur in both
                // message files.
                if (e == nullptr) continue;
                for (const auto& m : messages_of(*e)) {
                    const be_message_kind& k = be_kind(m);
                    subkinds.insert(pos(k.subkind()));
                    // Works the key out anew from the fields read back, so a field lost on the way
                    // would show up as a different key.
                    EXPECT_EQ(m.message_key, k.create_message_key(m)) << image(k.subkind());
                    // The subkind is joined to the key, so a message that kept its key but changed
                    // its subkind would be noticed.
                    keys.insert(text_of(m.message_key) + "|" + std::string(image(k.subkind())));
                    ++count;
                }
            }
        }
        EXPECT_EQ(count, w.message_count);
        EXPECT_EQ(subkinds.size(), 44u);
        EXPECT_TRUE(fs::exists(dir_ / "src" / "lib" / "classes.jar"));
        return keys;
    };
    // A key that depended on a line number would differ between the two runs, and the sets would
    // not be equal.
    EXPECT_EQ(keys_of(0), keys_of(25));
}

}  // namespace

// The bundled example reads cleanly and keeps covering every subkind; its
// sources lie where the message file says (one inside the archive).
TEST_F(MessageReaderTest, BundledExampleReadsWithEverySubkind) {
    // The build passes the top of the source tree in this macro, so the example is found from
    // whatever directory the test is started in.
    const fs::path top = TRINDLE_SOURCE_DIR;
    inspection_info_record r = read((top / "examples" / "msgs" / "msgs.xml").string());
    const char* const sources[] = {"examples/src/ada/parser1.adb", "examples/src/ada/router3.adb",
                                   "examples/src/com/acme/Widget0.java",
                                   "examples/src/lib/classes.jar/com/acme/Buffer2.java"};
    std::set<int> subkinds;
    for (const char* name : sources) {
        const messages_per_file* e = lookup_file(r, intern(name));
        ASSERT_NE(e, nullptr) << name;
        for (const auto& m : messages_of(*e)) subkinds.insert(pos(be_kind(m).subkind()));
        const std::string path = name;
        const std::size_t jar = path.find(".jar/");
        // A file inside an archive does not exist on disk by itself, so the path is cut after
        // ".jar" and the archive is looked for. The last source gives
        // "examples/src/lib/classes.jar".
        EXPECT_TRUE(fs::exists(top / (jar == std::string::npos ? path : path.substr(0, jar + 4))))
            << name;
    }
    // The four sources are counted together: it is the example as a whole that must show all 44
    // subkinds, not a single file.
    EXPECT_EQ(subkinds.size(), 44u);
}
