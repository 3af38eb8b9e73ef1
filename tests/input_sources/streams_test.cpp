/*
 * Drives the XML parser over documents held in memory or in scratch files and checks what reaches
 * the callbacks of a sax_reader. Most tests open a stream_input on a stream, give it a name,
 * parse, and compare the events a recorder gathered. The others throw from a callback, or feed
 * broken documents, odd encodings and external entities, and check which exception comes out and
 * what had been reported by then. The last test calls the input operations directly, without a
 * parser.
 */
#include "input_sources/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/input/streams/storage.hpp"

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

#include <cstdlib>
#include <filesystem>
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
    // An element such as <e a="1"> is recorded as "<e a=1": no quotes and no closing bracket, and
    // the value as the parser hands it over, with references already resolved.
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
    // Text is gathered apart from the events, so the event counts below are two per complete
    // element however the text is split into calls.
    void characters(std::string_view chars) override { text += chars; }
    std::vector<std::string> events;
    std::string text;
};

// The name becomes both identifiers of the input, and parse errors begin with it. The stream is
// declared before the input that points to it, so it outlives the input.
void parse_text(const std::string& document, src::sax_reader& reader, const std::string& name = "doc.xml") {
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
        doc += "  <One_Message LINE=\"" + std::to_string(i) + "\" TEXT=\"a &amp; b &lt;&#233;&gt;\"/>\n";
    doc += "</Root>\n";
    std::string p = write_file("msgs.xml", doc);
    in::files::stream s(p);
    src::stream_input input;
    src::open(input, &s);
    input.public_id = input.system_id = p;
    recorder r;
    src::parse(input, r);
    // The root and 3000 messages give a start and an end each, 6002 events. Message i starts at
    // index 2 * i + 1, so message 2999 is at 5999. The reference &#233; comes back as the two
    // UTF-8 bytes C3 A9.
    ASSERT_EQ(r.events.size(), 2u + 2 * 3000);
    EXPECT_EQ(r.events.front(), "<Root");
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
            // An unknown name gives a null pointer, while an index outside 0 to 1 throws.
            EXPECT_EQ(a.get_value("C"), nullptr);
            EXPECT_EQ(a.get_qname(0), "A");
            EXPECT_THROW(a.get_qname(2), utils::constraint_error);
            EXPECT_THROW(a.get_value(-1), utils::constraint_error);
            ++seen;
        }
        int seen = 0;
    } r;
    parse_text("<e A='1' B=\"2\"/>", r);
    // Without this count the test would also pass if the callback had never run.
    EXPECT_EQ(r.seen, 1);
}

TEST_F(XmlInput, PrefixedNamesAreQualifiedAndEachKeepsItsOwnText) {
    // Several built names in one element, and values asked by name held
    // side by side: none may overwrite another.
    class prefixed : public src::sax_reader {
    public:
        void start_element(std::string_view qname, const src::attributes& a) override {
            recorded.start_element(qname, a);
            // The other elements lack these three attributes and are recorded without the lookups.
            if (qname != "p:e") return;
            // Both pointers are fetched before either is compared, so a buffer shared between
            // lookups would show up as two equal texts.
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
    parse_text("<r xmlns:p='u' xmlns:q='v'><p:e p:a='1' q:b='two' c='3'><q:f p:x='y'/></p:e><e p:a='4'/></r>", r);
    // The namespace declarations on r are not reported as attributes, so its event is a bare "<r".
    EXPECT_EQ(r.recorded.events, (std::vector<std::string>{"<r", "<p:e p:a=1 q:b=two c=3", "<q:f p:x=y", "/q:f", "/p:e",
                                                           "<e p:a=4", "/e", "/r"}));
}

TEST_F(XmlInput, NotWellFormedIsOneFailureNamingFileLineAndColumn) {
    struct bad_case {
        const char* document;
        int line;
    };
    const bad_case cases[] = {
        {"<?xml version=\"1.0\"?>\n<a>\n  <b></a>\n", 3},
        {"<a>\n<b x=\"1\" x=\"2\"/></a>", 2},
        {"<a>\n\n</a>trailing", 3},
        {"", 1},
        {"<a>&undefined;</a>", 1},
    };
    for (const auto& c : cases) {
        recorder r;
        try {
            parse_text(c.document, r, "dir/part-001-msgs.xml");
            FAIL() << c.document;
        } catch (const src::parse_error& e) {
            EXPECT_STREQ(e.name(), "INPUT_SOURCES.STREAMS.PARSE_ERROR");
            // " name:line:column: what"
            std::string msg = e.message();
            const std::string head = " dir/part-001-msgs.xml:";
            ASSERT_EQ(msg.compare(0, head.size(), head), 0) << msg;
            std::size_t at = head.size();
            // The name holds no colon, so the first one after it ends the line number, and the
            // next ": " ends the column.
            std::size_t line_end = msg.find(':', at);
            ASSERT_NE(line_end, std::string::npos) << msg;
            std::size_t column_end = msg.find(": ", line_end + 1);
            ASSERT_NE(column_end, std::string::npos) << msg;
            std::string line = msg.substr(at, line_end - at);
            std::string column = msg.substr(line_end + 1, column_end - line_end - 1);
            ASSERT_FALSE(line.empty());
            ASSERT_FALSE(column.empty());
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << msg;
            EXPECT_EQ(column.find_first_not_of("0123456789"), std::string::npos) << msg;
            EXPECT_EQ(std::stoi(line), c.line) << msg;
            // Some description must follow the ": " after the column.
            EXPECT_GT(msg.size(), column_end + 2) << msg;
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
    // The start of r, both events of 20000 messages, and the start of the unclosed <m>; neither
    // open element gets an end.
    EXPECT_EQ(bad.events.size(), 1u + 2 * lines + 1);

    class stop_at : public src::sax_reader {
    public:
        void start_element(std::string_view, const src::attributes& a) override {
            // The length is tested first because r has no attributes, and get_value(0) would throw
            // there.
            if (a.get_length() == 1 && a.get_value(0) == "15000") throw utils::constraint_error(" stop");
            ++starts;
        }
        int starts = 0;
    } stopper;
    EXPECT_THROW(parse_file("<r>\n" + body + "</r>\n", stopper), utils::constraint_error);
    // The root and messages 0 to 14999 are counted; message 15000 throws before the increment.
    EXPECT_EQ(stopper.starts, 1 + 15000);

    // A UTF-8 byte-order mark is passed over.
    recorder marked;
    parse_file("\xEF\xBB\xBF<r>\n" + body + "</r>\n", marked);
    ASSERT_EQ(marked.events.size(), 2u + 2 * lines);
    // Message i starts at 2 * i + 1, which for i = lines - 1 is 2 * lines - 1.
    EXPECT_EQ(marked.events[2 * lines - 1], "<m n=" + std::to_string(lines - 1));
}

TEST_F(XmlInput, DocumentsShorterThanTheByteOrderProbe) {
    // Documents of one, two and three bytes must fail as ordinary parse errors; the complete
    // document below has four.
    for (const char* doc : {"<", "<a", "<a>"}) {
        recorder r;
        EXPECT_THROW(parse_text(doc, r), src::parse_error) << doc;
    }
    recorder r;
    parse_text("<a/>", r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"<a", "/a"}));
}

TEST_F(XmlInput, NothingOutsideTheDocumentIsReadAndNoEntityIsExpanded) {
    // Both files exist on disk, so their contents staying out of the events cannot be put down to
    // a missing file.
    std::string secret = write_file("secret.txt", "TOP-SECRET");
    std::string dtd = write_file("defaults.dtd", "<!ATTLIST r injected CDATA \"yes\">");
    // Expanded in full, the third document would give 100,000 characters: a is 10, b 100, c 1000
    // and d 10,000, and d is used ten times.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<r>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</r>",
    };
    for (const auto& doc : documents) {
        recorder r;
        try {
            // Refusing the document and passing over the entity are both accepted; what counts is
            // what the recorder saw.
            parse_text(doc, r);
        } catch (const src::parse_error&) {
        }
        EXPECT_EQ(r.text.find("TOP-SECRET"), std::string::npos);
        EXPECT_LT(r.text.size(), 100u);
        for (const auto& e : r.events) EXPECT_EQ(e.find("injected"), std::string::npos) << e;
    }
    // A document naming an external type definition still parses.
    recorder r;
    parse_text("<!DOCTYPE r SYSTEM \"" + dtd + "\"><r a='1'>t</r>", r);
    // Had the definition been loaded, r would also carry the default attribute injected="yes".
    EXPECT_EQ(r.events, (std::vector<std::string>{"<r a=1", "/r"}));
    EXPECT_EQ(r.text, "t");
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
        EXPECT_EQ(e.message(), " bad element");
    }
    // The count is raised before the throw, so it covers a and bad; c and d are not reached.
    EXPECT_EQ(r.starts, 2);
}

TEST_F(XmlInput, ByteOrders) {
    // UTF-32 with a byte-order mark is read; UTF-16 and UCS-4 are refused.
    auto utf32be = [](const std::u32string& s) {
        // The length is given because the mark begins with zero bytes, which would otherwise end
        // the string.
        std::string out("\x00\x00\xFE\xFF", 4);
        for (char32_t c : s)
            for (int shift : {24, 16, 8, 0}) out += static_cast<char>((c >> shift) & 0xFF);
        return out;
    };
    recorder r;
    parse_text(utf32be(U"<?xml version=\"1.0\" encoding=\"UTF-32\"?><a v=\"\u00e9\u4e2d\"/>"), r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"<a v=\xc3\xa9\xe4\xb8\xad", "/a"}));

    recorder r16;
    try {
        // The mark FF FE and the four characters of <a/> as two-byte units make 10 bytes. This
        // order ends in a failed assertion, not in invalid_encoding like the one below.
        parse_text(std::string("\xFF\xFE<\0a\0/\0>\0", 10), r16);
        FAIL();
    } catch (const utils::program_error& e) {
        EXPECT_EQ(e.message(), " Assertion failed.");
    }
    recorder r4;
    EXPECT_THROW(parse_text(std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16), r4), src::invalid_encoding);
}

TEST_F(XmlInput, InputSourceOperations) {
    src::stream_input input;
    EXPECT_THROW(src::open(input, nullptr), utils::constraint_error);
    // An ASCII letter, a two-byte character, and FF, a byte that occurs nowhere in valid UTF-8.
    in::storage::stream s("a\xc3\xa9\xff");
    src::open(input, &s);
    EXPECT_EQ(input.bom, src::bom_kind::UNKNOWN);
    EXPECT_EQ(input.encoding, "UTF-8");
    EXPECT_EQ(src::next_char(input), U'a');
    EXPECT_EQ(src::next_char(input), U'\u00e9');
    EXPECT_FALSE(src::eof(input));
    EXPECT_THROW(src::next_char(input), src::invalid_encoding);
    // The bad byte is consumed although the call threw, so the input is now at its end.
    EXPECT_TRUE(src::eof(input));
    // With nothing left to read, the failure expected next comes from the byte order set here.
    input.bom = src::bom_kind::UCS4_2143;
    EXPECT_THROW(src::next_char(input), src::invalid_encoding);
}

}  // namespace
