// The list of names that the report pages use from the installed script
// file and style sheet (data/page_names.txt), and a check that a page uses
// no name missing from it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include "support/regex.hpp"
#include <set>
#include <sstream>
#include <string>

namespace test_support {

// The listed names as "<kind> <name>".
inline std::set<std::string> listed_page_names() {
    std::ifstream in(std::string(TRINDLE_SOURCE_DIR) + "/data/page_names.txt");
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.insert(line);
    return names;
}

// The names a page text uses, as "<kind> <name>": functions called on top
// and opener, element ids, form and checkbox names, style classes (each
// word of a class attribute).
inline std::set<std::string> page_names_used(const std::string& page) {
    std::set<std::string> used;
    const auto collect = [&](const std::regex& re, const std::string& kind, bool split_words) {
        for (std::sregex_iterator i(page.begin(), page.end(), re), end; i != end; ++i) {
            std::istringstream words((*i)[1].str());
            std::string word;
            if (!split_words) {
                used.insert(kind + " " + (*i)[1].str());
                continue;
            }
            while (words >> word) used.insert(kind + " " + word);
        }
    };
    collect(std::regex(R"(\btop\.([A-Za-z_][A-Za-z0-9_]*)\s*\()"), "top", false);
    collect(std::regex(R"(\bopener\.([A-Za-z_][A-Za-z0-9_]*)\s*\()"), "opener", false);
    collect(std::regex(R"(\b[cC][lL][aA][sS][sS]\s*=\s*"([^"]*)\")"), "class", true);
    collect(std::regex(R"(\b(?:ID|id|Id)\s*=\s*"([^"]*)\")"), "id", false);
    collect(std::regex(R"(<FORM[^>]*\b(?:NAME|name)\s*=\s*"([^"]*)\")", std::regex::icase), "form",
            false);
    collect(std::regex(R"(<INPUT[^>]*TYPE\s*=\s*"checkbox"[^>]*\b(?:NAME|name)\s*=\s*"([^"]*)\")",
                       std::regex::icase),
            "checkbox", false);
    return used;
}

// Whether a used name is listed: exactly, or by a listed pattern in which
// each "{...}" stands for any non-empty text (ids made from a category or a
// file's frameset name).
inline bool is_listed(const std::set<std::string>& listed, const std::string& name) {
    if (listed.contains(name)) return true;
    for (const std::string& entry : listed) {
        if (entry.find('{') == std::string::npos) continue;
        std::string pattern;
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] == '{') {
                i = entry.find('}', i);
                pattern += ".+";
            } else if (std::isalnum(static_cast<unsigned char>(entry[i])) || entry[i] == '_' ||
                       entry[i] == ' ') {
                pattern += entry[i];
            } else {
                pattern += std::string("\\") + entry[i];
            }
        }
        if (std::regex_match(name, std::regex(pattern))) return true;
    }
    return false;
}

// Fails the test for each name the page uses that the list lacks.
inline void expect_names_listed(const std::string& page) {
    const std::set<std::string> listed = listed_page_names();
    ASSERT_FALSE(listed.empty()) << "data/page_names.txt is missing or empty";
    for (const std::string& name : page_names_used(page))
        EXPECT_TRUE(is_listed(listed, name)) << "not in data/page_names.txt: " << name;
}

}  // namespace test_support
