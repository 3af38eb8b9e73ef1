// The Ada language's own names.
#pragma once

#include <string_view>

#include "utils/spellings.hpp"

namespace st::a {

// "Ada", interned at start-up.
utils::spellings::spelling ada_language_name();

// Ada names are equal when they differ at most in the case of ASCII letters.
bool ada_names_equal(std::string_view x, std::string_view y);

// Start-up (idempotent): interns the language name.
void initialize();

}  // namespace st::a
