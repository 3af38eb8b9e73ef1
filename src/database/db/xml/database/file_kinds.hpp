// The kinds of file in a database set, each declared once: its name, where
// its records live (the table of the_tables() and their format,
// record_formats.hpp), what an opening makes of the file missing, and when
// and in which place a write puts it into the new set.  The life cycle
// opens, checks and writes a set by walking `kinds`; the XML readers and
// writers (xml_files) read and write a file by its kind.
//
// The record types differ from kind to kind, so the kinds are declared as a
// tuple (`typed_kinds`) whose elements carry their table as a type;
// `kinds` is the same list without the types, for the loops that need none.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "db/xml/database.hpp"
#include "db/xml/database/record_formats.hpp"
#include "utils/exceptions.hpp"

namespace db::xml::database::file_kinds {

// Files that an opening takes together.  The group's first file decides
// whether the group is read under the names without ".xml" (as older
// writers named them): so it is when that file has only that name.
enum class file_group : std::uint8_t { INSPECTION_ID, INSPECTIONS, FILES, MESSAGES };

// What an opening makes of a file of the set that is missing.
enum class when_missing : std::uint8_t {
    NOTHING_STORED,  // its group holds nothing: a new database, or no source files
    FAILS,           // UTILS.FILE_NOT_FOUND "<name>: file not found"
    PASSED_OVER,     // the file is read only when present
};

// Whether a write puts the file into the new set.  Every file is written
// from its table, never copied: what a write stores is what was read and
// checked.
enum class when_written : std::uint8_t {
    ALWAYS,        // a file of every complete set
    WHEN_KEPT,     // when its table holds records, or the opening read the file
    CARRIED_OVER,  // when the opening read the file: its records as read, no run adds any
};

struct file_kind {
    std::string_view name;
    file_group group;
    when_missing missing;
    // Read under the name without ".xml" when its group is.  A file that is
    // not (Precondition_Checks.xml) is always read under its ".xml" name,
    // while a complete set may hold it under either.  A file that a set
    // need not hold (written other than ALWAYS) is read under the other
    // name when only that exists, so that every such file that is written
    // was read.
    bool legacy_name;
    when_written written;
    // The place of the file among those a write makes, from 1; the id file
    // comes last, so that a set in the write area with its id file is
    // complete.
    std::uint8_t write_position;
};

// Where the records of a kind live: the table the_tables().*Table of
// `Tables`, in the format `Format`.
template <const auto& Format, class Tables, auto Table>
struct records {
    static constexpr const auto& format = Format;
    using tables_type = Tables;
    static typename Tables::table& table() { return the_tables().*Table; }
};
// the_tables().current_id_record.
struct inspection_id {};
// The inspection records of the stored window.
struct inspection_records {};

template <class Holds>
struct kind_of : file_kind {
    using holds = Holds;
};

// Every kind, in the order an opening reads them: the id file, the
// inspections, the file group (source files, their versions, the generated
// files), the message group (messages refer to locators and source files,
// occurrences to versions and messages, preconditions and checks to
// occurrences).
inline constexpr auto typed_kinds = [] {
    using enum file_group;
    using enum when_missing;
    using enum when_written;
    namespace rf = record_formats;
    return std::tuple{
        kind_of<inspection_id>{{
            .name = current_inspection_id_file_name,
            .group = INSPECTION_ID,
            .missing = NOTHING_STORED,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 14,
        }},
        kind_of<inspection_records>{{
            .name = inspections_file_name,
            .group = INSPECTIONS,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 13,
        }},
        kind_of<records<rf::source_file_format, source_files_tables, &tables::source_files>>{{
            .name = source_files_file_name,
            .group = FILES,
            .missing = NOTHING_STORED,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 1,
        }},
        kind_of<records<rf::source_history_format, source_history_tables, &tables::source_history>>{
            {
                .name = source_history_file_name,
                .group = FILES,
                .missing = FAILS,
                .legacy_name = true,
                .written = ALWAYS,
                .write_position = 2,
            }},
        kind_of<records<rf::gen_file_format, gen_file_tables, &tables::generated_files>>{{
            .name = generated_files_file_name,
            .group = FILES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 3,
        }},
        kind_of<records<rf::locator_format, message_locator_tables, &tables::message_locators>>{{
            .name = message_locators_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 4,
        }},
        kind_of<records<rf::message_format, messages_tables, &tables::error_messages>>{{
            .name = error_messages_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 5,
        }},
        kind_of<records<rf::message_format, messages_tables, &tables::annotation_messages>>{{
            .name = annotation_messages_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 6,
        }},
        kind_of<
            records<rf::message_format, messages_tables, &tables::subprogram_annotation_messages>>{{
            .name = subprogram_annotation_messages_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 7,
        }},
        kind_of<records<rf::history_format, message_history_tables, &tables::message_history>>{{
            .name = message_history_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 8,
        }},
        // The users' statuses, carried from set to set.
        kind_of<records<rf::message_status_format, message_status_tables, &tables::message_status>>{
            {
                .name = message_status_file_name,
                .group = MESSAGES,
                .missing = PASSED_OVER,
                .legacy_name = true,
                .written = CARRIED_OVER,
                .write_position = 12,
            }},
        kind_of<records<rf::precondition_format, precondition_tables, &tables::preconditions>>{{
            .name = preconditions_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = WHEN_KEPT,
            .write_position = 11,
        }},
        kind_of<records<rf::precondition_format, precondition_tables,
                        &tables::suspicious_preconditions>>{{
            .name = suspicious_preconditions_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = true,
            .written = ALWAYS,
            .write_position = 9,
        }},
        kind_of<records<rf::precondition_check_format, precondition_check_tables,
                        &tables::precondition_checks>>{{
            .name = precondition_checks_file_name,
            .group = MESSAGES,
            .missing = PASSED_OVER,
            .legacy_name = false,
            .written = ALWAYS,
            .write_position = 10,
        }},
    };
}();

// The same kinds, in the same order.
inline constexpr auto kinds = std::apply(
    [](const auto&... k) { return std::array<file_kind, sizeof...(k)>{k...}; }, typed_kinds);

// The kinds in the order a write makes their files.
inline constexpr auto in_write_order = [] {
    auto ordered = kinds;
    std::ranges::sort(ordered, {}, &file_kind::write_position);
    return ordered;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < in_write_order.size(); ++i)
            if (in_write_order[i].write_position != i + 1) return false;
        return in_write_order.back().group == file_group::INSPECTION_ID;
    }(),
    "a write makes every file once, the id file last");

// The kind of the name; PROGRAM_ERROR for a name that no kind has.
constexpr const file_kind& named(std::string_view name) {
    for (const file_kind& k : kinds)
        if (k.name == name) return k;
    utils::exceptions::raise_exception<utils::program_error>("no database file kind " +
                                                             std::string(name));
}

// The group's first kind, which decides the group's naming.
constexpr const file_kind& first_of(file_group group) {
    for (const file_kind& k : kinds)
        if (k.group == group) return k;
    utils::exceptions::raise_exception<utils::program_error>("an empty group of database files");
}

// Calls f with the element of typed_kinds that `kind` is.
template <class F>
void with_kind(const file_kind& kind, F&& f) {
    std::apply([&](const auto&... k) { (void)((k.name == kind.name && (f(k), true)) || ...); },
               typed_kinds);
}

}  // namespace db::xml::database::file_kinds
