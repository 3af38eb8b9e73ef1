// The source language of the file being processed, and the words and
// comment markers that differ between Ada and Java.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/spellings.hpp"

namespace st::languages {

enum class all_source_language : std::uint8_t { ADA_LANGUAGE, JAVA_LANGUAGE, UNDEFINED_LANGUAGE };
// The two real languages; UNDEFINED_LANGUAGE is never a source_language.
using source_language = all_source_language;

enum class comment_type : std::uint8_t { BLOCK_COMMENT, LINE_COMMENT };
enum class comment_location_type : std::uint8_t { START, MIDDLE, ENDING };

// Interns the literal names; idempotent.
void initialize();
// Back to the start-up state (undefined current and first language).
void reset();

// The literal name of a language ("ADA_LANGUAGE", ...).
std::string_view image(all_source_language l);
// The literal named by `name`, letter case ignored; false when none.
bool value(std::string_view name, all_source_language& result);
// The interned literal name.
utils::spellings::spelling language_spelling(all_source_language l);

// Current language := l; the first language ever set this way is kept.
void set_current_language(source_language l);
// JAVA_LANGUAGE for exactly ".java", ADA_LANGUAGE otherwise.
void set_current_language(std::string_view file_suffix);
void unset_current_language();

// Sets the current language for the extent of a scope, then puts back the
// language (or the lack of one) that was current before.
class language_scope {
public:
    explicit language_scope(source_language l);
    language_scope(const language_scope&) = delete;
    language_scope& operator=(const language_scope&) = delete;
    ~language_scope();

private:
    all_source_language saved_;
};

// The current language; CONSTRAINT_ERROR while it is undefined.
source_language current_language();
all_source_language get_cur_lang();
// The first language set; CONSTRAINT_ERROR while it is undefined.
source_language default_language();

std::string module_display_string();
std::string procedure_keyword_string();
std::string throw_display_string();
std::string comment_prefix(comment_type ctype, comment_location_type comment_location);

}  // namespace st::languages
