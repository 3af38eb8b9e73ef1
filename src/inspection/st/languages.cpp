/*
 * Tracks the current source language in one shared state, together with the first language set
 * through the enum overload of set_current_language. The display words and comment markers are
 * chosen from the current language, so they raise CONSTRAINT_ERROR while it is undefined.
 * language_scope changes the language temporarily and restores it on exit.
 */
#include "st/languages.hpp"

#include <array>

#include "utils/exceptions.hpp"
#include "utils/strings.hpp"

namespace st::languages {

namespace {

struct language_state {
    all_source_language cur_lang = all_source_language::UNDEFINED_LANGUAGE;
    all_source_language first_language_seen = all_source_language::UNDEFINED_LANGUAGE;
    std::array<utils::spellings::spelling, 3> language_spellings{};
    bool initialized = false;
};

language_state& state() {
    static language_state& s = *new language_state();
    return s;
}

// Indexed by the enum's numeric value, so the order must match all_source_language; value() also
// turns an index back into a literal.
constexpr std::array<std::string_view, 3> names = {"ADA_LANGUAGE", "JAVA_LANGUAGE",
                                                   "UNDEFINED_LANGUAGE"};

source_language checked(all_source_language l) {
    if (l == all_source_language::UNDEFINED_LANGUAGE)
        utils::exceptions::raise_exception<utils::constraint_error>("source language is undefined");
    return l;
}

bool is_java() { return current_language() == all_source_language::JAVA_LANGUAGE; }

}  // namespace

void initialize() {
    language_state& s = state();
    if (s.initialized) return;
    for (std::size_t i = 0; i < names.size(); ++i)
        s.language_spellings[i] = utils::spellings::intern(names[i]);
    s.initialized = true;
}

// The interned spellings and the initialized flag stay, so no new initialize call is needed.
void reset() {
    state().cur_lang = all_source_language::UNDEFINED_LANGUAGE;
    state().first_language_seen = all_source_language::UNDEFINED_LANGUAGE;
}

std::string_view image(all_source_language l) {
    auto i = static_cast<std::size_t>(l);
    if (i >= names.size())
        utils::exceptions::raise_exception<utils::constraint_error>("language out of range");
    return names[i];
}

// On false, result is left untouched.
bool value(std::string_view name, all_source_language& result) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (utils::strings::equal_ignoring_case(name, names[i])) {
            result = static_cast<all_source_language>(i);
            return true;
        }
    }
    return false;
}

utils::spellings::spelling language_spelling(all_source_language l) {
    // Makes the spellings available even when start-up has not interned them yet.
    initialize();
    return state().language_spellings[static_cast<std::size_t>(l)];
}

void set_current_language(source_language l) {
    // Checked before anything is stored, so an undefined language raises and leaves the state
    // unchanged.
    checked(l);
    state().cur_lang = l;
    if (state().first_language_seen == all_source_language::UNDEFINED_LANGUAGE)
        state().first_language_seen = l;
}

// Leaves first_language_seen alone, so default_language() still raises if only this overload was
// used. The comparison is case-sensitive: ".JAVA" selects Ada.
void set_current_language(std::string_view file_suffix) {
    state().cur_lang = file_suffix == ".java" ? all_source_language::JAVA_LANGUAGE
                                              : all_source_language::ADA_LANGUAGE;
}

void unset_current_language() { state().cur_lang = all_source_language::UNDEFINED_LANGUAGE; }

// saved_ takes the old language before the body replaces it. If this is the first language set, it
// remains the default after the scope ends.
language_scope::language_scope(source_language l) : saved_(state().cur_lang) {
    set_current_language(l);
}
// Assigns directly because saved_ may be UNDEFINED_LANGUAGE, which set_current_language would
// reject.
language_scope::~language_scope() { state().cur_lang = saved_; }

source_language current_language() { return checked(state().cur_lang); }
all_source_language get_cur_lang() { return state().cur_lang; }
source_language default_language() { return checked(state().first_language_seen); }

std::string module_display_string() { return is_java() ? "Class" : "Module"; }
std::string procedure_keyword_string() { return is_java() ? "Method" : "Subp"; }
std::string throw_display_string() { return is_java() ? "throw" : "raise"; }

// Ada ignores both arguments. In Java the location matters only for block comments: BLOCK_COMMENT
// with MIDDLE gives " * ".
std::string comment_prefix(comment_type ctype, comment_location_type comment_location) {
    if (!is_java()) return "-- ";
    if (ctype == comment_type::LINE_COMMENT) return "// ";
    switch (comment_location) {
        case comment_location_type::START:
            return "/* ";
        case comment_location_type::MIDDLE:
            return " * ";
        case comment_location_type::ENDING:
            return " */";
    }
    return "// ";
}

}  // namespace st::languages
