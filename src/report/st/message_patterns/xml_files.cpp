#include "st/message_patterns/xml_files.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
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

class reader;
// The reader whose file is being parsed (the programs are single-threaded
// and a parse does not nest).
reader* active_reader = nullptr;

class reader {
public:
    explicit reader(std::string_view file_name) : file_name_(file_name) {}

    const rule_array* read() {
        const std::string contents = file_contents();
        if (contents.size() > static_cast<std::size_t>(INT_MAX)) fail("too large to be read");
        const generic_errors_discarded quiet;
        std::unique_ptr<xmlParserCtxt, context_deleter> context(xmlNewParserCtxt());
        if (!context || context->sax == nullptr || context->sax->startElementNs == nullptr)
            fail("cannot make a parser");
        // The tree is built by the parser's own start handler; ours runs it
        // and notes in the element where its tag began.
        tree_builder_ = context->sax->startElementNs;
        context->sax->startElementNs = &start_element;
        struct active {
            explicit active(reader* r) : previous(active_reader) { active_reader = r; }
            ~active() { active_reader = previous; }
            active(const active&) = delete;
            active& operator=(const active&) = delete;
            reader* previous;
        } parsing(this);
        // No network, no document type loaded, no entity expanded.
        std::unique_ptr<xmlDoc, document_deleter> document(xmlCtxtReadMemory(
            context.get(), contents.data(), static_cast<int>(contents.size()), file_name_.c_str(),
            nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!document || !context->wellFormed) {
            const xmlError* e = xmlCtxtGetLastError(context.get());
            if (e != nullptr && e->message != nullptr) {
                std::string text = e->message;
                while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                    text.pop_back();
                fail_at({e->line, e->int2}, text);
            }
            fail("not well-formed XML");
        }
        xmlNode* root = xmlDocGetRootElement(document.get());
        if (root == nullptr) fail("no root element");

        std::vector<xmlNode*> rule_elements;
        collect(root, "Message_Rule", rule_elements);
        rule_array* table = current_pool().new_object<rule_array>();
        table->rules.reserve(rule_elements.size());
        for (xmlNode* element : rule_elements) {
            ++rule_number_;
            table->rules.push_back(read_rule(element));
        }
        return table;
    }

private:
    static void start_element(void* context, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                              int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
        auto* c = static_cast<xmlParserCtxt*>(context);
        reader* self = active_reader;
        const position at = start_tag_position(c);
        const xmlNode* parent = c->node;
        self->tree_builder_(context, localname, prefix, uri, nb_namespaces, namespaces,
                            nb_attributes, nb_defaulted, attributes);
        if (c->node != nullptr && c->node != parent) c->node->_private = packed(at);
    }

    static_assert(sizeof(std::uintptr_t) >= 8, "a position is packed in 64 bits");
    // The position rides in the element's application field, which the
    // tree parser leaves null: line and column, 32 bits each.
    static void* packed(position at) {
        return reinterpret_cast<void*>(
            static_cast<std::uintptr_t>(static_cast<std::uint32_t>(at.line)) << 32 |
            static_cast<std::uint32_t>(at.column));
    }
    static position unpacked(const xmlNode* element) {
        const auto bits = reinterpret_cast<std::uintptr_t>(element->_private);
        if (bits == 0) return {static_cast<int>(xmlGetLineNo(element)), 0};
        return {static_cast<int>(static_cast<std::uint32_t>(bits >> 32)),
                static_cast<int>(static_cast<std::uint32_t>(bits))};
    }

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
    // A fault of the element, within the rule being read.
    [[noreturn]] void fail_in_rule(const xmlNode* element, const std::string& what) const {
        fail_at(unpacked(element),
                "Message_Rule " + utils::image(static_cast<long>(rule_number_)) + ": " + what);
    }

    // Every element of that name below `parent`, at any depth, in document
    // order.
    static void collect(xmlNode* parent, const char* name, std::vector<xmlNode*>& found) {
        for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) found.push_back(n);
            collect(n, name, found);
        }
    }
    static xmlNode* first_below(xmlNode* parent, const char* name) {
        for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) return n;
            if (xmlNode* found = first_below(n, name)) return found;
        }
        return nullptr;
    }

    static std::optional<std::string> attribute(xmlNode* element, const char* name) {
        xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
        if (value == nullptr) return std::nullopt;
        std::string result(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return result;
    }
    std::string required(xmlNode* element, const char* name) const {
        std::optional<std::string> value = attribute(element, name);
        if (!value)
            fail_in_rule(element, reinterpret_cast<const char*>(element->name) +
                                      std::string(" without ") + name);
        return *value;
    }
    static bool present(xmlNode* element, const char* name) {
        return xmlHasNsProp(element, reinterpret_cast<const xmlChar*>(name), nullptr) != nullptr;
    }

    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    // A count: a decimal integer literal (digits, single underscores between
    // them), blanks around it allowed; absent, the number of elements.
    std::size_t count(xmlNode* pattern, const char* name, std::size_t elements) const {
        std::optional<std::string> value = attribute(pattern, name);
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
            fail_in_rule(pattern,
                         std::string(name) + " " + quoted(*value) + " is not a natural number");
        return n;
    }

    // The elements of one kind, no more and no fewer than the count; with a
    // count of 0 they are ignored.
    template <class Specifier>
    void check_count(xmlNode* pattern, const std::vector<xmlNode*>& elements, std::size_t n,
                     const char* name, std::pmr::vector<Specifier>& specifiers) const {
        if (n == 0) return;
        std::string counts(" ");
        counts += name;
        counts += " elements than the count ";
        counts += utils::image(static_cast<long>(n));
        if (elements.size() > n) fail_in_rule(elements[n], "more" + counts);
        if (elements.size() < n) fail_in_rule(pattern, "fewer" + counts);
        specifiers.resize(n);
    }

    rule_type read_rule(xmlNode* rule_element) {
        xmlNode* pattern_element = first_below(rule_element, "Message_Pattern");
        if (pattern_element == nullptr) fail_in_rule(rule_element, "no Message_Pattern");
        std::vector<xmlNode*> bools, strings, computed;
        collect(pattern_element, "Bool_Specifier", bools);
        collect(pattern_element, "String_Specifier", strings);
        collect(pattern_element, "Computed_Specifier", computed);
        const std::size_t num_strings =
            count(pattern_element, "Num_String_Specifiers", strings.size());
        const std::size_t num_bools = count(pattern_element, "Num_Bool_Specifiers", bools.size());
        const std::size_t num_computed =
            count(pattern_element, "Num_Computed_Specifiers", computed.size());

        rule_type rule;
        const std::string probability = required(rule_element, "Matching_Probability");
        if (!be::be_messages::value(trimmed(probability), rule.probability))
            fail_in_rule(rule_element,
                         "Matching_Probability " + quoted(probability) + " is not a level");

        message_pattern_type* p = current_pool().new_object<message_pattern_type>();
        check_count(pattern_element, bools, num_bools, "Bool_Specifier", p->bool_attrs);
        check_count(pattern_element, strings, num_strings, "String_Specifier", p->string_attrs);
        check_count(pattern_element, computed, num_computed, "Computed_Specifier",
                    p->computed_attrs);

        for (std::size_t k = 0; k < p->bool_attrs.size(); ++k) {
            const std::string name = required(bools[k], "Name_Of_Boolean_Attribute");
            if (!flag_of(trimmed(name), p->bool_attrs[k].boolean_attribute))
                fail_in_rule(bools[k], "Name_Of_Boolean_Attribute " + quoted(name) +
                                           " is not a message flag");
            p->bool_attrs[k].complemented = present(bools[k], "Complemented");
        }
        for (std::size_t k = 0; k < p->string_attrs.size(); ++k) {
            string_attribute_specifier& s = p->string_attrs[k];
            const std::string name = required(strings[k], "Name_Of_String_Attribute");
            const std::string to_match = required(strings[k], "String_To_Match");
            s.name_of_string_attribute = intern(name);
            s.attribute = string_attribute_of(name);
            s.string_to_match = intern(to_match);
            const std::string lowered = ascii_lower(to_match);
            try {
                s.compiled_pattern =
                    current_pool().new_object<utils::glob_patterns::pattern>(lowered);
            } catch (const utils::glob_patterns::malformed_pattern& e) {
                std_output::impure::put_line("Compilation of regular expression " + to_match +
                                             " failed.");
                // The pattern's own message is " <pattern>: <what is wrong>".
                const std::string& message = e.message();
                const std::string::size_type what = 1 + lowered.size() + 2;
                fail_in_rule(strings[k], "String_To_Match " + quoted(to_match) + ": " +
                                             (message.size() > what ? message.substr(what)
                                                                    : "malformed pattern"));
            }
            s.complemented = present(strings[k], "Complemented");
        }
        for (std::size_t k = 0; k < p->computed_attrs.size(); ++k) {
            const std::string name = required(computed[k], "Name_Of_Computed_Attribute");
            p->computed_attrs[k].computed_attribute = intern(name);
            p->computed_attrs[k].attribute = computed_attribute_of(name);
            p->computed_attrs[k].complemented = present(computed[k], "Complemented");
        }
        rule.pattern = p;
        return rule;
    }

    std::string file_name_;
    startElementNsSAX2Func tree_builder_ = nullptr;
    std::size_t rule_number_ = 0;  // the rule being read, from 1
};

}  // namespace

const rule_array* read_rule_table(std::string_view file_name) { return reader(file_name).read(); }

}  // namespace st::message_patterns::xml_files
