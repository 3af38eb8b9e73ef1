// A page parsed with the HTML parser of the XML library, for tests that
// check what a browser would see: element texts and attribute values after
// the character references are decoded.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

class html_document {
public:
    explicit html_document(const std::string& page)
        : doc_(htmlReadMemory(page.data(), int(page.size()), "page.html", "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET)) {}
    html_document(const html_document&) = delete;
    html_document& operator=(const html_document&) = delete;
    ~html_document() { xmlFreeDoc(doc_); }

    bool parsed() const { return doc_ != nullptr; }

    // The text content of every element of that (lower-case) name, in
    // document order.
    std::vector<std::string> texts(const std::string& element) const {
        std::vector<std::string> result;
        visit(xmlDocGetRootElement(doc_), [&](xmlNode* n) {
            if (element == reinterpret_cast<const char*>(n->name)) {
                xmlChar* t = xmlNodeGetContent(n);
                result.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
                xmlFree(t);
            }
        });
        return result;
    }

    // The value of the attribute on every element of that name that has it,
    // in document order (names in lower case); with `where`, only on the
    // elements whose attribute where.first has the value where.second.
    std::vector<std::string> attributes(
        const std::string& element, const std::string& attribute,
        const std::pair<std::string, std::string>& where = {}) const {
        std::vector<std::string> result;
        visit(xmlDocGetRootElement(doc_), [&](xmlNode* n) {
            if (element != reinterpret_cast<const char*>(n->name)) return;
            if (!where.first.empty()) {
                xmlChar* w = xmlGetProp(n, reinterpret_cast<const xmlChar*>(where.first.c_str()));
                const bool match = w != nullptr && where.second == reinterpret_cast<const char*>(w);
                xmlFree(w);
                if (!match) return;
            }
            xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(attribute.c_str()));
            if (v != nullptr) result.emplace_back(reinterpret_cast<const char*>(v));
            xmlFree(v);
        });
        return result;
    }

    // One attribute of an element: the element's and the attribute's names
    // (in lower case) and its value.
    struct attribute_entry {
        std::string element;
        std::string name;
        std::string value;
    };
    // Every attribute of every element, in document order.
    std::vector<attribute_entry> all_attributes() const {
        std::vector<attribute_entry> result;
        visit(xmlDocGetRootElement(doc_), [&](xmlNode* n) {
            for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
                xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                result.push_back({reinterpret_cast<const char*>(n->name),
                                  reinterpret_cast<const char*>(a->name),
                                  v ? reinterpret_cast<const char*>(v) : ""});
                xmlFree(v);
            }
        });
        return result;
    }

private:
    template <class F>
    static void visit(xmlNode* n, const F& f) {
        for (; n != nullptr; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                f(n);
                visit(n->children, f);
            }
        }
    }
    xmlDocPtr doc_;
};

}  // namespace test_support
