// Writes message directories for tests, benchmarks and the bundled example:
// message files built element by element, realistic messages of every
// subkind whose attributes come from the same tables the reader uses, keys
// made by the key rules (so a second inspection with shifted lines gives
// the same keys), and the source files themselves, plain or inside a .jar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "be/be_messages.hpp"
#include "st/languages.hpp"

namespace test_support {

using attribute_list = std::vector<std::pair<std::string, std::string>>;

// Escapes a text for an attribute value in double quotes; tab, line end and
// carriage return become character references, which a reader keeps (a
// literal one is read as a blank).
std::string xml_escape(std::string_view text);

// The text of one message file, built element by element.
class message_file_text {
public:
    message_file_text();
    message_file_text& inspection_record(const attribute_list& attributes);
    message_file_text& begin_group(const attribute_list& attributes);
    message_file_text& generated_file(std::string_view name);
    // A One_Message; `il_lines` Il_Line children are written inside it.
    message_file_text& message(const attribute_list& attributes, int il_lines = 0);
    message_file_text& end_group();
    // Text written as it stands (for malformed fixtures).
    message_file_text& raw(std::string_view text);
    // Closes the root element and returns the whole text.
    std::string finish();
    // Writes the finished text to `path`; returns its size in bytes.
    std::uint64_t write(const std::filesystem::path& path);

private:
    std::string text_;
    bool finished_ = false;
};

// The inspection record the analyzer writes (every attribute it writes,
// with plausible values), for partition `number` of `count` (0: none).
attribute_list inspection_record_attributes(std::int32_t number, std::int32_t count);

// That record for a run of trindle over a scratch folder `root`: the
// history database root/db, the library root/project.lib, the installation
// files of `installation`, quiet, with the annotation report and without
// race conditions or the class list, no cutoff; then the attributes of
// `more` in turn (an empty value leaves the attribute out).
attribute_list scratch_run_record(std::int32_t number, std::int32_t count,
                                  const std::filesystem::path& root,
                                  const std::string& installation, const attribute_list& more = {});

// One message of a generated source file.
struct message_spec {
    be::be_messages::be_message_subkind subkind =
        be::be_messages::be_message_subkind::MODULE_ANNOTATION;
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::string module;        // internal notation, '/' between parts
    std::string procedure;     // internal identifier
    std::int32_t variant = 0;  // varies the texts and values
    std::int32_t primary_key = 1;
};

// Every attribute the subkind carries, values chosen from the attribute's
// form, MESSAGE_KEY computed by the key rules.  Texts never hold the line
// number except behind '@', which keys drop.
attribute_list message_attributes(const message_spec& spec);

// The key that the key rules give a message with these attributes.
std::string message_key_of(const attribute_list& attributes);

struct inspection_description {
    std::filesystem::path directory;    // the message directory
    std::filesystem::path source_root;  // where the sources are written
    std::string source_prefix;          // how FILE_NAME names source_root ("" = its full path)
    std::int32_t files = 4;
    std::int32_t lines_per_file = 60;
    std::int32_t messages_per_file = 44;  // cycles through all 44 subkinds
    std::int32_t partitions = 0;          // 0: one "msgs.xml"
    std::vector<st::languages::all_source_language> languages = {
        st::languages::all_source_language::JAVA_LANGUAGE,
        st::languages::all_source_language::ADA_LANGUAGE};
    std::uint32_t seed = 1;
    std::int32_t line_shift = 0;  // moves every message down by this many lines
    std::int32_t jar_every = 0;   // every n-th Java file lies in lib/classes.jar (0: none)
    bool write_sources = true;
    std::int32_t il_lines = 1;  // Il_Line children per check
    // The first `copies` files again, with the same package, name and
    // messages, in a second source root ("copy" beside the first), dealt
    // round the message files after the others.
    std::int32_t copies = 0;
    // Inspection-record attributes replaced (or, with an empty value, left
    // out), by name, letter case ignored.
    attribute_list record_overrides;
};

struct written_inspection {
    std::vector<std::filesystem::path> message_files;
    std::vector<std::string> source_file_names;  // as FILE_NAME gives them
    std::uint64_t message_file_bytes = 0;
    std::uint64_t message_count = 0;
};

written_inspection write_message_directory(const inspection_description& description);

// Adds (or replaces) the member of the archive, creating the archive when
// it is missing.
void add_to_jar(const std::filesystem::path& jar, const std::string& member,
                const std::string& contents);

}  // namespace test_support
