/*
 * Reads an XML file of message rules into a rule_array made in the current varying pool.
 * read_rule_table sets up a short-lived reader, which parses the file with libxml2, collects the
 * Message_Rule elements and turns each into a rule with flag, string and computed specifiers. The
 * XML tree is freed when the reading ends, so nothing in the table may point into it. The first
 * problem found raises an exception, so a caller gets a complete table or none.
 */
#include "st/message_patterns/xml_files.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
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

// libxml2 objects must be released by the library's own functions, not by delete; these deleters
// let unique_ptr do it on the exception paths as well.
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

// Saves the library's generic error function and its context, and puts both back on destruction,
// also when an exception passes through. Copying is forbidden because a second destructor would
// restore the old values again, perhaps over a handler set in between.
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
    return std::pmr::polymorphic_allocator<>(&utils::storage_management::varying_pools::the_varying_pool());
}

// Holds the file name so that fail can put it in front of each error text; read does the whole
// work in one call.
class reader {
public:
    explicit reader(std::string_view file_name) : file_name_(file_name) {}

    const rule_array* read() {
        // Declared first and so destroyed last: the errors stay discarded until the document and
        // the parser context are freed.
        const generic_errors_discarded quiet;
        std::unique_ptr<xmlParserCtxt, context_deleter> context(xmlNewParserCtxt());
        if (!context) fail("cannot make a parser");
        // No network, no document type loaded, no entity expanded.
        std::unique_ptr<xmlDoc, document_deleter> document(xmlCtxtReadFile(
            context.get(), file_name_.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!document) {
            // Without a recorded error or a text in it, the general "cannot be read" below is
            // used.
            const xmlError* e = xmlCtxtGetLastError(context.get());
            if (e != nullptr && e->message != nullptr) {
                // The library ends its messages with a line end, which is removed to keep the
                // report on one line.
                std::string text = e->message;
                while (!text.empty() && text.back() == '\n') text.pop_back();
                // int2 is the column of the error, so with the file name added by fail a report
                // reads like "rules.xml: 12:5: text".
                fail(utils::image(e->line) + ":" + utils::image(e->int2) + ": " + text);
            }
            fail("cannot be read");
        }
        xmlNode* root = xmlDocGetRootElement(document.get());
        if (root == nullptr) fail("no root element");

        std::vector<xmlNode*> rule_elements;
        collect(root, "Message_Rule", rule_elements);
        // The pool owns the table, not the reader, which is why a bare pointer can be returned
        // after the reader is gone.
        rule_array* table = current_pool().new_object<rule_array>();
        table->rules.reserve(rule_elements.size());
        for (xmlNode* element : rule_elements) table->rules.push_back(read_rule(element));
        return table;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        utils::exceptions::raise_exception<patterns_file_error>(file_name_ + ": " + what);
    }

    // Every element of that name below `parent`, at any depth, in document
    // order.
    static void collect(xmlNode* parent, const char* name, std::vector<xmlNode*>& found) {
        for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            // A match is recorded before its children are searched, which gives document order;
            // the search goes on inside it, so a nested element of the same name is found too.
            if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) found.push_back(n);
            collect(n, name, found);
        }
    }
    // Searches depth first: a match deep inside an earlier child wins over a direct child that
    // comes later. Returns null when there is none.
    static xmlNode* first_below(xmlNode* parent, const char* name) {
        for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) return n;
            if (xmlNode* found = first_below(n, name)) return found;
        }
        return nullptr;
    }

    // Copies the value and frees the library's string. An absent attribute gives nullopt, an empty
    // one an empty string, so required accepts the empty value.
    static std::optional<std::string> attribute(xmlNode* element, const char* name) {
        xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
        if (value == nullptr) return std::nullopt;
        std::string result(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return result;
    }
    std::string required(xmlNode* element, const char* name) const {
        std::optional<std::string> value = attribute(element, name);
        if (!value) fail("line " + utils::image(static_cast<long>(xmlGetLineNo(element))) + ": " + name + " missing");
        return *value;
    }
    static bool present(xmlNode* element, const char* name) {
        return xmlHasNsProp(element, reinterpret_cast<const xmlChar*>(name), nullptr) != nullptr;
    }

    // Returns a view into its argument, so the string behind it must outlive the result; callers
    // pass named strings, not temporaries.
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
        // Refusing an underscore at either end also makes digits[i - 1] below valid, since an
        // underscore can then not be at index 0.
        bool ok = !digits.empty() && digits.front() != '_' && digits.back() != '_';
        for (std::size_t i = 0; ok && i < digits.size(); ++i) {
            const char c = digits[i];
            if (c == '_') {
                // "1_000" is read as 1000, while "1__0" stops at the second underscore.
                ok = digits[i - 1] != '_';
            } else if (c >= '0' && c <= '9') {
                n = n * 10 + static_cast<std::size_t>(c - '0');
                // Tested after each digit, so n stops just past the 32-bit signed maximum and
                // cannot wrap around, however long the text is.
                ok = n <= 2147483647;
            } else {
                ok = false;
            }
        }
        if (!ok) fail(std::string(name) + " \"" + *value + "\" is not a natural number");
        return n;
    }

    // The elements of one kind, no more and no fewer than the count; with a
    // count of 0 they are ignored.
    template <class Specifier>
    void check_count(const std::vector<xmlNode*>& elements, std::size_t n, const char* name,
                     std::pmr::vector<Specifier>& specifiers) const {
        // Leaves the specifiers empty, and the loops in read_rule run over the specifiers, not the
        // elements; that is how a count of 0 ignores the elements.
        if (n == 0) return;
        if (elements.size() > n) fail(std::string("more ") + name + " elements than their count");
        if (elements.size() < n) fail(std::string("fewer ") + name + " elements than their count");
        specifiers.resize(n);
    }

    // Reads the counts and the level first, then sizes the three specifier lists, then fills them.
    // After check_count a list is either empty or as long as its element list, so one index k
    // serves both.
    rule_type read_rule(xmlNode* rule_element) {
        // Just the first Message_Pattern below the rule is used; later ones have no effect.
        xmlNode* pattern_element = first_below(rule_element, "Message_Pattern");
        if (pattern_element == nullptr)
            fail("line " + utils::image(static_cast<long>(xmlGetLineNo(rule_element))) +
                 ": Message_Rule without Message_Pattern");
        std::vector<xmlNode*> bools, strings, computed;
        collect(pattern_element, "Bool_Specifier", bools);
        collect(pattern_element, "String_Specifier", strings);
        collect(pattern_element, "Computed_Specifier", computed);
        const std::size_t num_strings = count(pattern_element, "Num_String_Specifiers", strings.size());
        const std::size_t num_bools = count(pattern_element, "Num_Bool_Specifiers", bools.size());
        const std::size_t num_computed = count(pattern_element, "Num_Computed_Specifiers", computed.size());

        rule_type rule;
        const std::string probability = required(rule_element, "Matching_Probability");
        if (!be::be_messages::value(trimmed(probability), rule.probability))
            fail("Matching_Probability \"" + probability + "\" is not a level");

        message_pattern_type* p = current_pool().new_object<message_pattern_type>();
        check_count(bools, num_bools, "Bool_Specifier", p->bool_attrs);
        check_count(strings, num_strings, "String_Specifier", p->string_attrs);
        check_count(computed, num_computed, "Computed_Specifier", p->computed_attrs);

        for (std::size_t k = 0; k < p->bool_attrs.size(); ++k) {
            const std::string name = required(bools[k], "Name_Of_Boolean_Attribute");
            // Blanks around a flag name are dropped, whereas the string and computed names further
            // down are taken exactly as written.
            if (!flag_of(trimmed(name), p->bool_attrs[k].boolean_attribute))
                fail("Name_Of_Boolean_Attribute \"" + name + "\" is not a message flag");
            // The presence of the attribute is what counts: Complemented="false" complements just
            // as "true" does.
            p->bool_attrs[k].complemented = present(bools[k], "Complemented");
        }
        for (std::size_t k = 0; k < p->string_attrs.size(); ++k) {
            string_attribute_specifier& s = p->string_attrs[k];
            const std::string name = required(strings[k], "Name_Of_String_Attribute");
            const std::string to_match = required(strings[k], "String_To_Match");
            s.name_of_string_attribute = intern(name);
            s.attribute = string_attribute_of(name);
            s.string_to_match = intern(to_match);
            // The glob is compiled from the lower-cased text, while string_to_match keeps the
            // spelling of the file; text to be matched must be lower-cased likewise.
            const std::string lowered = ascii_lower(to_match);
            try {
                s.compiled_pattern = current_pool().new_object<utils::glob_patterns::pattern>(lowered);
            } catch (const utils::glob_patterns::malformed_pattern&) {
                // Names the pattern in its original spelling, then lets malformed_pattern go on; a
                // caller must expect that exception besides patterns_file_error.
                std_output::impure::put_line("Compilation of regular expression " + to_match + " failed.");
                throw;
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
};

}  // namespace

const rule_array* read_rule_table(std::string_view file_name) { return reader(file_name).read(); }

}  // namespace st::message_patterns::xml_files
