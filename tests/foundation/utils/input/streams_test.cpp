/*
 * Runs the same expectations over text held in memory and text read from a file, so that both
 * kinds of stream split lines, fill blocks and report their end alike. Reading goes through one
 * shared interface: end_of_stream is asked first, then get, get_line or read. The character and
 * line calls raise an error at the end, while the block read returns a short count. The file cases
 * concentrate on the 4096-character buffer, on the one-character look-ahead and on input arriving
 * in pieces; the last test covers the file layer with its movable index.
 */
#include "utils/input/files.hpp"
#include "utils/input/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/input/streams/storage.hpp"

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace in = utils::input::streams;

struct line_case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

// A line end is CR or LF, plus the other of the two if it follows directly. So in LF CR LF the CR
// belongs to the first LF and the last LF ends an empty line, whereas CR CR never pairs. A final
// line without a terminator still counts, and a terminator at the very end starts no further line.
const std::vector<line_case>& line_cases() {
    static const std::vector<line_case> cases = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF CR", "a\n\rb\n\r", {"a", "b"}},
        {"mixed", "a\r\nb\n\rc", {"a", "b", "c"}},
        {"empty line between", "a\n\nb", {"a", "", "b"}},
        {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
        {"LF CR LF: partner swallowed once", "a\n\r\nb", {"a", "", "b"}},
        {"no terminator", "abc", {"abc"}},
        {"lone terminator", "\n", {""}},
        {"long line", std::string(600, 'q') + "\nz", {std::string(600, 'q'), "z"}},
    };
    return cases;
}

// Asks for the end before each line, since get_line raises read_past_eof when nothing is left.
std::vector<std::string> all_lines(in::stream& s) {
    std::vector<std::string> lines;
    while (!in::end_of_stream(s)) lines.push_back(in::get_line(s));
    return lines;
}

class InputStreams : public ::testing::Test {
protected:
    // Returns the path to open. Tests reuse one name for successive inputs, so a call has to
    // replace the earlier contents.
    std::string write_file(const std::string& name, const std::string& contents) const {
        return scratch.write_file(name, contents);
    }
    test_support::scratch_directory scratch{"input_streams"};
};

TEST_F(InputStreams, GetLineOverEveryLineEndFromMemoryAndFromFile) {
    for (const auto& c : line_cases()) {
        in::storage::stream mem(c.input);
        EXPECT_EQ(all_lines(mem), c.lines) << "memory: " << c.what;
        EXPECT_TRUE(in::end_of_stream(mem));

        in::files::stream file(write_file("f.txt", c.input));
        EXPECT_EQ(all_lines(file), c.lines) << "file: " << c.what;
        EXPECT_TRUE(in::end_of_stream(file));
    }
}

TEST_F(InputStreams, LineEndsAcrossBufferBoundaries) {
    // The partner of a line end, and the line end itself, may fall at the
    // start of the next 4096-character block.
    for (std::size_t first : {4094u, 4095u, 4096u}) {
        for (const char* end : {"\r\n", "\n\r", "\n", "\r"}) {
            // With 4095 leading characters and CR LF, the CR is the last character of the first
            // block and the LF opens the second; with 4096 the CR itself opens the second block.
            std::string input = std::string(first, 'x') + end + "tail" + end;
            in::files::stream s(write_file("b.txt", input));
            std::vector<std::string> expected = {std::string(first, 'x'), "tail"};
            EXPECT_EQ(all_lines(s), expected) << first << " " << int(end[0]);
        }
    }
}

TEST_F(InputStreams, GetLineAtTheEndRaisesReadPastEofNamingTheStream) {
    in::storage::stream empty("");
    try {
        in::get_line(empty);
        FAIL();
    } catch (const utils::read_past_eof& e) {
        EXPECT_EQ(e.message(), " <Storage stream containing \"\">: read past EOF");
    }
    std::string p = write_file("one.txt", "only\n");
    in::files::stream s(p);
    // After the LF the stream has to look for a partner and meets the end of the file; that must
    // not raise, only the next get does.
    EXPECT_EQ(in::get_line(s), "only");
    try {
        in::get(s);
        FAIL();
    } catch (const utils::read_past_eof& e) {
        EXPECT_EQ(e.message(), " " + p + ": read past EOF");
    }
}

TEST_F(InputStreams, StorageStreamNameShowsAtMostFortyCharacters) {
    in::storage::stream x("x");
    EXPECT_EQ(x.name(), "<Storage stream containing \"x\">");
    std::string long_text(50, 'a');
    in::storage::stream l(long_text);
    EXPECT_EQ(l.name(), "<Storage stream containing \"" + std::string(40, 'a') + "\">");
}

TEST_F(InputStreams, FileOfExactlyOneBlockEndsAfterItsLastCharacter) {
    std::string p = write_file("block.txt", std::string(4096, 'k'));
    in::files::stream s(p);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(in::get(s), 'k');
    EXPECT_TRUE(in::end_of_stream(s));
    // The buffer is exactly used up after 4096 characters, so the end shows only when a refill
    // brings nothing, which leaves buffer_last at zero.
    EXPECT_EQ(s.buffer_last, 0u);
}

TEST_F(InputStreams, ElementReadFillsUntilTheEnd) {
    in::storage::stream s("abcde");
    char buf[3];
    EXPECT_EQ(in::read(s, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    // Only two of the five characters remain; the short count is the sign of the end, and nothing
    // is raised.
    EXPECT_EQ(in::read(s, buf, 3), 2u);
}

TEST_F(InputStreams, BlockReadsAcrossBufferBoundariesGiveEveryCharacterOnce) {
    // Sizes around the 4096-character buffer and several buffers long;
    // request sizes below, at and above it, so copies straddle refills and
    // large requests bypass the buffer.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 3u * 4096u + 7u, 40000u}) {
        std::string contents(size, '\0');
        // The text repeats every 169 characters, and 4096 is not a multiple of that, so a buffer
        // that was skipped or delivered twice would change the result.
        for (std::size_t i = 0; i < size; ++i)
            contents[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
        std::string p = write_file("block.bin", contents);
        for (std::size_t request : {1u, 7u, 4000u, 4096u, 5000u, 9000u}) {
            in::files::stream file(p);
            in::storage::stream mem(contents);
            for (in::stream* s :
                 {static_cast<in::stream*>(&file), static_cast<in::stream*>(&mem)}) {
                std::string got;
                std::vector<char> buf(request);
                for (;;) {
                    std::size_t n = in::read(*s, buf.data(), request);
                    got.append(buf.data(), n);
                    // When the size is a multiple of the request, as 4096 by 4096, the full first
                    // read says nothing about the end and a second read returning 0 stops the
                    // loop.
                    if (n < request) break;
                }
                EXPECT_EQ(got, contents) << size << " by " << request << " from " << s->name();
                EXPECT_TRUE(in::end_of_stream(*s));
                EXPECT_EQ(in::read(*s, buf.data(), request), 0u);
            }
        }
    }
}

TEST_F(InputStreams, BlockReadAfterLinesTakesTheLookAheadFirst) {
    // A line ended by CR alone leaves the next character as look-ahead.
    std::string tail = std::string(5000, 'y') + "z";
    std::string contents = "head\rX" + tail;
    std::string p = write_file("mixed.txt", contents);
    in::files::stream file(p);
    in::storage::stream mem(contents);
    for (in::stream* s : {static_cast<in::stream*>(&file), static_cast<in::stream*>(&mem)}) {
        EXPECT_EQ(in::get_line(*s), "head");
        ASSERT_TRUE(s->look_ahead);
        std::vector<char> buf(10000);
        // The X comes from the look-ahead and the two y from the stream behind it, so the next
        // read has to start at the third character of the tail.
        std::size_t n = in::read(*s, buf.data(), 3);
        EXPECT_EQ(std::string(buf.data(), n), "Xyy");
        n = in::read(*s, buf.data(), buf.size());
        EXPECT_EQ(std::string(buf.data(), n), tail.substr(2));
        EXPECT_TRUE(in::end_of_stream(*s));
    }
}

TEST_F(InputStreams, AReadCutShortIsNotTakenForTheEndOfTheFile) {
    // Through a pipe the data comes in pieces; only the writer's close ends
    // the input.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pause makes it likely that the first read gets only six bytes. The closing of the write
    // end is what lets all_lines finish, as a pipe reports its end only when no writer is left.
    std::thread writer([&] {
        (void)!::write(fds[1], "first\n", 6);
        ::usleep(50000);
        (void)!::write(fds[1], "second\n", 7);
        ::close(fds[1]);
    });
    // Default-constructed and then given the pipe's read end directly, since a pipe has no path to
    // open.
    in::files::stream s;
    s.f.fd = fds[0];
    std::vector<std::string> expected = {"first", "second"};
    EXPECT_EQ(all_lines(s), expected);
    writer.join();
}

TEST_F(InputStreams, InputFiles) {
    namespace files = utils::input::files;
    try {
        files::file f(scratch.file("missing"));
        FAIL();
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " " + scratch.file("missing") + ": file not found");
    }
    std::string p = write_file("data.bin", "0123456789");
    files::file f(p);
    EXPECT_EQ(f.length(), 10);
    char buf[4];
    EXPECT_EQ(files::read(f, buf), 4u);
    EXPECT_FALSE(f.end_of_file);
    // Indexes count from 1, so index 9 is the character 8 and only two characters are left to
    // read.
    files::set_index(f, 9);
    EXPECT_EQ(files::read(f, buf), 2u);
    EXPECT_TRUE(f.end_of_file);
    EXPECT_EQ(std::string(buf, 2), "89");
    files::set_index(f, 1);
    // Moving is relative: from index 1 by 2 to index 3, which holds the character 2.
    files::move_index(f, 2);
    files::read_full(f, std::span<char>(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "2345");
    files::read_full(f, std::span<char>(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    // Unlike read, read_full accepts no short count; at the end of the file it raises.
    EXPECT_THROW(files::read_full(f, std::span<char>(buf, 4)), utils::program_error);

    files::file unnamed;
    EXPECT_EQ(unnamed.name(), "<unknown input file name>");
    files::open(unnamed, p);
    EXPECT_EQ(unnamed.name(), p);
    files::close(unnamed);
    // Closing a file that is already closed is allowed.
    files::close(unnamed);
    EXPECT_THROW(unnamed.length(), utils::file_too_big);
}

}  // namespace
