/*
 * Builds small archives in a private directory, some of them altered byte by byte, and reads them
 * back through the archive cache. get_zip_file opens an archive on first request and returns the
 * same object afterwards; extract_file and expand_wildcard then work on that object. The failure
 * tests tell apart an archive that cannot be opened, a member that is absent, one whose data is
 * damaged and one with an unsupported compression method. Since the cache outlives a single test,
 * the fixture closes all archives after each one.
 */
#include "utils/zip_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "utils/exceptions.hpp"

namespace fs = std::filesystem;
namespace zf = utils::zip_files;

namespace {

struct member {
    std::string name;
    std::string contents;
    zip_int32_t method;  // ZIP_CM_STORE or ZIP_CM_DEFLATE
};

// Writes an archive with the given members through the archive library.
void write_archive(const std::string& path, const std::vector<member>& members) {
    // The ASSERT macros return from the enclosing function without a value, so this helper has to
    // return void.
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& m : members) {
        // The last argument 0 leaves the buffer with the caller. The library reads it when
        // zip_close writes the archive, so members must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, m.contents.data(), m.contents.size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(za);
        ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), m.method, 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ZipFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests in one process
        // share the name, so leftovers are removed first.
        dir_ = fs::temp_directory_path() / ("zip_files_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // More than one test uses lib.jar under the same path. Without this call, a later test
        // would be given the archive cached by an earlier one.
        zf::close_all();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

const std::string java_text = "package p;\nclass A { int x; }\n";

TEST_F(ZipFilesTest, ExtractsStoredDeflatedAndEmptyMembers) {
    const std::string big(20000, 'z');
    const std::string jar = path("lib.jar");
    write_archive(jar, {{"p/A.java", java_text, ZIP_CM_STORE},
                        {"p/B.java", big, ZIP_CM_DEFLATE},
                        {"p/Empty.java", "", ZIP_CM_STORE}});
    ASSERT_LT(fs::file_size(jar), big.size());  // the big member really is deflated
    zf::zip_file& zip = zf::get_zip_file(jar);

    // The expected text is a std::string because some cases end in a NUL that belongs to the
    // result; a C string would lose it.
    struct extract_case {
        const char* member;
        bool add_nul;
        std::string expected;
    };
    // Each member is read with and without the extra NUL. The empty member shows the difference
    // best: length 0 against length 1.
    const extract_case cases[] = {
        {"p/A.java", false, java_text},
        {"p/A.java", true, java_text + '\0'},
        {"p/B.java", false, big},
        {"p/B.java", true, big + '\0'},
        {"p/Empty.java", false, ""},
        {"p/Empty.java", true, std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zip.extract_file(c.member, c.add_nul), c.expected)
            << c.member << " add_nul " << c.add_nul;
}

TEST_F(ZipFilesTest, MissingMemberAndCaseOfNames) {
    const std::string jar = path("lib.jar");
    write_archive(jar, {{"p/A.java", "upper", ZIP_CM_STORE}, {"p/a.java", "lower", ZIP_CM_DEFLATE}});
    zf::zip_file& zip = zf::get_zip_file(jar);
    // Interned names reach the same archive and members.
    EXPECT_EQ(&zf::get_zip_file(utils::spellings::intern(jar)), &zip);
    EXPECT_EQ(zf::extract_file(zip, utils::spellings::intern("p/a.java"), true),
              std::string("lower") + '\0');
    EXPECT_EQ(zip.extract_file("p/A.java", false), "upper");
    EXPECT_EQ(zip.extract_file("p/a.java", false), "lower");
    // Near misses: wrong case in the directory, wrong case in the extension, an absent file, a
    // name without its directory, and the empty name.
    for (const char* missing : {"P/A.java", "p/A.JAVA", "p/C.java", "A.java", ""})
        EXPECT_THROW(zip.extract_file(missing, true), utils::file_not_found) << missing;

    // Archive names are exact-case keys: a second archive differing only in
    // case is a different object with its own members.
    const std::string other = path("Lib.jar");
    write_archive(other, {{"q/Q.java", "q", ZIP_CM_STORE}});
    zf::zip_file& zip2 = zf::get_zip_file(other);
    EXPECT_NE(&zip, &zip2);
    EXPECT_EQ(zip2.name(), other);
    EXPECT_THROW(zip2.extract_file("p/A.java", false), utils::file_not_found);
}

TEST_F(ZipFilesTest, ArchiveIsReadOnceAndCached) {
    const std::string jar = path("once.jar");
    write_archive(jar, {{"A.java", java_text, ZIP_CM_DEFLATE}});
    ::utimbuf times{1000000000, 1000000000};
    // Set before the archive is first opened, since the file is removed afterwards and its time
    // could no longer be read.
    ASSERT_EQ(::utime(jar.c_str(), &times), 0);
    zf::zip_file& first = zf::get_zip_file(jar);
    // Once read, the archive no longer needs its file: the cached directory
    // and the open archive serve every later request.
    fs::remove(jar);
    zf::zip_file& second = zf::get_zip_file(jar);
    EXPECT_EQ(&first, &second);
    zf::timestamp time = 0;
    EXPECT_EQ(second.extract_file("A.java", false, time), java_text);
    // The time handed back is that of the archive file, as set above, not one recorded for the
    // member.
    EXPECT_EQ(time, 1000000000);
    EXPECT_EQ(second.time(), 1000000000);
}

TEST_F(ZipFilesTest, UnreadableArchivesRaiseAndAreNotCached) {
    const std::string missing = path("missing.jar");
    EXPECT_THROW(zf::get_zip_file(missing), zf::zip_file_error);
    const std::string garbage = path("garbage.zip");
    write_bytes(garbage, "this is not an archive at all");
    try {
        zf::get_zip_file(garbage);
        FAIL() << "no exception";
    } catch (const zf::zip_file_error& e) {
        EXPECT_STREQ(e.name(), "UTILS.ZIP_FILES.ZIP_FILE_ERROR");
        // The message has to name the archive, so that a user can tell which file was bad.
        EXPECT_NE(e.message().find(garbage), std::string::npos) << e.message();
    }
    // Nothing was cached: once the archive exists it is read.
    write_archive(missing, {{"x", "y", ZIP_CM_STORE}});
    EXPECT_EQ(zf::get_zip_file(missing).extract_file("x", false), "y");
}

TEST_F(ZipFilesTest, DamagedMemberRaisesAndSetsTime) {
    const std::string jar = path("damaged.jar");
    const std::string payload = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Stored without compression, so the payload appears literally in the file and can be found
    // and altered.
    write_archive(jar, {{"p/D.java", payload, ZIP_CM_STORE}, {"p/Ok.java", "fine", ZIP_CM_STORE}});
    std::string bytes = read_bytes(jar);
    const auto at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Replaces the character '5' with another single byte, so the sizes and offsets in the archive
    // still hold and only the checksum disagrees.
    bytes[at + 5] = '#';  // the checksum no longer fits
    write_bytes(jar, bytes);
    ::utimbuf times{1234567890, 1234567890};
    // Comes after write_bytes, because rewriting the file would change its time again.
    ASSERT_EQ(::utime(jar.c_str(), &times), 0);

    // Opening succeeds in spite of the damage; it is noticed only when that member is extracted.
    zf::zip_file& zip = zf::get_zip_file(jar);
    zf::timestamp time = 0;
    try {
        zip.extract_file("p/D.java", true, time);
        FAIL() << "damaged member was returned";
    } catch (const zf::zip_file_error& e) {
        EXPECT_NE(e.message().find(jar + "/p/D.java"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("damaged"), std::string::npos) << e.message();
    }
    // The time is filled in even when extraction fails, and the other member remains readable.
    EXPECT_EQ(time, 1234567890);
    EXPECT_EQ(zip.extract_file("p/Ok.java", false), "fine");
}

TEST_F(ZipFilesTest, LegacyCompressionIsAnUnreadableMember) {
    const std::string jar = path("legacy.zip");
    write_archive(jar, {{"Old.java", "old text", ZIP_CM_STORE}});
    std::string bytes = read_bytes(jar);
    // Mark the member as imploded in both its local and central headers.
    const auto local = bytes.find(std::string("PK\x03\x04", 4));
    const auto central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // In the local header the method follows 4 bytes of signature, 2 of version and 2 of flags,
    // hence offset 8. The central header has one more 2-byte version field, hence 10. Only the low
    // byte is written; the high one is already 0 for a stored member.
    bytes[local + 8] = ZIP_CM_IMPLODE;
    bytes[central + 10] = ZIP_CM_IMPLODE;
    write_bytes(jar, bytes);

    try {
        zf::get_zip_file(jar).extract_file("Old.java", false);
        FAIL() << "imploded member was returned";
    } catch (const zf::unreadable_member& e) {
        EXPECT_STREQ(e.name(), "UTILS.ZIP_FILES.UNREADABLE_MEMBER");
        EXPECT_EQ(e.message(),
                  " " + jar + "/Old.java: unreadable member (imploded, a legacy compression method)");
    }
}

TEST_F(ZipFilesTest, ExpandWildcardListsMatchingMembers) {
    const std::string jar = path("w.jar");
    write_archive(jar, {{"p/A.java", "a", ZIP_CM_STORE},
                        {"p/B.class", "b", ZIP_CM_STORE},
                        {"q/C.java", "c", ZIP_CM_DEFLATE}});
    // Starts with an entry to show that matches are appended and earlier results kept.
    std::vector<std::string> result{"kept"};
    zf::get_zip_file(jar).expand_wildcard("*.java", false, false, true, result);
    // The star also matches across a slash, and each result is the archive path, a slash and the
    // member name.
    EXPECT_EQ(result, (std::vector<std::string>{"kept", jar + "/p/A.java", jar + "/q/C.java"}));
    result.clear();
    zf::get_zip_file(jar).expand_wildcard("*.txt", false, false, false, result);
    EXPECT_TRUE(result.empty());  // members, but none matching: no failure

    const std::string empty = path("empty.zip");
    // The smallest archive: just the end record, a 4-byte signature and 18 zero bytes, so 22 bytes
    // with no members.
    write_bytes(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    try {
        zf::get_zip_file(empty).expand_wildcard("*.java", false, false, false, result);
        FAIL() << "empty archive gave no failure";
    } catch (const utils::file_not_found& e) {
        // The message names the pattern and not the archive.
        EXPECT_EQ(e.message(), " *.java: file not found");
    }
}

}  // namespace
