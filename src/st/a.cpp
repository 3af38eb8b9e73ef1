/*
 * Interns the language name once, on first use, and compares names by folding just the letters A
 * to Z, so that bytes outside ASCII must match exactly.
 */
#include "st/a.hpp"

namespace st::a {

utils::spellings::spelling ada_language_name() {
    static const utils::spellings::spelling name = utils::spellings::intern("Ada");
    return name;
}

bool ada_names_equal(std::string_view x, std::string_view y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        char a = x[i], b = y[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Forces the first call here, so that later callers find the name already interned.
void initialize() { (void)ada_language_name(); }

}  // namespace st::a
