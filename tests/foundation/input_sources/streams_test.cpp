/*
 * Feeds XML text to the stream parser from memory and from files, and compares the callbacks and
 * failure messages with fixed expectations. Control runs from opening a stream_input on a stream,
 * through naming it, to parse, which calls a sax_reader for each element; an exception thrown by
 * the reader comes back out of parse. The recorder flattens the events into strings, so most tests
 * compare text or counts. Further tests cover refused document types and encodings, size limits,
 * single-character reading, and reading just the head of a file. Where a document type names a
 * FIFO, a second thread runs the parse while the test watches for it being opened.
 */
#include "input_sources/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/input/streams/storage.hpp"

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace src = input_sources::streams;
namespace in = utils::input::streams;

// Records every event as one line of text.
class recorder : public src::sax_reader {
public:
    // Values are written without quotes and the tag is left open: <a v='1'> becomes "<a v=1", six
    // characters. Size checks further down count on this form.
    void start_element(std::string_view qname, const src::attributes& attrs) override {
        std::string e(1, '<');
        e += qname;
        for (int i = 0; i < attrs.get_length(); ++i) {
            e += ' ';
            e += attrs.get_qname(i);
            e += '=';
            e += attrs.get_value(i);
        }
        events.push_back(e);
    }
    void end_element(std::string_view qname) override {
        std::string e(1, '/');
        e += qname;
        events.push_back(e);
    }
    // Text is joined across calls and kept apart from events, so its position among the elements
    // is not recorded.
    void characters(std::string_view chars) override { text += chars; }
    std::vector<std::string> events;
    std::string text;
};

// The stream is declared before the input that points at it, so it is destroyed after it. Both
// identifiers get the same name, and that name opens the failure messages.
void parse_text(const std::string& document, src::sax_reader& reader,
                const std::string& name = "doc.xml") {
    in::storage::stream s(document);
    src::stream_input input;
    src::open(input, &s);
    input.public_id = input.system_id = name;
    src::parse(input, reader);
    src::close(input);
}

class XmlInput : public ::testing::Test {
protected:
    std::string write_file(const std::string& name, const std::string& contents) const {
        return scratch.write_file(name, contents);
    }
    test_support::scratch_directory scratch{"xml_input"};
};

TEST_F(XmlInput, ElementsAndAttributesInDocumentOrderFromAFileStream) {
    std::string doc = "<?xml version=\"1.0\"?>\n<Root>\n";
    for (int i = 0; i < 3000; ++i)
        doc += "  <One_Message LINE=\"" + std::to_string(i) +
               "\" TEXT=\"a &amp; b &lt;&#233;&gt;\"/>\n";
    doc += "</Root>\n";
    std::string p = write_file("msgs.xml", doc);
    in::files::stream s(p);
    src::stream_input input;
    src::open(input, &s);
    input.public_id = input.system_id = p;
    recorder r;
    src::parse(input, r);
    // Two events for Root and two for each of the 3000 messages make 6002. Message i starts at
    // index 2 * i + 1, so the last one, 2999, starts at 5999.
    ASSERT_EQ(r.events.size(), 2u + 2 * 3000);
    EXPECT_EQ(r.events.front(), "<Root");
    // The references arrive resolved: &amp; and &lt; as single characters, and &#233; as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(r.events[1], "<One_Message LINE=0 TEXT=a & b <\xc3\xa9>");
    EXPECT_EQ(r.events[2 * 2999 + 1], "<One_Message LINE=2999 TEXT=a & b <\xc3\xa9>");
    EXPECT_EQ(r.events.back(), "/Root");
}

TEST_F(XmlInput, AttributesByIndexAndByName) {
    class by_name : public src::sax_reader {
    public:
        void start_element(std::string_view, const src::attributes& a) override {
            ASSERT_EQ(a.get_length(), 2);
            EXPECT_STREQ(a.get_value("B"), "2");
            // An absent name gives a null pointer, while an index out of range throws, below zero
            // as well as past the end.
            EXPECT_EQ(a.get_value("C"), nullptr);
            EXPECT_EQ(a.get_qname(0), "A");
            EXPECT_THROW(a.get_qname(2), utils::constraint_error);
            EXPECT_THROW(a.get_value(-1), utils::constraint_error);
            // Comes last, so a failed ASSERT above, which returns from the callback, leaves the
            // count at 0 and fails the check after the parse too.
            ++seen;
        }
        int seen = 0;
    } r;
    parse_text("<e A='1' B=\"2\"/>", r);
    EXPECT_EQ(r.seen, 1);
}

TEST_F(XmlInput, PrefixedNamesAreQualifiedAndEachKeepsItsOwnText) {
    // Several built names in one element, and values asked by name held
    // side by side: none may overwrite another.
    class prefixed : public src::sax_reader {
    public:
        // Attributes are examined inside the callback; recording first keeps the full event list
        // even when an assertion returns early.
        void start_element(std::string_view qname, const src::attributes& a) override {
            recorded.start_element(qname, a);
            if (qname != "p:e") return;
            // Both pointers are fetched before either is compared. If the second lookup reused the
            // first one's buffer, the comparison with "1" would fail.
            const char* first = a.get_value("p:a");
            const char* second = a.get_value("q:b");
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_STREQ(first, "1");
            EXPECT_STREQ(second, "two");
            EXPECT_STREQ(a.get_value("c"), "3");
        }
        void end_element(std::string_view qname) override { recorded.end_element(qname); }
        recorder recorded;
    } r;
    parse_text(
        "<r xmlns:p='u' xmlns:q='v'><p:e p:a='1' q:b='two' c='3'><q:f p:x='y'/></p:e><e "
        "p:a='4'/></r>",
        r);
    // The xmlns declarations on r are not reported as attributes, so its event is a bare "<r", yet
    // prefix p still holds for the later e element.
    EXPECT_EQ(r.recorded.events,
              (std::vector<std::string>{"<r", "<p:e p:a=1 q:b=two c=3", "<q:f p:x=y", "/q:f",
                                        "/p:e", "<e p:a=4", "/e", "/r"}));
}

TEST_F(XmlInput, NotWellFormedIsOneFailureNamingFileLineAndColumn) {
    struct bad_case {
        const char* document;
        int line;
        const char* what = nullptr;  // the end of the message, when fixed here
    };
    const bad_case cases[] = {
        {"<?xml version=\"1.0\"?>\n<a>\n  <b></a>\n", 3},
        {"<a>\n<b x=\"1\" x=\"2\"/></a>", 2},
        {"<a>\n\n</a>trailing", 3, "Extra content at the end of the document"},
        {"<a>&undefined;</a>", 1},
        // The input ends before the root element is closed.
        {"", 1, "empty file"},
        {" \r\n\t\n", 3, "empty file"},
        {"<?xml version=\"1.0\"?>\n<!-- no root -->\n", 3, "premature end of document"},
        {"<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\"/>\n", 3, "premature end of document"},
        {"<a>text", 1, "premature end of document"},
    };
    for (const auto& c : cases) {
        recorder r;
        try {
            // The name holds a slash, hyphens and digits, none of which may upset the search for
            // the line number after it.
            parse_text(c.document, r, "dir/part-001-msgs.xml");
            FAIL() << c.document;
        } catch (const src::parse_error& e) {
            EXPECT_STREQ(e.name(), "INPUT_SOURCES.STREAMS.PARSE_ERROR");
            // " name:line:column: what"
            std::string msg = e.message();
            const std::string head = " dir/part-001-msgs.xml:";
            ASSERT_EQ(msg.compare(0, head.size(), head), 0) << msg;
            // Takes the message apart from left to right: the line runs up to the next colon, and
            // the column up to the first colon followed by a blank. The rest is the description,
            // which may hold colons of its own.
            std::size_t at = head.size();
            std::size_t line_end = msg.find(':', at);
            ASSERT_NE(line_end, std::string::npos) << msg;
            std::size_t column_end = msg.find(": ", line_end + 1);
            ASSERT_NE(column_end, std::string::npos) << msg;
            std::string line = msg.substr(at, line_end - at);
            std::string column = msg.substr(line_end + 1, column_end - line_end - 1);
            ASSERT_FALSE(line.empty());
            ASSERT_FALSE(column.empty());
            // Checked before std::stoi, which would accept "3x" as 3 and throw on text with no
            // leading digits.
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << msg;
            EXPECT_EQ(column.find_first_not_of("0123456789"), std::string::npos) << msg;
            EXPECT_EQ(std::stoi(line), c.line) << msg;
            // With no fixed wording in the table, it is enough that some description follows the
            // column.
            EXPECT_GT(msg.size(), column_end + 2) << msg;
            if (c.what != nullptr) {
                EXPECT_EQ(msg.substr(column_end + 2), c.what);
            }
            EXPECT_EQ(msg.find('\n'), std::string::npos);
        }
    }
}

TEST_F(XmlInput, ManyBlockFileStreamsKeepLinesFailuresAndTheUtf8Mark) {
    // Far larger than the blocks the parser is handed: an error deep in the
    // file names its own line, and a failure raised there stops the parse.
    const int lines = 20000;
    std::string body;
    for (int i = 0; i < lines; ++i) body += "  <m n=\"" + std::to_string(i) + "\">t</m>\n";
    // Each call overwrites big.xml, but the identifiers hold the bare name and not the full path,
    // so messages start with " big.xml:".
    auto parse_file = [&](const std::string& doc, src::sax_reader& reader) {
        std::string p = write_file("big.xml", doc);
        in::files::stream s(p);
        src::stream_input input;
        src::open(input, &s);
        input.public_id = input.system_id = "big.xml";
        src::parse(input, reader);
    };

    recorder bad;
    try {
        parse_file("<r>\n" + body + "  <m>\n</r>\n", bad);
        FAIL();
    } catch (const src::parse_error& e) {
        std::string at = " big.xml:" + std::to_string(lines + 3) + ":";
        EXPECT_EQ(std::string(e.message()).compare(0, at.size(), at), 0) << e.message();
    }
    // The start of r, two events for each body line, and the start of the unclosed m: 40002.
    // Everything before the error has been delivered.
    EXPECT_EQ(bad.events.size(), 1u + 2 * lines + 1);

    class stop_at : public src::sax_reader {
    public:
        void start_element(std::string_view, const src::attributes& a) override {
            // The length test shields get_value(0) on r, which has no attributes: an index out of
            // range throws constraint_error as well, and the parse would seem to stop as planned
            // at the very first element.
            if (a.get_length() == 1 && a.get_value(0) == "15000")
                throw utils::constraint_error(" stop");
            ++starts;
        }
        int starts = 0;
    } stopper;
    EXPECT_THROW(parse_file("<r>\n" + body + "</r>\n", stopper), utils::constraint_error);
    // r and the elements numbered 0 to 14999 are counted. Number 15000 throws before the
    // increment, and nothing is reported after it.
    EXPECT_EQ(stopper.starts, 1 + 15000);

    // A UTF-8 byte-order mark is passed over.
    recorder marked;
    parse_file("\xEF\xBB\xBF<r>\n" + body + "</r>\n", marked);
    ASSERT_EQ(marked.events.size(), 2u + 2 * lines);
    // Element i starts at index 2 * i + 1, so the last, lines - 1, is at 2 * lines - 1 = 39999.
    EXPECT_EQ(marked.events[2 * lines - 1], "<m n=" + std::to_string(lines - 1));
}

TEST_F(XmlInput, DocumentsShorterThanTheByteOrderProbe) {
    // One, two and three bytes, all fewer than the four looked at first to tell the byte order.
    // They must fail as bad XML, not for want of bytes; "<a/>" below has exactly four and parses.
    for (const char* doc : {"<", "<a", "<a>"}) {
        recorder r;
        EXPECT_THROW(parse_text(doc, r), src::parse_error) << doc;
    }
    recorder r;
    parse_text("<a/>", r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"<a", "/a"}));
}

// Runs `parse` on another thread while watching the FIFO `fifo`.  A reader
// that opened the FIFO would wait there for a writer; whenever the FIFO's
// writing end can be opened (which needs a reader) the open is counted and
// the writing end closed again, which ends such a reader's wait.
template <class F>
int fifo_opens_during(const std::string& fifo, F parse) {
    auto count_open = [&] {
        // With O_NONBLOCK, opening for writing fails at once when nobody has the FIFO open for
        // reading, so a negative result means no reader at this moment.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return 0;
        ::close(fd);
        return 1;
    };
    // The launch policy matters: a deferred task would never become ready in wait_for, and the
    // loop below would run forever.
    auto done = std::async(std::launch::async, parse);
    int opens = 0;
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        opens += count_open();
    // One more look after the task has ended, for a reader that still holds the FIFO open.
    opens += count_open();
    // Rethrows whatever the task threw. The wait also orders the threads, so the caller can then
    // read what the task wrote.
    done.get();
    return opens;
}

TEST_F(XmlInput, DocumentTypeDeclarationsAreRefusedBeforeAnythingTheyNameIsRead) {
    // Stands in for each external file that the documents name. An ordinary reader is tried on it
    // first: without seeing at least one open there, a count of 0 in the cases below would prove
    // nothing.
    const std::string fifo = scratch.file("entity-target");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The watch sees a reader that opens the FIFO (more than once when the
    // reader is slow to close it again).
    ASSERT_GE(fifo_opens_during(fifo, [&] { std::ifstream(fifo).get(); }), 1);
    // Each level repeats the one before ten times: a is 10 characters, b 100, c 1000 and d 10000,
    // so the ten references in r would expand to 100000.
    const std::string laughs =
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<r>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</r>";
    struct doctype_case {
        const char* name;
        std::string document;
        int line;
        int column;
    };
    // The position expected is the start of "<!DOCTYPE", counted from 1, even when the declaration
    // runs over several lines. The ten characters of "<!-- c -->" put the public case at column
    // 11; two line feeds and two blanks put the SYSTEM entity at 3:3.
    const doctype_case cases[] = {
        {"external subset with an internal entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + fifo +
             "\" [<!ENTITY co \"ACME\">]>\n<r a=\"a&co;b\"/>\n",
         2, 1},
        {"internal entity only", "<!DOCTYPE r [<!ENTITY co \"ACME\">]><r a=\"a&co;b\"/>", 1, 1},
        {"SYSTEM entity",
         "\n\n  <!DOCTYPE r [\n<!ENTITY x SYSTEM \"file://" + fifo + "\">\n]>\n<r>&x;</r>", 3, 3},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + fifo + "\"> %p;]><r/>", 1, 1},
        {"external subset only", "<!DOCTYPE r SYSTEM \"" + fifo + "\"><r/>", 1, 1},
        {"public external subset",
         "<!-- c --><!DOCTYPE r PUBLIC \"-//A//B//EN\" \"" + fifo + "\"><r/>", 1, 11},
        {"declaration over several lines", "<!DOCTYPE\n r\n SYSTEM\n \"" + fifo + "\"\n><r/>", 1,
         1},
        {"nested internal entities", laughs, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string path = write_file("doctype.xml", c.document);
        recorder r;
        std::string failure;
        // Runs on the other thread. The parse_error is turned into text there; failure and r are
        // read only after fifo_opens_during has collected the task.
        int opens = fifo_opens_during(fifo, [&] {
            in::files::stream s(path);
            src::stream_input input;
            src::open(input, &s);
            input.public_id = input.system_id = path;
            try {
                src::parse(input, r);
            } catch (const src::parse_error& e) {
                failure = e.message();
            }
        });
        EXPECT_EQ(opens, 0) << c.name;
        EXPECT_EQ(failure, " " + path + ":" + std::to_string(c.line) + ":" +
                               std::to_string(c.column) +
                               ": document type declarations are not allowed")
            << c.name;
        // The refusal comes before the root element is reported, so a reader has nothing to undo.
        EXPECT_TRUE(r.events.empty()) << c.name;
        EXPECT_TRUE(r.text.empty()) << c.name;
    }
}

TEST_F(XmlInput, AFailureInACallbackStopsTheParseAndPropagates) {
    class failing : public src::sax_reader {
    public:
        void start_element(std::string_view qname, const src::attributes&) override {
            ++starts;
            if (qname == "bad") throw utils::constraint_error(" bad element");
        }
        int starts = 0;
    } r;
    try {
        parse_text("<a><bad/><c/><d/></a>", r);
        FAIL();
    } catch (const utils::constraint_error& e) {
        // The same exception type and text come out of parse, not wrapped in a parse_error with a
        // position added.
        EXPECT_EQ(e.message(), " bad element");
    }
    // Counts a and bad; c and d are never reported, although the document is well-formed.
    EXPECT_EQ(r.starts, 2);
}

TEST_F(XmlInput, ByteOrders) {
    // UTF-32 with a byte-order mark is read; UTF-16 and UCS-4 are refused.
    auto utf32be = [](const std::u32string& s) {
        std::string out("\x00\x00\xFE\xFF", 4);
        for (char32_t c : s)
            for (int shift : {24, 16, 8, 0}) out += static_cast<char>((c >> shift) & 0xFF);
        return out;
    };
    recorder r;
    parse_text(utf32be(U"<?xml version=\"1.0\" encoding=\"UTF-32\"?><a v=\"\u00e9\u4e2d\"/>"), r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"<a v=\xc3\xa9\xe4\xb8\xad", "/a"}));

    // Each refused byte order names the document and the encoding it is
    // in, before the parser sees a byte.
    const struct {
        std::string text;
        const char* encoding;
    } refused[] = {
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "UTF-16"},
        {std::string("\xFE\xFF\0<\0a\0/\0>", 10), "UTF-16"},
        {std::string("<\0?\0x\0m\0l\0", 10), "UTF-16"},
        {std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16), "UTF-32 without a byte-order mark"},
        {std::string("<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 16), "UTF-32 without a byte-order mark"},
        {std::string("\0\0<\0\0\0a\0", 8), "UCS-4 in an unusual byte order"},
    };
    for (const auto& c : refused) {
        recorder r2;
        try {
            parse_text(c.text, r2);
            // ADD_FAILURE does not return, so the remaining encodings are still tried.
            ADD_FAILURE() << c.encoding << ": read";
        } catch (const src::invalid_encoding& e) {
            EXPECT_EQ(
                e.message(),
                std::string(" doc.xml: the file is encoded in ") + c.encoding +
                    ", which is not read; it must be UTF-8 (or UTF-32 with a byte-order mark)");
        }
        EXPECT_TRUE(r2.events.empty());
    }
}

TEST_F(XmlInput, ParseFileNamesTheFileAndPassesTheTextLimits) {
    // An attribute value longer than the parser takes by default (10 MB).
    const std::string long_value(10'000'001, 'x');
    struct row {
        const char* name;
        const std::string* contents;  // nullptr: no such file
        src::text_limits limits;
        const char* failure;     // the failure's message after " path"; nullptr: parsed
        std::size_t start_size;  // of the root's start event "<a v=..."
    };
    const std::string good = "<?xml version=\"1.0\"?>\n<a v='1'>t</a>\n";
    const std::string bad = "<a>\n<b></a>\n";
    const std::string long_document = "<a v='" + long_value + "'/>";
    // start_size is five characters for "<a v=" plus the value: 6 for good.xml and 10,000,006 for
    // the long one. Failures are given as beginnings only, so ":2:" fixes the line but not the
    // column.
    const row rows[] = {
        {"good.xml", &good, src::text_limits::DEFAULT, nullptr, 6},
        {"missing.xml", nullptr, src::text_limits::DEFAULT, ": file not found", 0},
        {"bad.xml", &bad, src::text_limits::DEFAULT, ":2:", 0},
        {"long.xml", &long_document, src::text_limits::DEFAULT, ":1:", 0},
        {"long_lifted.xml", &long_document, src::text_limits::LIFTED, nullptr,
         5 + long_value.size()},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        const std::string path = (scratch.path() / c.name).string();
        if (c.contents != nullptr) write_file(c.name, *c.contents);
        recorder r;
        try {
            src::parse_file(path, r, c.limits);
            EXPECT_EQ(c.failure, nullptr);
            ASSERT_EQ(r.events.size(), 2u);
            EXPECT_EQ(r.events.front().substr(0, 5), "<a v=");
            EXPECT_EQ(r.events.front().size(), c.start_size);
        } catch (const utils::exceptions::exception& e) {
            ASSERT_NE(c.failure, nullptr) << e.name() << e.message();
            EXPECT_STREQ(e.name(), c.contents == nullptr ? "UTILS.FILE_NOT_FOUND"
                                                         : "INPUT_SOURCES.STREAMS.PARSE_ERROR");
            EXPECT_TRUE(e.message().starts_with(" " + path + c.failure)) << e.message();
        }
    }
}

// A value or tag longer than the parser reads is refused naming the
// attribute, its element and length, the limit, and where the attribute
// is, also when the parser gives up only further on.
TEST_F(XmlInput, AValueOverTheSizeLimitIsNamed) {
    const std::string head = "<?xml version=\"1.0\"?>\n<a>\n  <b n='1' v=\"";
    const std::string tail = "\" w='2'/>\n";
    std::string after;
    // Each line is 13 bytes, 39,000 in all. Together with the value of 9,999,000 bytes that passes
    // 10,000,000, although the value alone does not.
    for (int i = 0; i < 3000; ++i) after += "  <c x='1'/>\n";
    struct row {
        const char* what;
        std::string document;
        const char* failure;  // the message after " doc.xml:"
    };
    // Messages are compared as beginnings, and those with "more than" stop before the number, so
    // the count reached is left open. In the last row 4,000,000 and 6,500,000 bytes are each
    // within the limit but come to 10,500,000; the second value, w, is blamed.
    const row rows[] = {
        {"one byte over the limit of a value",
         head + std::string(10'000'001, 'x') + tail + "</a>\n",
         "3:12: the value of attribute \"v\" of b is too long (10000001 bytes): the XML parser "
         "reads at most 10000000 bytes of one value"},
        {"well over the limit", head + std::string(12'000'000, 'x') + tail + "</a>\n",
         "3:12: the value of attribute \"v\" of b is too long (more than "},
        {"under the limit of a value, with more before it than the parser holds at once",
         head + std::string(9'999'000, 'x') + tail + after + "</a>\n",
         "3:12: the value of attribute \"v\" of b is too long (9999000 bytes): the XML parser "
         "reads at most 10000000 bytes at once"},
        {"two values that together are too long",
         "<a>\n<b v='" + std::string(4'000'000, 'x') + "'\n   w='" + std::string(6'500'000, 'y') +
             "'/>\n</a>\n",
         "3:4: the value of attribute \"w\" of b is too long (more than "},
    };
    for (const row& r : rows) {
        recorder reader;
        try {
            parse_text(r.document, reader);
            ADD_FAILURE() << r.what << ": parsed";
        } catch (const src::parse_error& e) {
            EXPECT_TRUE(e.message().starts_with(std::string(" doc.xml:") + r.failure))
                << r.what << ":" << e.message();
        }
    }
}

TEST_F(XmlInput, InputSourceOperations) {
    src::stream_input input;
    // A null stream is refused at the call, and the same input can be opened properly afterwards.
    EXPECT_THROW(src::open(input, nullptr), utils::constraint_error);
    // Holds 'a', the two bytes of U+00E9, and FF, which cannot occur in UTF-8.
    in::storage::stream s("a\xc3\xa9\xff");
    src::open(input, &s);
    EXPECT_EQ(input.bom, src::bom_kind::UNKNOWN);
    EXPECT_EQ(input.encoding, "UTF-8");
    EXPECT_EQ(src::next_char(input), U'a');
    EXPECT_EQ(src::next_char(input), U'\u00e9');
    EXPECT_FALSE(src::eof(input));
    EXPECT_THROW(src::next_char(input), src::invalid_encoding);
    // The bad byte is consumed although next_char threw, so a caller that catches the failure
    // moves on and does not meet the same byte again.
    EXPECT_TRUE(src::eof(input));
    // The byte order is set by hand with the stream already at its end, so the refusal depends on
    // this field and not on any byte read.
    input.bom = src::bom_kind::UCS4_2143;
    EXPECT_THROW(src::next_char(input), src::invalid_encoding);
    input.bom = src::bom_kind::UTF16_LE;
    EXPECT_THROW(src::next_char(input), src::invalid_encoding);
}

}  // namespace

// Reading only the head of a file: the parse stops after the element the
// reader wants, and the rest counts as read only when it is certainly
// well-formed and holds no other such element.  Whenever the head read
// says so, the whole parse succeeds with no further element of that name;
// the head read says so for the plain documents that message files are.
TEST(XmlHead, TheRestIsVouchedForOnlyWhenAWholeParseWouldFindNothing) {
    test_support::scratch_directory scratch{"xml_head"};
    // Wants the first <Head>; counts the later ones.
    struct head_reader : src::sax_reader {
        void start_element(std::string_view qname, const src::attributes&) override {
            if (qname == "Head") ++heads;
            ++elements;
        }
        bool has_what_it_needs() const override { return heads > 0; }
        int heads = 0;
        int elements = 0;
    };
    const std::string prolog = "<?xml version=\"1.0\"?>\n<Root>\n  <Head A=\"1\" B='2'/>\n";
    // A root start tag carrying `pad` bytes, so that a '\r' after the head
    // is the last byte of the first block the parser is given (the first
    // four bytes go alone, then blocks of 64 KiB).
    auto at_block_end = [](const std::string& after_head) {
        const std::string start = "<Root P=\"";
        const std::string end = "\"><Head/>" + after_head;
        const std::size_t last_of_first_block = 4 + 65536 - 1;
        return start + std::string(last_of_first_block - start.size() - end.find('\r'), 'x') + end;
    };
    struct row {
        const char* what;
        std::string document;
        bool vouched;
    };
    // Longer than one 64 KiB block, so the markup after it lies in a later block than the head.
    const std::string big_text(70'000, ' ');
    // A false answer does not mean a bad document. The rows with a comment, a processing
    // instruction, a prefix or a namespace are well-formed, and a second Head is too; they merely
    // go beyond what the head read will answer for. A true answer is the strict one, and it is
    // also given when there is no Head at all.
    const row rows[] = {
        {"plain",
         prolog + "  <G F=\"a.java\">\n    <M L=\"3\" T=\"x &lt; y &amp;&#38;&#x41;\"/>\n  "
                  "</G>\n</Root>\n",
         true},
        {"the head as the root", "<Head A='1'/>\n\n", true},
        {"UTF-8 declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><Head/><M T='\xC3\xA9'/></Root>", true},
        {"the head with content", "<Root><Head>text<X/></Head><Y a = 'b' c=\"'\"></Y ></Root>",
         true},
        {"UTF-8 and a byte-order mark",
         "\xEF\xBB\xBF<Root><Head/><M T=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"/>\xC3\xA9</Root>",
         true},
        {"CR LF line ends over many blocks",
         prolog + big_text + "<M\r\n T='1'/>\r\n" + big_text + "</Root>\r\n", true},
        {"no head at all", "<Root><M/></Root>", true},
        {"a second head", prolog + "<Head/></Root>", false},
        {"a second head later in a child", prolog + "<G><Head A='3'/></G></Root>", false},
        {"premature end", prolog + "<G>", false},
        {"a mismatched end tag", prolog + "<G></M></Root>", false},
        {"content after the root", prolog + "</Root><Root/>", false},
        {"text after the root", prolog + "</Root>x", false},
        {"less-than in a value", prolog + "<M T='a<b'/></Root>", false},
        {"a value given twice", prolog + "<M T='1' T='2'/></Root>", false},
        {"no blank between values", prolog + "<M T='1'U='2'/></Root>", false},
        {"a value without quotes", prolog + "<M T=1/></Root>", false},
        {"an unknown entity", prolog + "<M T='&nbsp;'/></Root>", false},
        {"a reference to no character", prolog + "<M T='&#0;'/></Root>", false},
        {"a reference to U+FFFE", prolog + "<M T='&#xFFFE;'/></Root>", false},
        {"a control character", prolog + "<M T='\x01'/></Root>", false},
        {"a bad UTF-8 byte", prolog + "<M T='\xC3('/></Root>", false},
        {"an overlong UTF-8 form", prolog + "<M T='\xC0\xAF'/></Root>", false},
        {"a surrogate in UTF-8", prolog + "<M T='\xED\xA0\x80'/></Root>", false},
        {"U+FFFF in UTF-8", prolog + "<M T='\xEF\xBF\xBF'/></Root>", false},
        {"a section end in text", prolog + "]]></Root>", false},
        {"a comment", prolog + "<!-- c --></Root>", false},
        {"a processing instruction", prolog + "<?pi x?></Root>", false},
        {"a prefixed name", prolog + "<p:M xmlns:p='u'/></Root>", false},
        {"a namespace declaration", prolog + "<M xmlns='u'/></Root>", false},
        {"another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Root><Head/><M T='\xE9'/></Root>", false},
        {"a carriage return the parser holds back", at_block_end("<ab\rc></abc></Root>"), false},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path =
            scratch.write_file("head" + std::to_string(n++) + ".xml", r.document);
        head_reader head;
        // Stays false when parse_file_head throws, so a row that fails early must be listed as not
        // vouched for.
        bool vouched = false;
        bool head_failed = false;
        try {
            vouched = src::parse_file_head(path, head, "Head");
        } catch (const utils::exceptions::exception&) {
            head_failed = true;
        }
        EXPECT_EQ(vouched, r.vouched);
        // A fresh reader, so the counts from the head parse do not mix with those of the whole
        // parse.
        head_reader whole;
        bool whole_failed = false;
        try {
            src::parse_file(path, whole);
        } catch (const utils::exceptions::exception&) {
            whole_failed = true;
        }
        // A failure met before the stop is the whole parse's too.
        if (head_failed) {
            EXPECT_TRUE(whole_failed);
        }
        // Checked in one direction only: a true answer promises that the whole parse succeeds and
        // finds no second Head, while a false one promises nothing. The count may be 0, as in the
        // row without a Head.
        if (vouched) {
            EXPECT_FALSE(whole_failed);
            EXPECT_LE(whole.heads, 1);
        }
    }
}
