/*
 * Cuts the revision and date out of the generated keyword strings by fixed character positions
 * and, for the diffable forms, returns a constant in their place.
 */
#include "versions/versions.hpp"

#include <string_view>

#include "versions_keywords.hpp"

namespace versions {

namespace {

// Characters first .. last (counted from 1) of text, as far as they exist.
std::string slice(std::string_view text, std::size_t first, std::size_t last) {
    // Starting substr well past the end would throw, so a keyword shorter than the wanted range
    // gives an empty string, and cvs_tag then yields just "rel-".
    if (first > text.size()) return {};
    return std::string(text.substr(first - 1, last - first + 1));
}

constexpr const char* diffable_placeholder = "?.???";

}  // namespace

const char* revision_keyword() { return VERSIONS_REVISION_KEYWORD; }
const char* date_keyword() { return VERSIONS_DATE_KEYWORD; }

std::string rcs_revision() { return slice(revision_keyword(), 12, 17); }

std::string rcs_revision(bool diffable) { return diffable ? diffable_placeholder : rcs_revision(); }

std::string rcs_timestamp() { return slice(date_keyword(), 8, 26); }

std::string rcs_timestamp(bool diffable) {
    return diffable ? diffable_placeholder : rcs_timestamp();
}

std::string cvs_tag() {
    std::string tag = "rel-" + rcs_revision();
    for (char& c : tag) {
        if (c == '.') c = '-';
    }
    return tag;
}

}  // namespace versions
