/*
 * Checks how a source text is fetched by name, either from a plain file or from a member of an
 * archive whose path forms the front of the name. The text comes back unchanged with one NUL
 * added. A plain file that does not exist yields a fixed placeholder text, but trouble with an
 * archive or a directory is thrown as an exception.
 */
#include "st/lister_utils.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/scratch_directory.hpp"
#include "utils/zip_files.hpp"

namespace {

namespace fs = std::filesystem;

class ReadSourceFile : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so archives are closed while the
    // scratch directory still exists.
    void TearDown() override { utils::zip_files::close_all(); }
    std::string path(const std::string& name) const { return scratch_.file(name); }
    void write(const std::string& name, const std::string& bytes) const {
        scratch_.write_file(name, bytes);
    }
    // Returns void because the ASSERT macros leave the function with a plain return. Such a
    // failure ends only this helper, not the calling test.
    void write_archive(const std::string& name, const std::string& member,
                       const std::string& text) {
        int error = 0;
        zip_t* za = zip_open(path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr);
        // The last argument 0 leaves the buffer with the caller. The bytes are read when
        // zip_close() writes the archive, so text must live until then.
        zip_source_t* src = zip_source_buffer(za, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(za), 0);
    }

    test_support::scratch_directory scratch_{"read_source_file"};
};

// The doubled backslash puts a backslash and a zero digit into the text, not a NUL byte. The \r\n
// shows that line ends are not converted.
const std::string java_text = "package p;\r\nclass A { char c = '\\0'; }\n";

TEST_F(ReadSourceFile, PlainFilesAndArchiveMembersEndInOneNul) {
    write("A.java", java_text);
    write_archive("lib.jar", "p/A.java", java_text);
    write_archive("web.war", "WEB-INF/B.java", "class B {}");
    write("empty.adb", "");
    EXPECT_EQ(st::lister_utils::read_source_file(path("A.java")), java_text + '\0');
    EXPECT_EQ(st::lister_utils::read_source_file(path("lib.jar/p/A.java")), java_text + '\0');
    // The length 11 is 10 characters plus the NUL; without it the string would stop before the
    // NUL.
    EXPECT_EQ(st::lister_utils::read_source_file(path("web.war/WEB-INF/B.java")),
              std::string("class B {}\0", 11));
    EXPECT_EQ(st::lister_utils::read_source_file(path("empty.adb")), std::string(1, '\0'));
}

TEST_F(ReadSourceFile, AMissingFileGivesThePlaceholder) {
    const std::string text = st::lister_utils::read_source_file(path("Gone.java"));
    // 48 counts the 47 visible and blank characters, newline included, plus the closing NUL.
    EXPECT_EQ(text, std::string(" Quillmark Auditra: No source file available. \n\0", 48));
    EXPECT_EQ(text, st::lister_utils::empty_orig_source_file);
    // Names that lead to no file in other ways.
    write("A.java", java_text);
    // A link whose target is missing, a plain file used as a directory and a missing directory all
    // count as a missing file.
    fs::create_symlink(path("Gone.java"), path("Link.java"));
    for (const char* name : {"Link.java", "A.java/B.java", "Gone/B.java"})
        EXPECT_EQ(st::lister_utils::read_source_file(path(name)),
                  st::lister_utils::empty_orig_source_file)
            << name;
}

// A member absent from a readable archive is file_not_found; an archive that is damaged or absent
// is zip_file_error. Neither falls back to the placeholder.
TEST_F(ReadSourceFile, ArchivesThatCannotBeReadAreFailures) {
    write_archive("lib.jar", "p/A.java", java_text);
    write("damaged.zip", "this is not an archive");
    EXPECT_THROW(st::lister_utils::read_source_file(path("lib.jar/p/Gone.java")),
                 utils::file_not_found);
    EXPECT_THROW(st::lister_utils::read_source_file(path("damaged.zip/p/A.java")),
                 utils::zip_files::zip_file_error);
    EXPECT_THROW(st::lister_utils::read_source_file(path("missing.sar/p/A.java")),
                 utils::zip_files::zip_file_error);
}

TEST_F(ReadSourceFile, ASourceNameThatIsADirectoryIsAFailureNamingIt) {
    std::filesystem::create_directories(path("Dir.java"));
    try {
        (void)st::lister_utils::read_source_file(path("Dir.java"));
        // Reached only when the read returns, since the expected outcome is the exception.
        FAIL() << "a directory read as a source";
    } catch (const utils::constraint_error& e) {
        EXPECT_EQ(e.message(), " " + path("Dir.java") + ": cannot read: Is a directory");
    }
}

}  // namespace
