/*
 * Checks reading of zip archives: extraction, name lookup, caching, wildcard expansion and the
 * refusal of archives whose headers do not fit their data. Archives are written with libzip into a
 * scratch directory, and for the failure cases their bytes are then patched in place. get_zip_file
 * keeps an opened archive under its exact name, so a file has to be complete before its first
 * request, and the fixture closes all archives after each test. The size checks extract in a child
 * process with limited memory, so that trusting a false size shows up as a failed result instead
 * of exhausting the machine.
 */
#include "utils/zip_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "support/sanitizers.hpp"
#include "support/scratch_directory.hpp"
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
    // The ASSERT macros need a void function and return only from this helper, so a calling test
    // goes on after a failure here.
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& m : members) {
        // The final 0 tells libzip not to free the buffer, which it merely borrows: members must
        // stay alive until zip_close has read it.
        zip_source_t* src = zip_source_buffer(za, m.contents.data(), m.contents.size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(za);
        ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), m.method, 0), 0);
    }
    // libzip writes the file only now; before this call succeeds there is no archive to open.
    ASSERT_EQ(zip_close(za), 0);
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file when the
// function returns.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ZipFilesTest : public ::testing::Test {
protected:
    // Cached archives would otherwise outlive the test and answer for a later file of the same
    // name. This runs before scratch_ is destroyed, so the archives are closed first. References
    // obtained from get_zip_file must not be used afterwards.
    void TearDown() override { zf::close_all(); }
    std::string path(const std::string& name) const { return scratch_.file(name); }

    test_support::scratch_directory scratch_{"zip_files_test"};
};

const std::string java_text = "package p;\nclass A { int x; }\n";

TEST_F(ZipFilesTest, ExtractsStoredDeflatedAndEmptyMembers) {
    const std::string big(20000, 'z');
    // Larger than the first buffer of an extraction, which grows as bytes
    // arrive: every byte must land in its place.
    std::string large;
    // Running numbers leave no two blocks alike, so a block copied to the wrong place changes the
    // result. The length is a little over 2.5 MiB (2,621,447 bytes or slightly more), not a round
    // power of two.
    for (int i = 0; large.size() < (5u << 19) + 7; ++i) large += std::to_string(i) + ' ';
    const std::string jar = path("lib.jar");
    write_archive(jar, {{"p/A.java", java_text, ZIP_CM_STORE},
                        {"p/B.java", big, ZIP_CM_DEFLATE},
                        {"p/Empty.java", "", ZIP_CM_STORE}});
    ASSERT_LT(fs::file_size(jar), big.size());  // the big member really is deflated
    const std::string large_jar = path("large.jar");
    write_archive(large_jar, {{"p/Large.java", large, ZIP_CM_DEFLATE},
                              {"p/LargeStored.java", large, ZIP_CM_STORE}});
    zf::zip_file& zip = zf::get_zip_file(jar);
    zf::zip_file& large_zip = zf::get_zip_file(large_jar);

    struct extract_case {
        zf::zip_file& zip;
        const char* member;
        bool add_nul;
        std::string expected;
    };
    // add_nul puts one NUL after the contents, so even the empty member comes back with length 1.
    // The stored and deflated forms of the large text must give the same bytes.
    const extract_case cases[] = {
        {zip, "p/A.java", false, java_text},
        {zip, "p/A.java", true, java_text + '\0'},
        {zip, "p/B.java", false, big},
        {zip, "p/B.java", true, big + '\0'},
        {zip, "p/Empty.java", false, ""},
        {zip, "p/Empty.java", true, std::string(1, '\0')},
        {large_zip, "p/Large.java", false, large},
        {large_zip, "p/Large.java", true, large + '\0'},
        {large_zip, "p/LargeStored.java", true, large + '\0'},
    };
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    for (const auto& c : cases)
        EXPECT_TRUE(c.zip.extract_file(c.member, c.add_nul) == c.expected)
            << c.member << " add_nul " << c.add_nul;
}

TEST_F(ZipFilesTest, MissingMemberAndCaseOfNames) {
    const std::string jar = path("lib.jar");
    // Two names that differ only in case must remain two members with their own contents.
    write_archive(jar,
                  {{"p/A.java", "upper", ZIP_CM_STORE}, {"p/a.java", "lower", ZIP_CM_DEFLATE}});
    zf::zip_file& zip = zf::get_zip_file(jar);
    // Interned names reach the same archive and members.
    EXPECT_EQ(&zf::get_zip_file(utils::spellings::intern(jar)), &zip);
    EXPECT_EQ(zf::extract_file(zip, utils::spellings::intern("p/a.java"), true),
              std::string("lower") + '\0');
    EXPECT_EQ(zip.extract_file("p/A.java", false), "upper");
    EXPECT_EQ(zip.extract_file("p/a.java", false), "lower");
    // Wrong case, an unknown name, a name without its directory and an empty name all count as
    // absent, which is file_not_found and not an archive error.
    for (const char* missing : {"P/A.java", "p/A.JAVA", "p/C.java", "A.java", ""})
        EXPECT_THROW(zip.extract_file(missing, true), utils::file_not_found) << missing;

    // Archive names are exact-case keys: a second archive differing only in
    // case is a different object with its own members.
    const std::string other = path("Lib.jar");
    // This has to be a separate file, so the test needs a file system that tells upper and lower
    // case apart.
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
    // The time is set before the first request, because the archive's time must still be known
    // after the file is gone.
    ASSERT_EQ(::utime(jar.c_str(), &times), 0);
    zf::zip_file& first = zf::get_zip_file(jar);
    // Once read, the archive no longer needs its file: the cached directory
    // and the open archive serve every later request.
    fs::remove(jar);
    // Any attempt to open the file again would fail now that it is removed.
    zf::zip_file& second = zf::get_zip_file(jar);
    EXPECT_EQ(&first, &second);
    zf::timestamp time = 0;
    EXPECT_EQ(second.extract_file("A.java", false, time), java_text);
    // The time reported for a member is that of the archive file, as set above.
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
        // The message has to name the archive that could not be read.
        EXPECT_NE(e.message().find(garbage), std::string::npos) << e.message();
    }
    // Nothing was cached: once the archive exists it is read.
    write_archive(missing, {{"x", "y", ZIP_CM_STORE}});
    EXPECT_EQ(zf::get_zip_file(missing).extract_file("x", false), "y");
}

TEST_F(ZipFilesTest, DamagedMemberRaisesAndSetsTime) {
    const std::string jar = path("damaged.jar");
    // The member is stored, not deflated, so this text appears unchanged in the file and can be
    // found and altered there.
    const std::string payload = "0123456789abcdefghijklmnopqrstuvwxyz";
    write_archive(jar, {{"p/D.java", payload, ZIP_CM_STORE}, {"p/Ok.java", "fine", ZIP_CM_STORE}});
    std::string bytes = read_bytes(jar);
    const auto at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // One character replaces another, '5' becoming '#', so sizes and offsets stay valid and only
    // the checksum can reveal the change.
    bytes[at + 5] = '#';  // the checksum no longer fits
    write_bytes(jar, bytes);
    ::utimbuf times{1234567890, 1234567890};
    // This must follow the last write, which would set a new modification time.
    ASSERT_EQ(::utime(jar.c_str(), &times), 0);

    // Opening succeeds: the directory is intact, and the damage is noticed only when the member's
    // data is read.
    zf::zip_file& zip = zf::get_zip_file(jar);
    zf::timestamp time = 0;
    try {
        zip.extract_file("p/D.java", true, time);
        FAIL() << "damaged member was returned";
    } catch (const zf::zip_file_error& e) {
        EXPECT_NE(e.message().find(jar + "/p/D.java"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("damaged"), std::string::npos) << e.message();
    }
    // The out parameter is set even though the extraction raised.
    EXPECT_EQ(time, 1234567890);
    // One damaged member does not make the rest of the archive unusable.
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
    // The method field is at offset 8 of a local header and at 10 of a central one. Writing the
    // low byte is enough, because a stored member has method 0 and the high byte is already zero.
    bytes[local + 8] = ZIP_CM_IMPLODE;
    bytes[central + 10] = ZIP_CM_IMPLODE;
    write_bytes(jar, bytes);

    try {
        zf::get_zip_file(jar).extract_file("Old.java", false);
        FAIL() << "imploded member was returned";
    } catch (const zf::unreadable_member& e) {
        EXPECT_STREQ(e.name(), "UTILS.ZIP_FILES.UNREADABLE_MEMBER");
        EXPECT_EQ(
            e.message(),
            " " + jar + "/Old.java: unreadable member (imploded, a legacy compression method)");
    }
}

TEST_F(ZipFilesTest, ExpandWildcardListsMatchingMembers) {
    const std::string jar = path("w.jar");
    write_archive(jar, {{"p/A.java", "a", ZIP_CM_STORE},
                        {"p/B.class", "b", ZIP_CM_STORE},
                        {"q/C.java", "c", ZIP_CM_DEFLATE}});
    // The existing entry shows that matches are appended and the vector is not cleared.
    std::vector<std::string> result{"kept"};
    zf::get_zip_file(jar).expand_wildcard("*.java", false, false, true, result);
    // The pattern also matches names inside directories, and each result is the archive's path, a
    // slash and the member's name.
    EXPECT_EQ(result, (std::vector<std::string>{"kept", jar + "/p/A.java", jar + "/q/C.java"}));
    result.clear();
    zf::get_zip_file(jar).expand_wildcard("*.txt", false, false, false, result);
    EXPECT_TRUE(result.empty());  // members, but none matching: no failure

    const std::string empty = path("empty.zip");
    // An archive without members is just its end-of-directory record: the 4-byte signature and 18
    // zero bytes, 22 in all.
    write_bytes(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    try {
        zf::get_zip_file(empty).expand_wildcard("*.java", false, false, false, result);
        FAIL() << "empty archive gave no failure";
    } catch (const utils::file_not_found& e) {
        // Having no members at all raises, while the case above, members but no match, just adds
        // nothing.
        EXPECT_EQ(e.message(), " *.java: file not found");
    }
}

// ------------------------------------------------------------ hostile members

// Little-endian fields of the archive headers.
std::uint64_t get_le(const std::string& bytes, std::size_t at, int width) {
    // Goes from the highest byte down, so the bytes 34 12 give 0x1234. The cast to unsigned char
    // prevents sign extension of bytes above 127, and at() raises for a position outside the
    // archive.
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

void put_le(std::string& bytes, std::size_t at, int width, std::uint64_t v) {
    // Bits beyond the width are dropped: 2 to the power 32 written at width 4 leaves four zero
    // bytes.
    for (int i = 0; i < width; ++i, v >>= 8)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(v & 0xFF);
}

std::string le(int width, std::uint64_t v) {
    std::string s(static_cast<std::size_t>(width), '\0');
    put_le(s, 0, width, v);
    return s;
}

// An archive of one member, written by the archive library, whose header
// fields are then changed in place.  The local header is at offset 0; the
// central header is found through the end-of-directory record (the archive
// has no comment).
class one_member_archive {
public:
    // Keeps its own copy of the bytes, so one good archive can serve as the start of many patched
    // ones.
    explicit one_member_archive(std::string bytes) : bytes_(std::move(bytes)) {}

    // Recorded compressed and uncompressed sizes, in both headers.
    void set_sizes(std::uint64_t compressed, std::uint64_t size) {
        // The central header has an additional 2-byte version field near its start, so its fields
        // lie two bytes further on than the same fields of the local header: 20 and 24 instead of
        // 18 and 22.
        put_le(bytes_, local_ + 18, 4, compressed);
        put_le(bytes_, local_ + 22, 4, size);
        put_le(bytes_, central() + 20, 4, compressed);
        put_le(bytes_, central() + 24, 4, size);
    }
    std::uint64_t compressed_size() const { return get_le(bytes_, central() + 20, 4); }
    // The 32-bit size fields say "see the zip64 field", which both headers
    // gain, holding the compressed size and the given uncompressed size.
    void set_zip64_size(std::uint64_t size) {
        // Has to be read before set_sizes overwrites the field with the marker 0xFFFFFFFF.
        const std::uint64_t compressed = compressed_size();
        // The field is 20 bytes: id 1, a data length of 16, then the uncompressed size before the
        // compressed one, 8 bytes each.
        const std::string field = le(2, 1) + le(2, 16) + le(8, size) + le(8, compressed);
        set_sizes(0xFFFFFFFF, 0xFFFFFFFF);
        // The central header is extended first, while the recorded offset to it still holds. In
        // that header the extra length is at 30 and the fixed part is 46 bytes long; in the local
        // one these are 28 and 30.
        add_extra(central(), 30, 46, field);
        // The central directory has grown, so its size in the end record grows by the same 20
        // bytes.
        put_le(bytes_, end() + 12, 4, get_le(bytes_, end() + 12, 4) + field.size());
        add_extra(local_, 28, 30, field);
        // The insertion in the local header has pushed the central directory back. Until its
        // recorded offset is raised here, central() gives a wrong position.
        put_le(bytes_, end() + 16, 4, get_le(bytes_, end() + 16, 4) + field.size());
    }
    // General-purpose flag bits, in both headers.
    void set_flags(std::uint16_t flags) {
        // Bit 0 marks a member as encrypted; the encrypted row of the size test sets just that
        // bit.
        put_le(bytes_, local_ + 6, 2, flags);
        put_le(bytes_, central() + 8, 2, flags);
    }
    const std::string& bytes() const { return bytes_; }

private:
    // Without an archive comment the end record is exactly 22 bytes long and closes the file, so
    // this stays right after insertions.
    std::size_t end() const { return bytes_.size() - 22; }
    // Reads the directory's recorded offset; with a single member the directory starts with that
    // member's header.
    std::size_t central() const { return get_le(bytes_, end() + 16, 4); }
    // Inserts field at the end of the extra fields of the header at `header`,
    // whose name length is at +(length_at - 2) and extra length at length_at.
    void add_extra(std::size_t header, std::size_t length_at, std::size_t fixed,
                   const std::string& field) {
        const std::uint64_t name = get_le(bytes_, header + length_at - 2, 2);
        const std::uint64_t extra = get_le(bytes_, header + length_at, 2);
        // The insertion point lies behind the length fields, so the position written on the next
        // line has not moved.
        bytes_.insert(header + fixed + name + extra, field);
        put_le(bytes_, header + length_at, 2, extra + field.size());
    }

    std::string bytes_;
    static constexpr std::size_t local_ = 0;
};

// A member source of `size` zero bytes, made as they are read.
zip_int64_t zeros_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    // The state is the caller's count of bytes still to come, which must stay alive as long as
    // libzip may read from the source.
    auto& left = *static_cast<std::uint64_t*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return 0;
        case ZIP_SOURCE_READ: {
            // Once nothing is left this is 0, which tells libzip that the data has ended.
            const std::uint64_t n = std::min<std::uint64_t>(left, length);
            std::memset(data, 0, n);
            left -= n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // Before reading starts, the count left is the full size of the member.
            st->size = left;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_SUPPORTS:
            // Announces sequential reading only, without seeking; the -1 ends the list. Close,
            // error and free need no work and end in the default case.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return 0;
    }
}

// An archive whose member p/A.java is `size` deflated zeros.
void write_zeros_archive(const std::string& path, std::uint64_t size) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    // The source keeps a pointer to this local variable, and the data is produced during
    // zip_close, so the archive has to be closed before the function returns.
    std::uint64_t left = size;
    zip_source_t* src = zip_source_function(za, zeros_source, &left);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(za, "p/A.java", src, 0);
    ASSERT_GE(index, 0) << zip_strerror(za);
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Runs f in a child process whose address space is limited to 512 MB and
// gives "<exception name>:<message>", or "extracted <n> bytes" when f
// returns.  AddressSanitizer reserves far more address space for its shadow
// memory than the limit, so its builds run the child without the limit.
std::string in_limited_child(const std::function<std::string()>& f) {
    int fds[2];
    // The result travels through this pipe: the child writes to fds[1] and the parent reads from
    // fds[0].
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
#if !TRINDLE_UNDER_ADDRESS_SANITIZER
        // Set after the fork, so the 536,870,912-byte limit binds the child alone.
        const rlimit limit{512ul << 20, 512ul << 20};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        std::string result;
        try {
            // Only the length is sent back, since the contents can be large.
            result = "extracted " + std::to_string(f().size()) + " bytes";
        } catch (const utils::exceptions::exception& e) {
            result = std::string(e.name()) + ":" + e.message();
        } catch (const std::bad_alloc&) {
            // Running into the memory limit becomes an ordinary result text, which then fails the
            // comparison in the test.
            result = "std::bad_alloc";
        } catch (...) {
            result = "unknown exception";
        }
        // write may take only part of the text, hence the loop. The child then leaves through
        // _exit, so it runs neither the fixture's clean-up nor exit handlers and does not flush
        // output buffers copied from the parent.
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now; with it open, the read loop would wait forever
    // for the end of the data.
    std::string result;
    char buffer[4096];
    // Reading comes before waitpid: a child blocked on a full pipe would not end, and both
    // processes would wait for each other.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash or signal is added to the text, so it cannot pass for a normal result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " [child ended with status " + std::to_string(status) + "]";
    return result;
}

TEST_F(ZipFilesTest, RecordedSizesAreCheckedAgainstTheDataPresent) {
    const std::string text(3000, 'x');
    write_archive(path("deflated.jar"), {{"p/A.java", text, ZIP_CM_DEFLATE}});
    write_archive(path("stored.jar"), {{"p/A.java", text, ZIP_CM_STORE}});
    const std::string deflated = read_bytes(path("deflated.jar"));
    const std::string stored = read_bytes(path("stored.jar"));
    // 1 GiB of zeros deflates to about 1 MB, within deflate's ratio.
    const std::uint64_t gib = std::uint64_t{1} << 30;
    write_zeros_archive(path("bomb.jar"), gib);
    const std::string bomb = read_bytes(path("bomb.jar"));
    ASSERT_LT(bomb.size(), 2u << 20);

    using patch = std::function<void(one_member_archive&)>;
    // Keeps the true compressed size and changes only the recorded uncompressed one. The inner
    // lambda copies size, because it runs after this call has returned.
    const auto sizes = [](std::uint64_t size) {
        return [size](one_member_archive& a) { a.set_sizes(a.compressed_size(), size); };
    };
    const auto zip64 = [](std::uint64_t size) {
        return [size](one_member_archive& a) { a.set_zip64_size(size); };
    };
    struct row {
        const char* what;
        // A reference, so the archive strings above must outlive the table.
        const std::string& good;
        patch change;
        const char* name;    // the exception's, or null when the member is returned
        std::string detail;  // the start of what follows "<archive>/p/A.java: "
    };
    const char* const error = "UTILS.ZIP_FILES.ZIP_FILE_ERROR";
    const auto unchanged = [](one_member_archive&) {};
    // The good archives give 3,000 bytes plus the NUL. 0xFFFFFFFE is the largest size a 32-bit
    // field can state, as 0xFFFFFFFF refers to zip64. Sizes that the compressed data could not
    // produce are refused on that ground. The 1 GiB member has a plausible ratio, so it is caught
    // by the limit of 268,435,456 bytes or, when a smaller size is recorded, by producing more
    // data than that size allows.
    const row rows[] = {
        {"unchanged deflated", deflated, unchanged, nullptr, "extracted 3001 bytes"},
        {"unchanged stored", stored, unchanged, nullptr, "extracted 3001 bytes"},
        {"deflated, 4 GiB", deflated, zip64(std::uint64_t{1} << 32), error,
         "damaged archive: recorded size 4,294,967,296 is more than compressed size"},
        {"deflated, 4 GiB less 2, without zip64", deflated, sizes(0xFFFFFFFE), error,
         "damaged archive: recorded size 4,294,967,294 is more than compressed size"},
        {"deflated, 2 GiB", deflated, sizes(std::uint64_t{1} << 31), error,
         "damaged archive: recorded size 2,147,483,648 is more than compressed size"},
        {"stored, 4 GiB", stored, zip64(std::uint64_t{1} << 32), error,
         "damaged archive: recorded size 4,294,967,296 differs from the stored size 3,000"},
        {"stored, both sizes 4 GiB less 2", stored,
         [](one_member_archive& a) { a.set_sizes(0xFFFFFFFE, 0xFFFFFFFE); }, error,
         "damaged archive: compressed size 4,294,967,294 is more than the archive's"},
        {"zip64 2^62", deflated, zip64(std::uint64_t{1} << 62), error,
         "damaged archive: recorded size 4,611,686,018,427,387,904 is more than compressed size"},
        {"zip64 2^64-1", deflated, zip64(UINT64_MAX), error,
         "damaged archive: recorded size 18,446,744,073,709,551,615 is more than compressed size"},
        {"1 GiB of zeros, recorded as such", bomb, unchanged, error,
         "member too large (1,073,741,824 bytes, more than 268,435,456)"},
        {"1 GiB of zeros, recorded as 1 KiB", bomb, sizes(1024), error,
         "damaged archive: member longer than its recorded size"},
        {"1 GiB of zeros, recorded as the largest member", bomb, sizes(zf::max_member_size), error,
         "damaged archive: member longer than its recorded size"},
        {"encrypted", deflated, [](one_member_archive& a) { a.set_flags(1); },
         "UTILS.ZIP_FILES.UNREADABLE_MEMBER", "unreadable member (encrypted)"},
    };
    int number = 0;
    for (const auto& r : rows) {
        // Starts from an unpatched copy, so changes do not add up from row to row.
        one_member_archive archive(r.good);
        r.change(archive);
        const std::string jar = path("case" + std::to_string(++number) + ".jar");
        write_bytes(jar, archive.bytes());
        // The archive is opened inside the child, so the parent's cache does not hold it.
        const std::string result =
            in_limited_child([&] { return zf::get_zip_file(jar).extract_file("p/A.java", true); });
        const std::string expected =
            r.name == nullptr ? r.detail
                              : std::string(r.name) + ": " + jar + "/p/A.java: " + r.detail;
        // Only the beginning is compared, because some details stop before a compressed size that
        // depends on the compressor.
        EXPECT_EQ(result.substr(0, expected.size()), expected) << r.what << "\n" << result;
    }
}

}  // namespace
