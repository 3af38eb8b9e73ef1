#include "input_sources/streams.hpp"

#include "utils/files/operations.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/utils.hpp"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace input_sources::streams {

namespace in = utils::input::streams;

namespace {

bool at_end(stream_input& input) { return input.pending.empty() && in::end_of_stream(*input.stream); }

unsigned char next_byte(stream_input& input) {
    if (!input.pending.empty()) {
        auto b = static_cast<unsigned char>(input.pending.front());
        input.pending.erase(0, 1);
        return b;
    }
    return static_cast<unsigned char>(in::get(*input.stream));
}

char32_t decode_utf8(stream_input& input) {
    unsigned char b = next_byte(input);
    if (b < 0x80) return b;
    int more;
    char32_t c;
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
    } else {
        throw invalid_encoding();
    }
    for (; more > 0; --more) {
        if (at_end(input)) throw invalid_encoding();
        unsigned char n = next_byte(input);
        if ((n & 0xC0) != 0x80) throw invalid_encoding();
        c = (c << 6) | (n & 0x3F);
    }
    return c;
}

// Tells the byte order from the first four bytes, which stay pending.
bom_kind detect(stream_input& input) {
    while (input.pending.size() < 4 && !in::end_of_stream(*input.stream))
        input.pending += in::get(*input.stream);
    const std::string& p = input.pending;
    auto starts = [&](std::string_view bytes) { return std::string_view(p).starts_with(bytes); };
    using namespace std::string_view_literals;
    if (starts("\xEF\xBB\xBF"sv)) return bom_kind::UTF8_ALL;
    if (starts("\x00\x00\xFE\xFF"sv)) return bom_kind::UTF32_BE;
    if (starts("\xFF\xFE\x00\x00"sv)) return bom_kind::UTF32_LE;
    if (starts("\x00\x00\x00\x3C"sv)) return bom_kind::UCS4_BE;
    if (starts("\x3C\x00\x00\x00"sv)) return bom_kind::UCS4_LE;
    if (starts("\x00\x00\x3C\x00"sv)) return bom_kind::UCS4_2143;
    if (starts("\x00\x3C\x00\x00"sv)) return bom_kind::UCS4_3412;
    if (starts("\xFE\xFF"sv) || starts("\x00\x3C\x00\x3F"sv)) return bom_kind::UTF16_BE;
    if (starts("\xFF\xFE"sv) || starts("\x3C\x00\x3F\x00"sv)) return bom_kind::UTF16_LE;
    return bom_kind::UNKNOWN;
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The context of the innermost parse running on this thread.
thread_local xmlParserCtxtPtr active_context = nullptr;

// State of one parse, handed to every callback.
struct parse_state {
    stream_input* input = nullptr;
    sax_reader* reader = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    std::exception_ptr failure;
    bool transcode = false;  // UTF-32 documents reach the parser as UTF-8
    std::string transcoded;  // converted bytes not yet handed on
    std::string first_error;
    int error_line = 0;
    int error_column = 0;
    bool has_error = false;
    // A byte other than white space has reached the parser.
    bool content_seen = false;
    // Reused by every element, so a start costs no allocation once warm.
    attributes attrs;
    std::string element_name;

    void fail() {
        if (!failure) failure = std::current_exception();
        if (ctxt != nullptr) xmlStopParser(ctxt);
    }
};

// Fills `buffer` with the document's next bytes, as the parser takes them;
// returns how many (0 at the end), or -1 after a failure, which is kept.
int next_bytes(parse_state* st, char* buffer, int len) {
    try {
        stream_input& input = *st->input;
        auto want = static_cast<std::size_t>(len);
        std::size_t n = 0;
        if (st->transcode) {
            while (st->transcoded.size() < want && !at_end(input)) put_utf8(st->transcoded, next_char(input));
            n = std::min(want, st->transcoded.size());
            std::memcpy(buffer, st->transcoded.data(), n);
            st->transcoded.erase(0, n);
            return static_cast<int>(n);
        }
        n = std::min(want, input.pending.size());
        std::memcpy(buffer, input.pending.data(), n);
        input.pending.erase(0, n);
        n += in::read(*input.stream, buffer + n, want - n);
        return static_cast<int>(n);
    } catch (...) {
        st->fail();
        return -1;
    }
}

template <class F>
void guarded(void* context, F f) {
    auto* st = static_cast<parse_state*>(context);
    if (st->failure) return;
    try {
        f(*st->reader);
    } catch (...) {
        st->fail();
    }
}

std::string_view as_view(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The qualified name: the local name itself when there is no prefix, else
// "prefix:local" built in `storage`.
std::string_view qualified(const xmlChar* prefix, const xmlChar* localname, std::string& storage) {
    if (prefix == nullptr) return as_view(localname);
    storage.assign(as_view(prefix));
    storage += ':';
    storage += as_view(localname);
    return storage;
}

void on_start_element(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
                      const xmlChar**, int nb_attributes, int, const xmlChar** atts) {
    guarded(context, [&](sax_reader& r) {
        auto* st = static_cast<parse_state*>(context);
        attributes& a = st->attrs;
        a.clear();
        // Five entries per attribute: local name, prefix, URI, value start
        // and value end.
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar* const* at = atts + 5 * i;
            std::string_view value(reinterpret_cast<const char*>(at[3]), static_cast<std::size_t>(at[4] - at[3]));
            if (at[1] == nullptr) a.add(as_view(at[0]), value);
            else a.add(qualified(at[1], at[0], a.name_storage()), value);
        }
        r.start_element(qualified(prefix, localname, st->element_name), a);
    });
}

void on_end_element(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
    guarded(context, [&](sax_reader& r) {
        r.end_element(qualified(prefix, localname, static_cast<parse_state*>(context)->element_name));
    });
}

void on_characters(void* context, const xmlChar* ch, int len) {
    guarded(context, [&](sax_reader& r) {
        r.characters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    });
}

void on_ignorable_whitespace(void* context, const xmlChar* ch, int len) {
    guarded(context, [&](sax_reader& r) {
        r.ignorable_whitespace(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    });
}

// Keeps the first error for the failure message; nothing is printed.
void on_error(void* context, xmlErrorPtr error) {
    auto* st = static_cast<parse_state*>(context);
    if (st->has_error || error == nullptr || error->level < XML_ERR_FATAL) return;
    st->has_error = true;
    st->first_error = error->message != nullptr ? error->message : "not well-formed";
    while (!st->first_error.empty() && (st->first_error.back() == '\n' || st->first_error.back() == ' '))
        st->first_error.pop_back();
    st->error_line = error->line;
    st->error_column = error->int2;
    // The parser says "Extra content at the end of the document" whenever
    // the input ends before the root element has been closed.
    if (error->code == XML_ERR_DOCUMENT_END && st->ctxt != nullptr && st->ctxt->instate != XML_PARSER_EPILOG)
        st->first_error = st->content_seen ? "premature end of document" : "empty file";
}

std::string document_name(stream_input& input) {
    if (!input.system_id.empty()) return input.system_id;
    if (!input.public_id.empty()) return input.public_id;
    return input.stream->name();
}

// " name:line:column: what", the text of every PARSE_ERROR.
[[noreturn]] void raise_parse_error(stream_input& input, int line, int column, std::string_view what) {
    utils::exceptions::raise_exception<parse_error>(document_name(input) + ":" + std::to_string(line) + ":" +
                                                    std::to_string(column) + ": " + std::string(what));
}

// A document type declaration is refused as soon as the parser has read
// its name and external identifier, before anything it declares or names
// is read: none of the documents read has one, and its entities would
// change the text of the document silently.  The position is that of
// "<!DOCTYPE" when it is still in the parser's buffer.
void on_document_type(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* st = static_cast<parse_state*>(context);
    if (st->failure) return;
    try {
        xmlParserInputPtr in = st->ctxt->input;
        int line = in->line;
        int column = in->col;
        std::string_view read(reinterpret_cast<const char*>(in->base), static_cast<std::size_t>(in->cur - in->base));
        std::size_t start = read.rfind("<!DOCTYPE");
        if (start != std::string_view::npos) {
            std::string_view after = read.substr(start);
            line -= static_cast<int>(std::count(after.begin(), after.end(), '\n'));
            std::size_t line_start = read.rfind('\n', start);
            column = static_cast<int>(start - (line_start == std::string_view::npos ? 0 : line_start + 1)) + 1;
        }
        raise_parse_error(*st->input, line, column, "document type declarations are not allowed");
    } catch (...) {
        st->fail();
    }
}

// A byte order the parser is not given: INVALID_ENCODING naming the file
// and the encoding it is in, so that the user knows what to convert.
[[noreturn]] void refuse_encoding(const std::string& name, bom_kind bom) {
    const char* encoding = bom == bom_kind::UTF16_LE || bom == bom_kind::UTF16_BE ? "UTF-16"
                           : bom == bom_kind::UCS4_BE || bom == bom_kind::UCS4_LE
                               ? "UTF-32 without a byte-order mark"
                               : "UCS-4 in an unusual byte order";
    utils::exceptions::raise_exception<invalid_encoding>(
        name + ": the file is encoded in " + encoding +
        ", which is not read; it must be UTF-8 (or UTF-32 with a byte-order mark)");
}

bool all_white_space(const char* bytes, int length) {
    for (int i = 0; i < length; ++i)
        if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\n' && bytes[i] != '\r') return false;
    return true;
}

}  // namespace

void open(stream_input& input, in::stream* stream) {
    if (stream == nullptr) throw utils::constraint_error();
    input.stream = stream;
    input.pending.clear();
    in::end_of_stream(*stream);
    input.bom = bom_kind::UNKNOWN;
    input.encoding = "UTF-8";
}

char32_t next_char(stream_input& input) {
    if (input.stream == nullptr) throw utils::constraint_error();
    switch (input.bom) {
        case bom_kind::UNKNOWN:
        case bom_kind::UTF8_ALL:
            return decode_utf8(input);
        case bom_kind::UTF32_LE:
        case bom_kind::UTF32_BE: {
            char32_t bytes[4];
            for (char32_t& b : bytes) b = next_byte(input);
            return input.bom == bom_kind::UTF32_BE ? (bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3])
                                                   : (bytes[3] << 24 | bytes[2] << 16 | bytes[1] << 8 | bytes[0]);
        }
        default:
            refuse_encoding(input.stream->name(), input.bom);
    }
}

bool eof(stream_input& input) {
    if (input.stream == nullptr) throw utils::constraint_error();
    return at_end(input);
}

void close(stream_input& input) {
    input.stream = nullptr;
    input.pending.clear();
}

void attributes::clear() {
    entries_.clear();
    built_in_use_ = 0;
    terminated_values_.clear();
}

std::string& attributes::name_storage() {
    if (built_in_use_ == built_names_.size()) built_names_.emplace_back();
    return built_names_[built_in_use_++];
}

void attributes::out_of_range() { throw utils::constraint_error(); }

const char* attributes::get_value(std::string_view qname) const {
    for (const entry& e : entries_)
        if (e.qname == qname) return terminated_values_.emplace_back(e.value).c_str();
    return nullptr;
}

void sax_reader::start_element(std::string_view, const attributes&) {}
void sax_reader::end_element(std::string_view) {}
void sax_reader::characters(std::string_view) {}
void sax_reader::ignorable_whitespace(std::string_view) {}

void parse(stream_input& input, sax_reader& reader) {
    if (input.stream == nullptr) throw utils::constraint_error();
    input.bom = detect(input);
    switch (input.bom) {
        case bom_kind::UTF16_LE:
        case bom_kind::UTF16_BE:
        case bom_kind::UCS4_BE:
        case bom_kind::UCS4_LE:
        case bom_kind::UCS4_2143:
        case bom_kind::UCS4_3412:
            refuse_encoding(document_name(input), input.bom);
        case bom_kind::UTF32_LE:
        case bom_kind::UTF32_BE:
            input.pending.erase(0, 4);  // the byte-order mark
            break;
        default:
            break;
    }

    xmlInitParser();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    // Only element, text and error events, and the start of a document
    // type declaration, which is refused: no entity declarations are kept,
    // no external subset or entity is resolved.
    sax.startElementNs = on_start_element;
    sax.endElementNs = on_end_element;
    sax.characters = on_characters;
    sax.ignorableWhitespace = on_ignorable_whitespace;
    sax.internalSubset = on_document_type;
    sax.externalSubset = on_document_type;
    sax.serror = on_error;

    parse_state st;
    st.input = &input;
    st.reader = &reader;
    st.transcode = input.bom == bom_kind::UTF32_LE || input.bom == bom_kind::UTF32_BE;
    // The parser is handed the document a large block at a time, which a
    // file stream reads straight from the file.  The first bytes go with
    // the context, which tells their byte order from them.
    constexpr int block_length = 1 << 16;
    std::unique_ptr<char[]> block(new char[block_length]);
    int first = next_bytes(&st, block.get(), 4);
    if (first < 0) std::rethrow_exception(st.failure);
    st.content_seen = !all_white_space(block.get(), first);
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &st, block.get(), first, nullptr);
    if (ctxt == nullptr) throw utils::storage_error();
    st.ctxt = ctxt;
    struct active_guard {
        xmlParserCtxtPtr previous = active_context;
        explicit active_guard(xmlParserCtxtPtr c) { active_context = c; }
        ~active_guard() { active_context = previous; }
    } active(ctxt);
    // Entity references are replaced by their text; since no declaration is
    // ever kept, only the five predefined entities and character
    // references have one.
    int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOENT;
    if (st.transcode) options |= XML_PARSE_IGNORE_ENC;
    if (input.huge) options |= XML_PARSE_HUGE;
    xmlCtxtUseOptions(ctxt, options);
    // No document type definition is loaded, validated or used for
    // defaults, whatever the options allow.
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    for (;;) {
        int n = next_bytes(&st, block.get(), block_length);
        if (n < 0) break;
        if (!st.content_seen) st.content_seen = !all_white_space(block.get(), n);
        xmlParseChunk(ctxt, block.get(), n, n == 0 ? 1 : 0);
        if (n == 0 || st.failure || ctxt->instate == XML_PARSER_EOF) break;
    }
    bool well_formed = ctxt->wellFormed != 0;
    if (!st.has_error && !well_formed) {
        xmlErrorPtr last = xmlCtxtGetLastError(ctxt);
        if (last != nullptr) on_error(&st, last);
    }
    // A document type declaration with an internal subset makes the parser
    // build a document of its own to hold what it declares; freeing the
    // context leaves that document behind.
    if (ctxt->myDoc != nullptr) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);

    if (st.failure) std::rethrow_exception(st.failure);
    if (!well_formed)
        raise_parse_error(input, st.error_line, st.error_column,
                          st.first_error.empty() ? std::string_view("not well-formed") : st.first_error);
}

void parse_file(const std::string& file_name, sax_reader& reader, text_limits limits) {
    utils::files::check_file_exists(file_name);
    in::files::stream file(file_name);
    stream_input input;
    open(input, &file);
    input.public_id = file_name;
    input.system_id = file_name;
    input.huge = limits == text_limits::LIFTED;
    parse(input, reader);
    close(input);
}

int current_line() { return active_context != nullptr ? xmlSAX2GetLineNumber(active_context) : 0; }

}  // namespace input_sources::streams
