#include "input_sources/streams.hpp"

#include "utils/files/operations.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>

namespace input_sources::streams {

namespace in = utils::input::streams;

namespace {

bool at_end(stream_input& input) {
    return input.pending.empty() && in::end_of_stream(*input.stream);
}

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
    // Reading the head only: the parse stops after the start of the element
    // with which the reader has what it needs, keeping what the rest of the
    // document is checked from.
    bool head_only = false;
    // The block being parsed ends in a carriage return, which the parser
    // holds back until the block is done.
    bool block_ends_in_cr = false;
    bool stopped = false;
    // At the stop: the document's bytes from the end of the start tag on
    // that the parser had been given, and the names of the elements open
    // around the element just started, that element last.  Empty names
    // when the stop cannot be checked from.
    std::string rest;
    std::vector<std::string> open_elements;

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
            while (st->transcoded.size() < want && !at_end(input))
                put_utf8(st->transcoded, next_char(input));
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

// Checks the rest of a document whose parse stopped at its head: true when
// the rest is certainly well-formed and starts no element named `watched`,
// so that parsing it would fail nowhere and call the reader for nothing it
// acts on.  Only a plain form is accepted: elements whose names and
// attribute names are ASCII without prefixes, attribute values and text
// holding characters, the five predefined entity references and character
// references, and white space after the root element; comments,
// processing instructions, sections, "]" in text, and names, values, texts
// or depths anywhere near the parser's limits all count as doubt, which
// sends the document to a whole parse that reports exactly what the parser
// finds.
class rest_check {
public:
    rest_check(parse_state& st, std::string_view watched) : st_(st), watched_(watched) {
        buffer_ = std::move(st.rest);
        for (std::string& name : st.open_elements) open_.push_back(std::move(name));
    }

    bool well_formed() {
        if (open_.empty() || open_.size() > max_depth) return false;
        // The parser stood on the ">" or "/>" of the tag it stopped after.
        if (!end_of_start_tag()) return false;
        while (!open_.empty())
            if (!content()) return false;
        // Nothing but white space after the root element.
        for (int c = get(); c != end; c = get())
            if (!is_blank(c)) return false;
        return !failed_;
    }

private:
    static constexpr int end = -1;
    static constexpr std::size_t max_depth = 128;
    static constexpr std::size_t max_name = 1000;
    static constexpr std::size_t max_text = 1'000'000;
    static constexpr std::size_t max_attributes = 256;

    static bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_name_start(int c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static constexpr std::array<bool, 256> name_bytes = [] {
        std::array<bool, 256> name{};
        for (int c = 0; c < 128; ++c)
            name[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                                c == '_' || (c >= '0' && c <= '9') || c == '.' ||
                                                c == '-';
        return name;
    }();
    static bool is_name_char(int c) { return c >= 0 && name_bytes[static_cast<std::size_t>(c)]; }

    // Printable ASCII but for the bytes that end or start something in an
    // attribute value or text: the bulk of both, passed over in one go.
    static constexpr std::array<bool, 256> plain_bytes = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
        for (char c : std::string_view("<&]\"'")) plain[static_cast<unsigned char>(c)] = false;
        return plain;
    }();
    // Passes over the plain bytes at hand, sixteen at a time where it can;
    // their number.
    std::size_t skip_plain() {
        const std::size_t from = at_;
        const std::size_t size = buffer_.size();
        const char* bytes = buffer_.data();
#if defined(__SSE2__)
        // Signed, the bytes from 0x80 on are below 0x20 too.
        const __m128i below_blank = _mm_set1_epi8(0x20);
        while (at_ + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at_));
            __m128i stop = _mm_cmplt_epi8(chunk, below_blank);
            for (const char c : {'<', '&', ']', '"', '\''})
                stop = _mm_or_si128(stop, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            if (mask != 0) {
                at_ += static_cast<std::size_t>(std::countr_zero(mask));
                return at_ - from;
            }
            at_ += 16;
        }
#endif
        while (at_ < size && plain_bytes[static_cast<unsigned char>(bytes[at_])]) ++at_;
        return at_ - from;
    }

    int peek() {
        if (at_ == buffer_.size() && !refill()) return end;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    int get() {
        const int c = peek();
        if (c != end) ++at_;
        return c;
    }
    bool refill() {
        if (failed_) return false;
        buffer_.resize(block_length);
        const int n = next_bytes(&st_, buffer_.data(), static_cast<int>(block_length));
        at_ = 0;
        if (n <= 0) {
            buffer_.clear();
            if (n < 0) failed_ = true;
            return false;
        }
        buffer_.resize(static_cast<std::size_t>(n));
        return true;
    }

    // ">" or "/>" ending a start tag whose name is the last open element.
    bool end_of_start_tag() {
        const int c = get();
        if (c == '>') return true;
        if (c != '/' || get() != '>') return false;
        open_.pop_back();
        return true;
    }

    // A name, appended to `out`.
    bool name(std::string& out) {
        const std::size_t start = out.size();
        if (!is_name_start(peek())) return false;
        for (;;) {
            // The name's bytes at hand in one go, then the next block.
            const std::size_t from = at_;
            while (at_ < buffer_.size() && is_name_char(static_cast<unsigned char>(buffer_[at_])))
                ++at_;
            out.append(buffer_, from, at_ - from);
            if (out.size() - start > max_name) return false;
            if (at_ < buffer_.size() || !is_name_char(peek())) return true;
        }
    }

    // The rest of a UTF-8 sequence after its first byte `c` >= 0x80, which
    // must encode a character the parser accepts.
    bool multibyte(int c) {
        auto next_in = [&](int low, int high) {
            const int n = get();
            return n >= low && n <= high;
        };
        if (c >= 0xC2 && c <= 0xDF) return next_in(0x80, 0xBF);
        if (c == 0xE0) return next_in(0xA0, 0xBF) && next_in(0x80, 0xBF);
        if (c == 0xED) return next_in(0x80, 0x9F) && next_in(0x80, 0xBF);
        if (c == 0xEF) {
            // U+FFFE and U+FFFF are no characters.
            const int second = get();
            const int third = get();
            if (second < 0x80 || second > 0xBF || third < 0x80 || third > 0xBF) return false;
            return !(second == 0xBF && third >= 0xBE);
        }
        if (c >= 0xE1 && c <= 0xEE) return next_in(0x80, 0xBF) && next_in(0x80, 0xBF);
        if (c == 0xF0) return next_in(0x90, 0xBF) && next_in(0x80, 0xBF) && next_in(0x80, 0xBF);
        if (c >= 0xF1 && c <= 0xF3)
            return next_in(0x80, 0xBF) && next_in(0x80, 0xBF) && next_in(0x80, 0xBF);
        if (c == 0xF4) return next_in(0x80, 0x8F) && next_in(0x80, 0xBF) && next_in(0x80, 0xBF);
        return false;
    }

    // A reference after its "&".
    bool reference() {
        if (peek() == '#') {
            get();
            const bool hex = peek() == 'x';
            if (hex) get();
            std::uint32_t value = 0;
            int digits = 0;
            for (int c = get(); c != ';'; c = get()) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return false;
                if (++digits > 7) return false;
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (digits == 0) return false;
            return value == 0x9 || value == 0xA || value == 0xD ||
                   (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                   (value >= 0x10000 && value <= 0x10FFFF);
        }
        std::string entity;
        if (!name(entity) || get() != ';') return false;
        return entity == "lt" || entity == "gt" || entity == "amp" || entity == "quot" ||
               entity == "apos";
    }

    // One character of an attribute value or of text, `c` taken already;
    // "<", "]" and the value's quote are the caller's.
    bool character(int c) {
        if (c >= 0x20 && c < 0x80) return c != '&' || reference();
        if (c == '\t' || c == '\n' || c == '\r') return true;
        return c >= 0x80 && multibyte(c);
    }

    // A start tag after its "<".
    bool start_tag() {
        std::string element;
        if (!name(element) || element == watched_) return false;
        // The element's attribute names, one after the other.
        std::string& names = attribute_names_;
        std::vector<std::string_view::size_type>& ends = attribute_name_ends_;
        names.clear();
        ends.clear();
        std::uint64_t sketches = 0;
        for (;;) {
            bool blank = false;
            while (is_blank(peek())) {
                get();
                blank = true;
            }
            const int c = peek();
            if (c == '>' || c == '/') {
                open_.push_back(std::move(element));
                if (open_.size() > max_depth) return false;
                return end_of_start_tag();
            }
            if (!blank || ends.size() == max_attributes) return false;
            const std::size_t start = names.size();
            if (!name(names)) return false;
            const std::string_view attribute = std::string_view(names).substr(start);
            // Namespace declarations and other reserved names are left to
            // the parser.
            if (attribute.size() >= 3 &&
                utils::strings::equal_ignoring_case(attribute.substr(0, 3), "xml"))
                return false;
            // Names are compared only when their sketches (length, first
            // and last byte) may be alike.
            const std::uint64_t sketch = std::uint64_t{1}
                                         << ((attribute.size() * 7 +
                                              static_cast<unsigned char>(attribute.front()) +
                                              static_cast<unsigned char>(attribute.back()) * 3) %
                                             64);
            if ((sketches & sketch) != 0) {
                std::size_t from = 0;
                for (std::size_t to : ends) {
                    if (std::string_view(names).substr(from, to - from) == attribute) return false;
                    from = to;
                }
            }
            sketches |= sketch;
            ends.push_back(names.size());
            while (is_blank(peek())) get();
            if (get() != '=') return false;
            while (is_blank(peek())) get();
            const int quote = get();
            if (quote != '"' && quote != '\'') return false;
            std::size_t length = 0;
            for (;;) {
                length += skip_plain();
                if (length > max_text) return false;
                const int v = get();
                if (v == quote) break;
                if (v == end || v == '<' || ++length > max_text || !character(v)) return false;
            }
        }
    }

    // Text and then one tag, inside the innermost open element.
    bool content() {
        std::size_t length = 0;
        for (;;) {
            length += skip_plain();
            if (length > max_text) return false;
            const int c = get();
            if (c == '<') break;
            if (c == end || c == ']' || ++length > max_text || !character(c)) return false;
        }
        if (peek() != '/') return start_tag();
        get();
        std::string& closed = closed_;
        closed.clear();
        if (!name(closed) || closed != open_.back()) return false;
        while (is_blank(peek())) get();
        if (get() != '>') return false;
        open_.pop_back();
        return true;
    }

    static constexpr std::size_t block_length = 1 << 16;
    parse_state& st_;
    std::string_view watched_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::vector<std::string> open_;
    std::string attribute_names_;
    std::vector<std::string_view::size_type> attribute_name_ends_;
    std::string closed_;
};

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

// Stops the parse after the start tag just read, keeping what the rest of
// the document is checked from: the bytes given to the parser after the
// tag's name and attributes (the parser stands on its ">" or "/>"), and
// the open elements.  Nothing is kept when the parser reads a converted
// form of the bytes, has met an error, or `name` is empty: the check then
// fails and the document is parsed whole.
void stop_at_head(parse_state& st, std::string_view name) {
    xmlParserCtxtPtr ctxt = st.ctxt;
    st.stopped = true;
    st.rest.clear();
    st.open_elements.clear();
    xmlParserInputPtr in = ctxt->input;
    const bool plain_bytes = !st.transcode && in != nullptr && in->buf != nullptr &&
                             in->buf->encoder == nullptr && in->cur != nullptr &&
                             in->end != nullptr && in->cur <= in->end;
    const bool version_1_0 = ctxt->version == nullptr || as_view(ctxt->version) == "1.0";
    if (plain_bytes && version_1_0 && ctxt->wellFormed != 0 && !st.has_error && !name.empty()) {
        st.rest.assign(reinterpret_cast<const char*>(in->cur),
                       static_cast<std::size_t>(in->end - in->cur));
        if (st.block_ends_in_cr) st.rest += '\r';
        for (int i = 0; i < ctxt->nameNr; ++i)
            st.open_elements.emplace_back(ctxt->nameTab[i] != nullptr ? as_view(ctxt->nameTab[i])
                                                                      : "");
        st.open_elements.emplace_back(name);
    }
    xmlStopParser(ctxt);
}

void on_start_element(void* context, const xmlChar* localname, const xmlChar* prefix,
                      const xmlChar*, int, const xmlChar**, int nb_attributes, int,
                      const xmlChar** atts) {
    guarded(context, [&](sax_reader& r) {
        auto* st = static_cast<parse_state*>(context);
        attributes& a = st->attrs;
        a.clear();
        // Five entries per attribute: local name, prefix, URI, value start
        // and value end.
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar* const* at = atts + 5 * i;
            std::string_view value(reinterpret_cast<const char*>(at[3]),
                                   static_cast<std::size_t>(at[4] - at[3]));
            if (at[1] == nullptr)
                a.add(as_view(at[0]), value);
            else
                a.add(qualified(at[1], at[0], a.name_storage()), value);
        }
        const std::string_view name = qualified(prefix, localname, st->element_name);
        r.start_element(name, a);
        if (st->head_only && r.has_what_it_needs())
            stop_at_head(*st, prefix == nullptr ? name : std::string_view());
    });
}

void on_end_element(void* context, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar*) {
    guarded(context, [&](sax_reader& r) {
        r.end_element(
            qualified(prefix, localname, static_cast<parse_state*>(context)->element_name));
    });
}

void on_characters(void* context, const xmlChar* ch, int len) {
    guarded(context, [&](sax_reader& r) {
        r.characters(
            std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    });
}

void on_ignorable_whitespace(void* context, const xmlChar* ch, int len) {
    guarded(context, [&](sax_reader& r) {
        r.ignorable_whitespace(
            std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    });
}

// The most bytes the parser takes in one attribute value, and in one tag
// with what it still holds before it: by default, and with the limits
// lifted.
constexpr std::size_t default_text_limit = XML_MAX_TEXT_LENGTH;
constexpr std::size_t lifted_text_limit = 1'000'000'000;

// Whether the parser refused a value or a tag for its size.
bool is_size_limit(const xmlError& error) {
    if (error.message == nullptr) return false;
    const std::string_view what = error.message;
    return (error.code == XML_ERR_INTERNAL_ERROR &&
            what.find("Huge input lookup") != std::string_view::npos) ||
           (error.code == XML_ERR_ATTRIBUTE_NOT_FINISHED &&
            what.starts_with("AttValue length too long"));
}

// The attribute with the longest value in the start tags of `bytes`, the
// bytes the parser holds when it gives up on a size: they start before the
// tag that is too long, whose long value is the longest among them.  A tag
// cut at the start of `bytes` is passed over; a value cut at their end
// counts up to there.
struct longest_value {
    std::string_view element;
    std::string_view attribute;
    std::size_t at = 0;  // where the attribute's name starts
    std::size_t length = 0;
    bool cut = false;
};

longest_value find_longest_value(std::string_view bytes) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto ends_name = [&](char c) {
        return blank(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
    };
    longest_value longest;
    const std::size_t size = bytes.size();
    std::size_t i = bytes.find('<');
    while (i != std::string_view::npos && i + 1 < size) {
        std::size_t k = i + 1;
        if (bytes[k] == '/' || bytes[k] == '!' || bytes[k] == '?') {
            i = bytes.find('<', k);
            continue;
        }
        while (k < size && !ends_name(bytes[k])) ++k;
        const std::string_view element = bytes.substr(i + 1, k - i - 1);
        for (;;) {
            while (k < size && blank(bytes[k])) ++k;
            const std::size_t name_start = k;
            while (k < size && !ends_name(bytes[k])) ++k;
            if (k == name_start) break;
            const std::string_view attribute = bytes.substr(name_start, k - name_start);
            while (k < size && blank(bytes[k])) ++k;
            if (k == size || bytes[k] != '=') break;
            ++k;
            while (k < size && blank(bytes[k])) ++k;
            if (k == size || (bytes[k] != '"' && bytes[k] != '\'')) break;
            const std::size_t value_start = k + 1;
            const std::size_t close = bytes.find(bytes[k], value_start);
            const std::size_t value_end = close == std::string_view::npos ? size : close;
            if (value_end - value_start >= longest.length)
                longest = {element, attribute, name_start, value_end - value_start,
                           close == std::string_view::npos};
            if (close == std::string_view::npos) return longest;
            k = close + 1;
        }
        i = bytes.find('<', k);
    }
    return longest;
}

// The number of characters of the UTF-8 text `bytes`.
int characters_in(std::string_view bytes) {
    return static_cast<int>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The parser gave up on a value or tag too long for it, with a message of
// its own that names neither ("internal error: Huge input lookup" when it
// holds too much at once): the failure names the attribute and the
// element, the value's length, the limit, and the attribute's line and
// column (found from the parser's, which may lie well past the tag).
void describe_size_limit(parse_state& st, const xmlError& error) {
    const std::size_t limit =
        st.input != nullptr && st.input->huge ? lifted_text_limit : default_text_limit;
    const xmlParserInputPtr in = st.ctxt != nullptr ? st.ctxt->input : nullptr;
    longest_value longest;
    std::string_view held;
    std::size_t cursor = 0;
    if (in != nullptr && in->base != nullptr && in->cur != nullptr && in->end != nullptr &&
        in->base <= in->cur && in->cur <= in->end) {
        held = std::string_view(reinterpret_cast<const char*>(in->base),
                                static_cast<std::size_t>(in->end - in->base));
        cursor = static_cast<std::size_t>(in->cur - in->base);
        longest = find_longest_value(held);
    }
    if (longest.length == 0) {
        st.first_error = "a tag, text or comment longer than the XML parser reads at once (" +
                         std::to_string(limit) + " bytes)";
        return;
    }
    st.first_error =
        "the value of attribute \"" + std::string(longest.attribute) + "\" of " +
        std::string(longest.element) + " is too long (" + (longest.cut ? "more than " : "") +
        std::to_string(longest.length) + " bytes): the XML parser reads at most " +
        std::to_string(limit) +
        (error.code == XML_ERR_ATTRIBUTE_NOT_FINISHED ? " bytes of one value" : " bytes at once");
    // The attribute's position, counted from the parser's.
    const std::size_t at = longest.at;
    const std::string_view between =
        at <= cursor ? held.substr(at, cursor - at) : held.substr(cursor, at - cursor);
    const auto lines = static_cast<int>(std::count(between.begin(), between.end(), '\n'));
    const std::size_t line_start = at == 0 ? std::string_view::npos : held.rfind('\n', at - 1);
    int column = 0;
    if (line_start != std::string_view::npos)
        column = characters_in(held.substr(line_start + 1, at - line_start - 1)) + 1;
    else if (lines == 0)
        column = at <= cursor ? error.int2 - characters_in(between)
                              : error.int2 + characters_in(between);
    if (column <= 0) return;  // the parser's own position stands
    st.error_line = at <= cursor ? error.line - lines : error.line + lines;
    st.error_column = column;
}

// Keeps the first error for the failure message; nothing is printed.
void on_error(void* context, xmlErrorPtr error) {
    auto* st = static_cast<parse_state*>(context);
    if (st->has_error || error == nullptr || error->level < XML_ERR_FATAL) return;
    st->has_error = true;
    st->first_error = error->message != nullptr ? error->message : "not well-formed";
    while (!st->first_error.empty() &&
           (st->first_error.back() == '\n' || st->first_error.back() == ' '))
        st->first_error.pop_back();
    st->error_line = error->line;
    st->error_column = error->int2;
    if (is_size_limit(*error)) describe_size_limit(*st, *error);
    // The parser says "Extra content at the end of the document" whenever
    // the input ends before the root element has been closed.
    if (error->code == XML_ERR_DOCUMENT_END && st->ctxt != nullptr &&
        st->ctxt->instate != XML_PARSER_EPILOG)
        st->first_error = st->content_seen ? "premature end of document" : "empty file";
}

std::string document_name(stream_input& input) {
    if (!input.system_id.empty()) return input.system_id;
    if (!input.public_id.empty()) return input.public_id;
    return input.stream->name();
}

// " name:line:column: what", the text of every PARSE_ERROR.
[[noreturn]] void raise_parse_error(stream_input& input, int line, int column,
                                    std::string_view what) {
    utils::exceptions::raise_exception<parse_error>(
        document_name(input) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
        std::string(what));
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
        std::string_view read(reinterpret_cast<const char*>(in->base),
                              static_cast<std::size_t>(in->cur - in->base));
        std::size_t start = read.rfind("<!DOCTYPE");
        if (start != std::string_view::npos) {
            std::string_view after = read.substr(start);
            line -= static_cast<int>(std::count(after.begin(), after.end(), '\n'));
            std::size_t line_start = read.rfind('\n', start);
            column = static_cast<int>(start -
                                      (line_start == std::string_view::npos ? 0 : line_start + 1)) +
                     1;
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
        if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\n' && bytes[i] != '\r')
            return false;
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
            return input.bom == bom_kind::UTF32_BE
                       ? (bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3])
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

namespace {

// The parse of `parse`; with `head_only`, the parse of `parse_file_head`,
// whose result it returns (always true otherwise).
bool parse_document(stream_input& input, sax_reader& reader, bool head_only,
                    std::string_view watched) {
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
    st.head_only = head_only;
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
        st.block_ends_in_cr = n > 0 && block[static_cast<std::size_t>(n) - 1] == '\r';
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
    st.ctxt = nullptr;

    if (st.failure) std::rethrow_exception(st.failure);
    // A stop at the head leaves the rest to the check; whatever the parser
    // said after it is not a finding about the document.
    if (st.stopped) return well_formed && !st.has_error && rest_check(st, watched).well_formed();
    if (!well_formed)
        raise_parse_error(
            input, st.error_line, st.error_column,
            st.first_error.empty() ? std::string_view("not well-formed") : st.first_error);
    return true;
}

}  // namespace

void parse(stream_input& input, sax_reader& reader) { parse_document(input, reader, false, {}); }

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

bool parse_file_head(const std::string& file_name, sax_reader& reader, std::string_view watched,
                     text_limits limits) {
    utils::files::check_file_exists(file_name);
    in::files::stream file(file_name);
    stream_input input;
    open(input, &file);
    input.public_id = file_name;
    input.system_id = file_name;
    input.huge = limits == text_limits::LIFTED;
    const bool complete = parse_document(input, reader, true, watched);
    close(input);
    return complete;
}

int current_line() { return active_context != nullptr ? xmlSAX2GetLineNumber(active_context) : 0; }

}  // namespace input_sources::streams
