#include "st/message_patterns/xml_files.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <span>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "std_output/impure.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/utils.hpp"

namespace st::message_patterns::xml_files {

namespace {

using utils::spellings::intern;

struct document_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct context_deleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// The library's own report of a file it cannot load ("I/O warning : failed
// to load external entity") goes to its generic error function, which the
// parser options do not silence; while the file is read it goes nowhere, so
// the caller's one line is all that is written.
void discard_generic_error(void*, const char*, ...) {}

class generic_errors_discarded {
public:
    generic_errors_discarded() : context_(xmlGenericErrorContext), function_(xmlGenericError) {
        xmlSetGenericErrorFunc(nullptr, &discard_generic_error);
    }
    ~generic_errors_discarded() { xmlSetGenericErrorFunc(context_, function_); }
    generic_errors_discarded(const generic_errors_discarded&) = delete;
    generic_errors_discarded& operator=(const generic_errors_discarded&) = delete;

private:
    void* context_;
    xmlGenericErrorFunc function_;
};

// Notes whether an allocation of the XML library failed while the file is
// read: the library's allocators wrapped, and put back on destruction.  The
// programs are single-threaded and a read does not nest.
class parser_allocations_watched {
public:
    parser_allocations_watched() {
        xmlGcMemGet(&free_, &malloc_, &malloc_atomic_, &realloc_, &strdup_);
        active() = this;
        xmlGcMemSetup(free_, &watched_malloc, &watched_malloc_atomic, &watched_realloc,
                      &watched_strdup);
    }
    ~parser_allocations_watched() {
        xmlGcMemSetup(free_, malloc_, malloc_atomic_, realloc_, strdup_);
        active() = nullptr;
    }
    parser_allocations_watched(const parser_allocations_watched&) = delete;
    parser_allocations_watched& operator=(const parser_allocations_watched&) = delete;

    bool failed() const { return failed_; }

private:
    static parser_allocations_watched*& active() {
        static parser_allocations_watched* watch = nullptr;
        return watch;
    }
    // No memory for a request of `size` bytes (none for nothing is no failure).
    template <class T>
    static T* noted(T* p, std::size_t size) {
        if (p == nullptr && size != 0) active()->failed_ = true;
        return p;
    }
    static void* watched_malloc(std::size_t size) { return noted(active()->malloc_(size), size); }
    static void* watched_malloc_atomic(std::size_t size) {
        return noted(active()->malloc_atomic_(size), size);
    }
    static void* watched_realloc(void* p, std::size_t size) {
        return noted(active()->realloc_(p, size), size);
    }
    static char* watched_strdup(const char* s) {
        return noted(active()->strdup_(s), s == nullptr ? 0 : 1);
    }

    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlMallocFunc malloc_atomic_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
    bool failed_ = false;
};

// The rule table and everything below it are made in the current pool.
std::pmr::polymorphic_allocator<> current_pool() {
    return std::pmr::polymorphic_allocator<>(
        &utils::storage_management::varying_pools::the_varying_pool());
}

// A value quoted for an error line: on one line, and cut when long.
std::string quoted(std::string_view value) {
    constexpr int shown = 200;
    std::string q(1, '"');
    q += utils::exceptions::single_line(value, shown);
    if (value.size() > static_cast<std::size_t>(shown)) q += "...";
    q += '"';
    return q;
}

// Where an element's start tag begins: line and column, both from 1.
struct position {
    int line = 0;
    int column = 0;
};

// Characters (not bytes) of UTF-8 text from `from` to `to`.
int characters(const xmlChar* from, const xmlChar* to) {
    int n = 0;
    for (; from < to; ++from)
        if ((*from & 0xC0) != 0x80) ++n;
    return n;
}

// The position of the '<' of the start tag being read.  The parser calls
// the element's start handler with the tag still in its buffer (it keeps
// the buffer from the '<' on until the handler has run) and its own
// position just past the attributes; a raw '<' cannot stand inside a tag,
// so the nearest one before is the tag's.  When the line of the '<' begins
// before what the buffer still holds, the parser's own position is given.
position start_tag_position(const xmlParserCtxt* context) {
    const xmlParserInput* in = context->input;
    position here{in->line, in->col};
    const xmlChar* open = in->cur;
    while (open > in->base && *open != '<') --open;
    if (*open != '<') return here;
    int newlines = 0;
    for (const xmlChar* c = open; c < in->cur; ++c)
        if (*c == '\n') ++newlines;
    if (newlines == 0) return {here.line, here.column - characters(open, in->cur)};
    const xmlChar* line_start = open;
    while (line_start > in->base && line_start[-1] != '\n') --line_start;
    if (line_start == in->base && in->consumed != 0) return here;
    return {here.line - newlines, 1 + characters(line_start, open)};
}

// The elements a rule is made of, and every other element.
enum class element_kind : std::uint8_t { RULE, PATTERN, BOOL, STRING, COMPUTED, OTHER };

// An element is known by its local name, with no prefix or one bound to a
// namespace (a name with an unbound prefix is the whole "prefix:name").
element_kind kind_of(const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri) {
    if (prefix != nullptr && uri == nullptr) return element_kind::OTHER;
    static constexpr std::pair<std::string_view, element_kind> kinds[] = {
        {"Message_Rule", element_kind::RULE},           {"Message_Pattern", element_kind::PATTERN},
        {"Bool_Specifier", element_kind::BOOL},         {"String_Specifier", element_kind::STRING},
        {"Computed_Specifier", element_kind::COMPUTED},
    };
    const std::string_view name(reinterpret_cast<const char*>(local_name));
    for (const auto& [text, kind] : kinds)
        if (name == text) return kind;
    return element_kind::OTHER;
}

const char* name_of(element_kind kind) {
    switch (kind) {
        case element_kind::RULE:
            return "Message_Rule";
        case element_kind::PATTERN:
            return "Message_Pattern";
        case element_kind::BOOL:
            return "Bool_Specifier";
        case element_kind::STRING:
            return "String_Specifier";
        case element_kind::COMPUTED:
            return "Computed_Specifier";
        case element_kind::OTHER:
            break;
    }
    return "";
}

// The attributes each kind of element is read for, by slot.
constexpr std::size_t attribute_slots = 3;
using attribute_names = std::array<const char*, attribute_slots>;
const attribute_names& attributes_of(element_kind kind) {
    static constexpr attribute_names rule = {"Matching_Probability", nullptr, nullptr};
    static constexpr attribute_names pattern = {"Num_String_Specifiers", "Num_Bool_Specifiers",
                                                "Num_Computed_Specifiers"};
    static constexpr attribute_names bool_specifier = {"Name_Of_Boolean_Attribute", nullptr,
                                                       nullptr};
    static constexpr attribute_names string_specifier = {"Name_Of_String_Attribute",
                                                         "String_To_Match", nullptr};
    static constexpr attribute_names computed_specifier = {"Name_Of_Computed_Attribute", nullptr,
                                                           nullptr};
    static constexpr attribute_names none = {nullptr, nullptr, nullptr};
    switch (kind) {
        case element_kind::RULE:
            return rule;
        case element_kind::PATTERN:
            return pattern;
        case element_kind::BOOL:
            return bool_specifier;
        case element_kind::STRING:
            return string_specifier;
        case element_kind::COMPUTED:
            return computed_specifier;
        case element_kind::OTHER:
            break;
    }
    return none;
}

// What the rules are made of, of one element: where its start tag begins,
// the values of the attributes its kind is read for, and whether it is
// Complemented.
struct element_record {
    element_kind kind = element_kind::OTHER;
    bool complemented = false;
    position at;
    std::array<std::optional<std::string>, attribute_slots> values;
};

// The value of an attribute as the tree parser would give it.  A value the
// parser copied holds the references it left in place (to entities of the
// document type, and "&#38;" for a '&' of the text), which are resolved as
// the tree parser's attribute node resolves them; any other is the text
// between the quotes.
std::string attribute_value(xmlDoc* document, const xmlChar* value, const xmlChar* end) {
    const auto length = static_cast<int>(end - value);
    if (*end != 0) return std::string(reinterpret_cast<const char*>(value), end - value);
    xmlNode* list = xmlStringLenGetNodeList(document, value, length);
    std::string result;
    if (list != nullptr && list->next == nullptr &&
        (list->type == XML_TEXT_NODE || list->type == XML_CDATA_SECTION_NODE)) {
        if (list->content != nullptr) result = reinterpret_cast<const char*>(list->content);
    } else if (xmlChar* text = xmlNodeListGetString(document, list, 1)) {
        result = reinterpret_cast<const char*>(text);
        xmlFree(text);
    }
    xmlFreeNodeList(list);
    return result;
}

// Whether the document type gives the element's attribute a default value.
bool defaulted_by_document_type(xmlDoc* document, const xmlChar* local_name, const xmlChar* prefix,
                                const char* attribute) {
    if (document == nullptr || document->intSubset == nullptr) return false;
    std::string element(reinterpret_cast<const char*>(local_name));
    if (prefix != nullptr) element = reinterpret_cast<const char*>(prefix) + (":" + element);
    const auto* name = reinterpret_cast<const xmlChar*>(element.c_str());
    const auto* wanted = reinterpret_cast<const xmlChar*>(attribute);
    xmlAttribute* declared = xmlGetDtdQAttrDesc(document->intSubset, name, wanted, nullptr);
    if (declared == nullptr && document->extSubset != nullptr)
        declared = xmlGetDtdQAttrDesc(document->extSubset, name, wanted, nullptr);
    return declared != nullptr && declared->defaultValue != nullptr;
}

// Every rule's elements are taken as the parser meets them: a rule in
// document order of its start tag, its pattern the first Message_Pattern
// below it, the pattern's specifiers every specifier element below it.  A
// rule is made as soon as it and every rule before it have ended, so the
// elements of one rule are held at a time (more only where rules are nested
// or share a pattern).  A fault of a rule is kept and the parse goes on: a
// document that is not well-formed fails as such, whatever its rules hold,
// and prints nothing.
class reader {
public:
    explicit reader(std::string_view file_name) : file_name_(file_name) {}

    const rule_array* read() {
        const generic_errors_discarded quiet;
        const parser_allocations_watched allocations;
        std::unique_ptr<xmlParserCtxt, context_deleter> context(xmlNewParserCtxt());
        // The parser's only reason not to be made is memory.
        if (!context) throw std::bad_alloc();
        if (context->sax == nullptr || context->sax->startElementNs == nullptr)
            fail("cannot make a parser");
        context_ = context.get();
        install_handlers();
        read_into_parser();
        struct active {
            explicit active(reader* r) : previous(active_reader) { active_reader = r; }
            ~active() { active_reader = previous; }
            active(const active&) = delete;
            active& operator=(const active&) = delete;
            reader* previous;
        } parsing(this);
        // No network, no document type loaded, no entity expanded.
        xmlCtxtUseOptions(context_, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (context_->input != nullptr && context_->input->filename == nullptr)
            context_->input->filename = reinterpret_cast<char*>(
                xmlStrdup(reinterpret_cast<const xmlChar*>(file_name_.c_str())));
        xmlParseDocument(context_);
        std::unique_ptr<xmlDoc, document_deleter> document(context_->myDoc);
        context_->myDoc = nullptr;
        // A parser that ran out of memory stops where it was and reports what
        // it finds there (no root element, extra content, a name missing):
        // nothing of that is the document's fault.
        if (allocations.failed()) throw std::bad_alloc();
        if (failure_) std::rethrow_exception(failure_);
        if (!context_->wellFormed) {
            const xmlError* e = xmlCtxtGetLastError(context_);
            if (e != nullptr && e->message != nullptr) {
                std::string text = e->message;
                while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                    text.pop_back();
                fail_at({e->line, e->int2}, text);
            }
            fail("not well-formed XML");
        }
        if (!root_seen_) fail("no root element");
        if (rule_failure_) {
            if (!compilation_failed_.empty())
                std_output::impure::put_line("Compilation of regular expression " +
                                             compilation_failed_ + " failed.");
            std::rethrow_exception(rule_failure_);
        }
        // The parser and its copy of the file go before the table is kept.
        document.reset();
        context.reset();
        rule_array* table = current_pool().new_object<rule_array>();
        table->rules.reserve(rules_.size());
        table->rules.assign(rules_.begin(), rules_.end());
        return table;
    }

private:
    // The whole file; the reason of a failure to open or read it is the
    // system's.
    std::string file_contents() const {
        struct file_closer {
            void operator()(std::FILE* f) const { std::fclose(f); }
        };
        std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name_.c_str(), "rb"));
        if (!file) fail(std::string("cannot open: ") + std::strerror(errno));
        std::string contents;
        struct stat status {};
        if (::fstat(::fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size > 0)
            contents.reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
            contents.append(buffer, n);
            if (n < sizeof buffer) break;
        }
        if (std::ferror(file.get()) != 0) fail(std::string("cannot read: ") + std::strerror(errno));
        return contents;
    }

    // The parser's input: the file in the parser's own buffer, as the parser
    // of a text in memory holds it.  The file's text goes once it is copied,
    // so one copy is held while the rules are made.
    void read_into_parser() {
        std::string contents = file_contents();
        if (contents.size() > static_cast<std::size_t>(INT_MAX)) fail("too large to be read");
        xmlCtxtReset(context_);
        xmlParserInputBuffer* input = xmlParserInputBufferCreateMem(
            contents.data(), static_cast<int>(contents.size()), XML_CHAR_ENCODING_NONE);
        if (input == nullptr) throw std::bad_alloc();
        // The buffer keeps its copy; its reader of more input reads nothing.
        input->context = nullptr;
        std::string().swap(contents);
        xmlParserInput* stream = xmlNewIOInputStream(context_, input, XML_CHAR_ENCODING_NONE);
        if (stream == nullptr) {
            xmlFreeParserInputBuffer(input);
            throw std::bad_alloc();
        }
        inputPush(context_, stream);
    }

    // The parser calls these for the document and, with a context of its
    // own, for the content of an entity of the document type the first time
    // it is referred to; that content is built as the tree parser builds it,
    // so the parser treats it alike, and it holds no rule.
    struct tree_handlers {
        startElementNsSAX2Func start = nullptr;
        endElementNsSAX2Func end = nullptr;
        charactersSAXFunc characters = nullptr;
        cdataBlockSAXFunc cdata = nullptr;
        referenceSAXFunc reference = nullptr;
        commentSAXFunc comment = nullptr;
        processingInstructionSAXFunc instruction = nullptr;
    };

    void install_handlers() {
        xmlSAXHandler& sax = *context_->sax;
        tree_ = {sax.startElementNs, sax.endElementNs, sax.characters,           sax.cdataBlock,
                 sax.reference,      sax.comment,      sax.processingInstruction};
        sax.startElementNs = &start_element;
        sax.endElementNs = &end_element;
        // Both the same, as the tree parser has them, so that the parser
        // never asks whether blanks can be ignored.
        sax.characters = &characters;
        sax.ignorableWhitespace = &characters;
        sax.cdataBlock = &cdata_block;
        sax.reference = &reference;
        sax.comment = &comment;
        sax.processingInstruction = &instruction;
    }

    // The reader of the document the context belongs to; null for the
    // context of an entity's content.
    static reader* of(void* context) {
        reader* self = active_reader;
        return self != nullptr && context == self->context_ ? self : nullptr;
    }
    static reader* active_reader;

    static void start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                              const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                              int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
        reader* self = of(context);
        if (self == nullptr) {
            active_reader->tree_.start(context, local_name, prefix, uri, nb_namespaces, namespaces,
                                       nb_attributes, nb_defaulted, attributes);
            return;
        }
        try {
            self->start(local_name, prefix, uri, nb_attributes, nb_defaulted, attributes);
        } catch (...) {
            self->stop(std::current_exception());
        }
    }
    static void end_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                            const xmlChar* uri) {
        reader* self = of(context);
        if (self == nullptr) {
            active_reader->tree_.end(context, local_name, prefix, uri);
            return;
        }
        try {
            self->end();
        } catch (...) {
            self->stop(std::current_exception());
        }
    }
    static void characters(void* context, const xmlChar* text, int length) {
        if (of(context) == nullptr) active_reader->tree_.characters(context, text, length);
    }
    static void cdata_block(void* context, const xmlChar* text, int length) {
        if (of(context) == nullptr) active_reader->tree_.cdata(context, text, length);
    }
    static void reference(void* context, const xmlChar* name) {
        if (of(context) == nullptr) active_reader->tree_.reference(context, name);
    }
    // Comments and instructions of the document type are kept in it.
    static void comment(void* context, const xmlChar* text) {
        if (of(context) == nullptr || static_cast<xmlParserCtxt*>(context)->inSubset != 0)
            active_reader->tree_.comment(context, text);
    }
    static void instruction(void* context, const xmlChar* target, const xmlChar* data) {
        if (of(context) == nullptr || static_cast<xmlParserCtxt*>(context)->inSubset != 0)
            active_reader->tree_.instruction(context, target, data);
    }

    // A failure other than a fault of a rule ends the parse at once.
    void stop(std::exception_ptr e) {
        if (!failure_) failure_ = std::move(e);
        xmlStopParser(context_);
    }

    // What an open element is to the rules.
    struct open_element {
        element_kind kind;
        std::size_t index;  // the rule's number (from 0), or the pattern's place in patterns_
    };
    // A rule whose elements are being taken, by number from 0.
    struct pending_rule {
        std::size_t element;
        std::optional<std::size_t> pattern;  // in patterns_
        bool ended = false;
    };
    struct pattern_record {
        std::size_t element;
        std::vector<std::size_t> specifiers;  // in elements_, in document order
    };

    void start(const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri,
               int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
        const position at = start_tag_position(context_);
        // The root element is none of the rules' elements.
        const bool root = open_.empty();
        root_seen_ = true;
        element_kind kind = root ? element_kind::OTHER : kind_of(local_name, prefix, uri);
        std::size_t index = 0;
        if (kind == element_kind::RULE) {
            index = first_pending_ + pending_.size();
            pending_.push_back(
                {add_element(kind, at, local_name, prefix, nb_attributes, nb_defaulted, attributes),
                 std::nullopt, false});
            ++rules_without_pattern_;
        } else if (kind == element_kind::PATTERN) {
            // The first pattern below each open rule that has none yet.
            if (rules_without_pattern_ == 0) {
                kind = element_kind::OTHER;
            } else {
                index = patterns_.size();
                patterns_.push_back({add_element(kind, at, local_name, prefix, nb_attributes,
                                                 nb_defaulted, attributes),
                                     {}});
                for (const open_element& o : open_)
                    if (o.kind == element_kind::RULE && !rule(o.index).pattern) {
                        rule(o.index).pattern = index;
                        --rules_without_pattern_;
                    }
                ++open_patterns_;
            }
        } else if (kind != element_kind::OTHER) {
            // A specifier of every open pattern.
            if (open_patterns_ == 0) {
                kind = element_kind::OTHER;
            } else {
                const std::size_t element = add_element(kind, at, local_name, prefix, nb_attributes,
                                                        nb_defaulted, attributes);
                for (const open_element& o : open_)
                    if (o.kind == element_kind::PATTERN)
                        patterns_[o.index].specifiers.push_back(element);
            }
        }
        open_.push_back({kind, index});
    }

    void end() {
        if (open_.empty()) return;
        const open_element closed = open_.back();
        open_.pop_back();
        if (closed.kind == element_kind::PATTERN) --open_patterns_;
        if (closed.kind != element_kind::RULE) return;
        pending_rule& r = rule(closed.index);
        r.ended = true;
        if (!r.pattern) --rules_without_pattern_;
        // Every rule that has ended, with every rule before it, is made.
        while (!pending_.empty() && pending_.front().ended) {
            if (!rule_failure_) make_rule(pending_.front());
            pending_.pop_front();
            ++first_pending_;
        }
        if (pending_.empty()) {
            elements_.clear();
            patterns_.clear();
        }
    }

    pending_rule& rule(std::size_t number) { return pending_[number - first_pending_]; }

    std::size_t add_element(element_kind kind, position at, const xmlChar* local_name,
                            const xmlChar* prefix, int nb_attributes, int nb_defaulted,
                            const xmlChar** attributes) {
        element_record e;
        e.kind = kind;
        e.at = at;
        // Attributes with a prefix are in a namespace (or named with their
        // prefix); those the document type adds are not taken.
        if ((context_->loadsubset & XML_COMPLETE_ATTRS) == 0) nb_attributes -= nb_defaulted;
        const attribute_names& names = attributes_of(kind);
        const bool specifier = kind != element_kind::RULE && kind != element_kind::PATTERN;
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar* const* a = attributes + 5 * i;
            if (a[1] != nullptr) continue;
            const std::string_view name(reinterpret_cast<const char*>(a[0]));
            if (specifier && name == "Complemented") e.complemented = true;
            for (std::size_t slot = 0; slot < attribute_slots; ++slot)
                if (names[slot] != nullptr && name == names[slot])
                    e.values[slot] = attribute_value(context_->myDoc, a[3], a[4]);
        }
        if (specifier && !e.complemented)
            e.complemented =
                defaulted_by_document_type(context_->myDoc, local_name, prefix, "Complemented");
        elements_.push_back(std::move(e));
        return elements_.size() - 1;
    }

    void make_rule(const pending_rule& r) {
        ++rule_number_;
        try {
            rules_.push_back(read_rule(r));
        } catch (const patterns_file_error&) {
            rule_failure_ = std::current_exception();
        }
    }

    // "<file>: <what>", or with the position "<file>:<line>:<column>: <what>".
    [[noreturn]] void fail(const std::string& what) const {
        utils::exceptions::raise_exception<patterns_file_error>(file_name_ + ": " + what);
    }
    [[noreturn]] void fail_at(position at, const std::string& what) const {
        if (at.line <= 0) fail(what);
        utils::exceptions::raise_exception<patterns_file_error>(
            file_name_ + ":" + utils::image(at.line) + ":" +
            utils::image(at.column > 0 ? at.column : 1) + ": " + what);
    }
    // A fault of the element, within the rule being made.
    [[noreturn]] void fail_in_rule(const element_record& element, const std::string& what) const {
        fail_at(element.at,
                "Message_Rule " + utils::image(static_cast<long>(rule_number_)) + ": " + what);
    }

    std::string required(const element_record& element, std::size_t slot) const {
        const std::optional<std::string>& value = element.values[slot];
        if (!value)
            fail_in_rule(element, std::string(name_of(element.kind)) + " without " +
                                      attributes_of(element.kind)[slot]);
        return *value;
    }

    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    // A count: a decimal integer literal (digits, single underscores between
    // them), blanks around it allowed; absent, the number of elements.
    std::size_t count(const element_record& pattern, std::size_t slot, std::size_t elements) const {
        const std::optional<std::string>& value = pattern.values[slot];
        if (!value) return elements;
        const std::string_view digits = trimmed(*value);
        std::size_t n = 0;
        bool ok = !digits.empty() && digits.front() != '_' && digits.back() != '_';
        for (std::size_t i = 0; ok && i < digits.size(); ++i) {
            const char c = digits[i];
            if (c == '_') {
                ok = digits[i - 1] != '_';
            } else if (c >= '0' && c <= '9') {
                n = n * 10 + static_cast<std::size_t>(c - '0');
                ok = n <= 2147483647;
            } else {
                ok = false;
            }
        }
        if (!ok)
            fail_in_rule(pattern, std::string(attributes_of(element_kind::PATTERN)[slot]) + " " +
                                      quoted(*value) + " is not a natural number");
        return n;
    }

    // The elements of one kind, no more and no fewer than the count; with a
    // count of 0 they are ignored.  The specifiers are made in their initial
    // state.
    template <class Specifier>
    void check_count(const element_record& pattern,
                     const std::vector<const element_record*>& elements, std::size_t n,
                     element_kind kind, std::span<Specifier>& specifiers) const {
        if (n == 0) return;
        std::string counts(" ");
        counts += name_of(kind);
        counts += " elements than the count ";
        counts += utils::image(static_cast<long>(n));
        if (elements.size() > n) fail_in_rule(*elements[n], "more" + counts);
        if (elements.size() < n) fail_in_rule(pattern, "fewer" + counts);
        Specifier* made = current_pool().allocate_object<Specifier>(n);
        std::uninitialized_value_construct_n(made, n);
        specifiers = {made, n};
    }

    rule_type read_rule(const pending_rule& r) {
        const element_record& rule_element = elements_[r.element];
        if (!r.pattern) fail_in_rule(rule_element, "no Message_Pattern");
        const pattern_record& pattern = patterns_[*r.pattern];
        const element_record& pattern_element = elements_[pattern.element];
        std::vector<const element_record*> bools, strings, computed;
        for (const std::size_t k : pattern.specifiers) {
            const element_record& e = elements_[k];
            (e.kind == element_kind::BOOL     ? bools
             : e.kind == element_kind::STRING ? strings
                                              : computed)
                .push_back(&e);
        }
        const std::size_t num_strings = count(pattern_element, 0, strings.size());
        const std::size_t num_bools = count(pattern_element, 1, bools.size());
        const std::size_t num_computed = count(pattern_element, 2, computed.size());

        rule_type rule;
        const std::string probability = required(rule_element, 0);
        if (!be::be_messages::value(trimmed(probability), rule.probability))
            fail_in_rule(rule_element,
                         "Matching_Probability " + quoted(probability) + " is not a level");

        message_pattern_type* p = current_pool().new_object<message_pattern_type>();
        check_count(pattern_element, bools, num_bools, element_kind::BOOL, p->bool_attrs);
        check_count(pattern_element, strings, num_strings, element_kind::STRING, p->string_attrs);
        check_count(pattern_element, computed, num_computed, element_kind::COMPUTED,
                    p->computed_attrs);

        for (std::size_t k = 0; k < p->bool_attrs.size(); ++k) {
            const std::string name = required(*bools[k], 0);
            if (!flag_of(trimmed(name), p->bool_attrs[k].boolean_attribute))
                fail_in_rule(*bools[k], "Name_Of_Boolean_Attribute " + quoted(name) +
                                            " is not a message flag");
            p->bool_attrs[k].complemented = bools[k]->complemented;
        }
        for (std::size_t k = 0; k < p->string_attrs.size(); ++k) {
            string_attribute_specifier& s = p->string_attrs[k];
            const std::string name = required(*strings[k], 0);
            const std::string to_match = required(*strings[k], 1);
            s.name_of_string_attribute = intern(name);
            s.attribute = string_attribute_of(name);
            s.string_to_match = intern(to_match);
            const std::string folded = case_folded(to_match);
            try {
                s.compiled_pattern =
                    current_pool().new_object<utils::glob_patterns::pattern>(folded);
            } catch (const utils::glob_patterns::malformed_pattern& e) {
                compilation_failed_ = to_match;
                // The pattern's own message is " <pattern>: <what is wrong>".
                const std::string& message = e.message();
                const std::string::size_type what = 1 + folded.size() + 2;
                fail_in_rule(*strings[k], "String_To_Match " + quoted(to_match) + ": " +
                                              (message.size() > what ? message.substr(what)
                                                                     : "malformed pattern"));
            }
            s.complemented = strings[k]->complemented;
        }
        for (std::size_t k = 0; k < p->computed_attrs.size(); ++k) {
            const std::string name = required(*computed[k], 0);
            p->computed_attrs[k].computed_attribute = intern(name);
            p->computed_attrs[k].attribute = computed_attribute_of(name);
            p->computed_attrs[k].complemented = computed[k]->complemented;
        }
        rule.pattern = p;
        return rule;
    }

    std::string file_name_;
    xmlParserCtxt* context_ = nullptr;
    tree_handlers tree_;

    std::vector<open_element> open_;
    std::vector<element_record> elements_;
    std::vector<pattern_record> patterns_;
    std::deque<pending_rule> pending_;
    std::size_t first_pending_ = 0;          // the number of the first pending rule
    std::size_t rules_without_pattern_ = 0;  // open rules that have no pattern yet
    std::size_t open_patterns_ = 0;          // open patterns of a rule
    bool root_seen_ = false;

    std::deque<rule_type> rules_;  // the rules made, in order
    std::size_t rule_number_ = 0;  // the rule being made, from 1
    std::exception_ptr rule_failure_;
    std::string compilation_failed_;  // the String_To_Match of the failure, when it did not compile
    std::exception_ptr failure_;
};

// The reader whose file is being parsed (the programs are single-threaded
// and a parse does not nest).
reader* reader::active_reader = nullptr;

}  // namespace

const rule_array* read_rule_table(std::string_view file_name) { return reader(file_name).read(); }

}  // namespace st::message_patterns::xml_files
