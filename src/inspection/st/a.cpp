/*
 * Interns the language name once, in a function-local static, and leaves name comparison to a
 * shared string helper that ignores case.
 */
#include "st/a.hpp"

#include "utils/strings.hpp"

namespace st::a {

utils::spellings::spelling ada_language_name() {
    static const utils::spellings::spelling name = utils::spellings::intern("Ada");
    return name;
}

bool ada_names_equal(std::string_view x, std::string_view y) {
    return utils::strings::equal_ignoring_case(x, y);
}

void initialize() { (void)ada_language_name(); }

}  // namespace st::a
