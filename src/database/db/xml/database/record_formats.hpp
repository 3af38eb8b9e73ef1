// The format of the history database's files: per record kind, its file's
// root element, its record element and the table of its attributes.  The
// writers (xml_files) and the readers (xml_readers) both walk these tables,
// so a record's form is written down once, here.
//
// Every file is XML 1.0 without an encoding declaration: the line
// <?xml version="1.0"?>, the root element, one record element per record
// (in the iteration order of its table), the end of the root.  Element
// names are compared exactly; attribute names are written as declared below
// and read in any letter case.  An attribute name that the element's table
// does not declare fails the read, naming the file, the line and the name;
// a value that does not convert fails it naming the attribute in upper case
// ("FILE_ID \"x\" is not a number").  The record elements are printed on one
// line with their attributes sorted by name (byte order), except in
// Message_History.xml, whose lines are written in the order declared here.
//
// Inspection ranges.  A record that has an inspection range is followed by
// one child per run of consecutive ids, in increasing order: <Ids High="b"
// Low="a"/> (<Ids Low="a" High="b"></Ids> in Message_History.xml).  Readers
// take a range from an "Ids" or "Id_Range" child or from the record element
// itself, bounds spelled Low / Insp_Id_Low and High / Insp_Id_High; they
// keep only the ids of the stored window (xml_readers::kept_ids).  An "Ids"
// before any record element fails the read.  In a stored set that is
// opened, every range gives both bounds, the low one not above the high
// one, both within the stored inspections: a range that lacks a bound or
// holds no id would leave its record without those inspections.
//
// A record is read from one element.  An element that names a record read
// before (the same identity: the same Name, the same key, ...) may add ids
// to its range, as older writers spread a record's range over several
// elements, and nothing else: in a stored set that is opened, one that gives
// the record another value, or an id that another record has, fails the
// read, since the next write would keep one of the two.
//
// The columns of an attribute table:
// - name: as written;
// - member: the record's field (`access`);
// - conversion: how the value is written and read back (`conversion`);
// - presence: whether every record must hold the value, and whether it is
//   written always or only when given (`presence`); a record may leave out
//   an attribute that is written always (`left_out`);
// - reading: what a record element does to a record already stored under
//   the same identity (`reading`).
//
// Fields that no table names are kept in memory only: library_path of an
// inspection, latest_package_name of a source file, related_lines of a
// precondition.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "db/xml/database.hpp"

namespace db::xml::database::record_formats {

enum class conversion : std::uint8_t {
    TEXT,            // the text, escaped; interned when read
    TEXT_OR_EMPTY,   // a text not given is written as ""; "" reads as not given
    FILE_NAME,       // a source file's name (st::output_paths; see source_file_attributes)
    PACKAGE_NAME,    // a text that is a package's folder path (st::output_paths)
    NATURAL,         // decimal, 0 .. 2**31-1
    ID,              // a record's id: decimal, 0 .. 2**31-2; 2**31-1 means none
    INDEX,           // a position counted from 1: decimal, 0 .. 2**31-1, given from 1
    INSPECTION_ID,   // decimal, 1 .. 2**31-2; 2**31-1 means none
    BOOLEAN,         // "TRUE" / "FALSE"; read in any letter case
    LINE,            // the line of a position: decimal, 0 .. 2097151 (not given)
    COLUMN,          // the column of a position: decimal, 1 .. 2047 (not given)
    MESSAGE_KIND,    // written as its position 0 .. 43; read as one or as a literal
    MESSAGE_TABLE,   // written as its position 0 .. 2; read as one or as a literal
    MESSAGE_STATUS,  // written as its literal; read in any letter case
};

// What a record must hold is declared here once, for the writers and the
// readers alike: a REQUIRED value that is not given (is_given) fails the
// write, and a record read from a stored set that is opened without it
// (its attribute left out, unless the attribute's `left_out` says the
// writer leaves it out, or its value not given) fails the read, so that no
// set is opened that cannot be written back.  What the writer writes for
// every record, every record element of a stored set that is opened gives:
// one that leaves out an ALWAYS attribute fails the read as well, rather
// than take a value the record never held (a message kind 0, a count 0).
// Only a DEFAULTED attribute may be left out: the record then holds the
// value that means not given (a line 2097151, a revision "", Partial
// FALSE), the value a record that never had one is written with.  Read on
// its own, a file may lack any of them.
enum class presence : std::uint8_t {
    REQUIRED,    // every record holds it; written always
    ALWAYS,      // written always; a value not given is written as it is (0, FALSE)
    DEFAULTED,   // written always, as ALWAYS; left out, it reads as the value not given
    WHEN_GIVEN,  // left out when not given: a null text, FALSE, a column 2047
    READ_ONLY,   // accepted by the reader, never written
};

// Whether the writer writes the attribute for every record (unless its
// `left_out` says otherwise).
constexpr bool written_always(presence when) {
    return when == presence::REQUIRED || when == presence::ALWAYS || when == presence::DEFAULTED;
}

enum class reading : std::uint8_t {
    ON_ENTRY,        // part of the record that enters its table; a stored record keeps its own
    SET_WHEN_GIVEN,  // set on the stored record when given
    SET_OR_CLEARED,  // set on the stored record; when absent cleared (null, 0, FALSE, not given)
};

// One attribute's value between a record and its text: numbers, Booleans
// and enumeration positions in `number`, texts in `text`.
struct value {
    std::int32_t number = 0;
    spelling text = utils::spellings::no_spelling;
};

// Whether the conversion is one of a text.
constexpr bool is_text(conversion how) {
    return how == conversion::TEXT || how == conversion::TEXT_OR_EMPTY ||
           how == conversion::FILE_NAME || how == conversion::PACKAGE_NAME;
}

// Whether the value is given: a text not null, an index from 1, an id or
// inspection id other than the one that means none, TRUE, a line, a
// column; every other number is.
inline bool is_given(conversion how, const value& v) {
    if (is_text(how)) return utils::spellings::is_proper_spelling(v.text);
    switch (how) {
        case conversion::INDEX:
            return v.number >= 1;
        case conversion::ID:
            return v.number != no_id;
        case conversion::INSPECTION_ID:
            return v.number != no_inspection_id;
        case conversion::BOOLEAN:
            return v.number != 0;
        case conversion::LINE:
            return v.number != utils::messages::unknown_line_number;
        case conversion::COLUMN:
            return v.number != utils::messages::unknown_column_number;
        default:
            return true;
    }
}

// The field of a record that an attribute carries.
template <class Record>
struct access {
    value (*get)(const Record&);
    void (*set)(Record&, const value&);
};

template <class Record>
struct attribute {
    std::string_view name;
    conversion how;
    presence when;
    reading on_read;
    access<Record> field;
    // A record for which the attribute is left out although it is written
    // always; null: none.
    bool (*left_out)(const Record&) = nullptr;
};

// ------------------------------------------------------------ fields

namespace detail {

template <class M>
struct member_of;
template <class C, class T>
struct member_of<T C::*> {
    using record = C;
    using type = T;
};

inline value to_value(spelling s) { return {0, s}; }
inline value to_value(std::int32_t n) { return {n, utils::spellings::no_spelling}; }
inline value to_value(bool b) { return {b ? 1 : 0, utils::spellings::no_spelling}; }
template <class E>
requires std::is_enum_v<E> value to_value(E e) {
    return {static_cast<std::int32_t>(e), utils::spellings::no_spelling};
}

inline void from_value(spelling& s, const value& v) { s = v.text; }
inline void from_value(std::int32_t& n, const value& v) { n = v.number; }
inline void from_value(bool& b, const value& v) { b = v.number != 0; }
template <class E>
requires std::is_enum_v<E>
void from_value(E& e, const value& v) { e = static_cast<E>(v.number); }

inline constexpr std::uint32_t line_mask = (1u << 21) - 1;

}  // namespace detail

// The data member M.
template <auto M>
constexpr access<typename detail::member_of<decltype(M)>::record> field() {
    using R = typename detail::member_of<decltype(M)>::record;
    return {[](const R& r) { return detail::to_value(r.*M); },
            [](R& r, const value& v) { detail::from_value(r.*M, v); }};
}
// The member Inner of the data member Outer.
template <auto Outer, auto Inner>
constexpr access<typename detail::member_of<decltype(Outer)>::record> field() {
    using R = typename detail::member_of<decltype(Outer)>::record;
    return {[](const R& r) { return detail::to_value((r.*Outer).*Inner); },
            [](R& r, const value& v) { detail::from_value((r.*Outer).*Inner, v); }};
}
// The line, and the column, of the source position M; setting one keeps
// the other.
template <auto M>
constexpr access<typename detail::member_of<decltype(M)>::record> line_of() {
    using R = typename detail::member_of<decltype(M)>::record;
    return {[](const R& r) { return detail::to_value((r.*M).line()); },
            [](R& r, const value& v) {
                r.*M = source_position::from_word(((r.*M).word() & ~detail::line_mask) |
                                                  static_cast<std::uint32_t>(v.number));
            }};
}
template <auto M>
constexpr access<typename detail::member_of<decltype(M)>::record> column_of() {
    using R = typename detail::member_of<decltype(M)>::record;
    return {[](const R& r) { return detail::to_value((r.*M).column()); },
            [](R& r, const value& v) {
                r.*M = source_position::from_word(((r.*M).word() & detail::line_mask) |
                                                  (static_cast<std::uint32_t>(v.number) << 21));
            }};
}

// A message whose key is the very spelling of its text is written without
// "Key": the reader takes the text for a key that is absent.
inline bool key_is_the_text(const message_record& r) {
    return utils::spellings::is_proper_spelling(r.message_key.key) &&
           utils::spellings::is_proper_spelling(r.message) &&
           text(r.message_key.key) == text(r.message);
}

// ------------------------------------------------------------ the files

using C = conversion;
using P = presence;
using R = reading;

template <class Record>
struct record_format {
    using record_type = Record;
    std::string_view root;
    std::string_view element;
    std::span<const attribute<Record>> attributes;
    // Records carry an inspection range (the "Ids" children).
    bool ranged;
    // A record that is never written; null: every record is.
    bool (*never_written)(const Record&) = nullptr;
};

// Current_Inspection_Id.xml: the one element <Last_Inspection .../>.  The
// reader starts from the record without ids and sets Partial to FALSE: an
// id file without Partial tells of a newest inspection that is whole.  One
// without an id names no window of inspections, which the opening refuses.
inline constexpr attribute<id_record> id_attributes[] = {
    {"Last_Id", C::INSPECTION_ID, P::ALWAYS, R::SET_WHEN_GIVEN, field<&id_record::last_id>()},
    {"First_Id", C::INSPECTION_ID, P::ALWAYS, R::SET_WHEN_GIVEN, field<&id_record::first_id>()},
    {"Partial", C::BOOLEAN, P::DEFAULTED, R::SET_OR_CLEARED,
     field<&id_record::partial_inspection>()},
};
inline constexpr record_format<id_record> id_format{"", "Last_Inspection", id_attributes, false};

// Inspections.xml: one record per inspection of the stored window, in
// increasing id order.  Inspection_Id (required) selects the record's slot;
// the other attributes set it.
inline constexpr attribute<inspection_record> inspection_attributes[] = {
    {"Inspection_Id", C::INSPECTION_ID, P::REQUIRED, R::ON_ENTRY,
     field<&inspection_record::inspection_id>()},
    {"Start_Time", C::TEXT, P::REQUIRED, R::SET_OR_CLEARED,
     field<&inspection_record::start_time>()},
    {"Orig_Lib_Path", C::TEXT, P::WHEN_GIVEN, R::SET_OR_CLEARED,
     field<&inspection_record::original_library_path>()},
    {"Lib", C::TEXT, P::REQUIRED, R::SET_OR_CLEARED, field<&inspection_record::library_file>()},
    {"Command_Line", C::TEXT, P::REQUIRED, R::SET_WHEN_GIVEN,
     field<&inspection_record::command_line>()},
    {"Baseline", C::BOOLEAN, P::WHEN_GIVEN, R::SET_OR_CLEARED,
     field<&inspection_record::is_baseline>()},
    {"Insp_Version", C::TEXT, P::REQUIRED, R::SET_WHEN_GIVEN,
     field<&inspection_record::auditra_version>()},
    {"Output_Dir", C::TEXT, P::WHEN_GIVEN, R::SET_WHEN_GIVEN,
     field<&inspection_record::output_directory>()},
    {"Elapsed", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::elapsed_time>()},
    {"Num_Class", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::num_class_included>()},
    {"Num_Skips", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::num_class_skipped>()},
    {"Num_Lines", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::estimated_number_of_lines>()},
    {"Num_Errors", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::num_errors>()},
    {"Memory_Usage", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::memory_usage>()},
    {"Frame_Id", C::NATURAL, P::ALWAYS, R::SET_OR_CLEARED,
     field<&inspection_record::frame_identifier>()},
};
inline constexpr record_format<inspection_record> inspection_format{
    "Inspection_Records", "Inspection_Record", inspection_attributes, false};

// Source_Files.xml.  A record is stored under its Name (required): a file
// of an inspection (a record or version with an inspection range) under the
// name a message file reported it by, whose last part names its pages
// (st::output_paths::file_name_fault); a file of none under the name a
// precondition check gave its callee (callee_file_name_fault).
inline constexpr attribute<source_file_record> source_file_attributes[] = {
    {"Name", C::FILE_NAME, P::REQUIRED, R::ON_ENTRY, field<&source_file_record::file_name>()},
    {"File_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&source_file_record::file_id>()},
    {"Lang", C::TEXT, P::WHEN_GIVEN, R::SET_OR_CLEARED, field<&source_file_record::language>()},
    {"Orig_File", C::TEXT, P::WHEN_GIVEN, R::SET_OR_CLEARED,
     field<&source_file_record::original_source_name>()},
};
inline constexpr record_format<source_file_record> source_file_format{"Source_Files", "Source",
                                                                      source_file_attributes, true};

// Source_History.xml: the versions of the source files, stored under
// (Src_Id, Tstamp); Src_Id must name a loaded source file.  Pkg is the
// folder path of the version's pages.
inline constexpr attribute<source_history_record> source_history_attributes[] = {
    {"Src_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&source_history_record::source_id>()},
    {"Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&source_history_record::history_id>()},
    {"Tstamp", C::TEXT, P::REQUIRED, R::ON_ENTRY, field<&source_history_record::file_timestamp>()},
    // A version whose revision is not known yet (every version the
    // program stores) has the revision "".
    {"Rev", C::TEXT_OR_EMPTY, P::DEFAULTED, R::SET_WHEN_GIVEN,
     field<&source_history_record::revision_number>()},
    {"Pkg", C::PACKAGE_NAME, P::WHEN_GIVEN, R::SET_WHEN_GIVEN,
     field<&source_history_record::package_name>()},
    {"Lines", C::NATURAL, P::ALWAYS, R::SET_WHEN_GIVEN,
     field<&source_history_record::number_of_lines>()},
    {"Checks", C::NATURAL, P::ALWAYS, R::SET_WHEN_GIVEN,
     field<&source_history_record::number_of_checks>()},
};
inline constexpr record_format<source_history_record> source_history_format{
    "Source_History", "Hist", source_history_attributes, true};

// Generated_Files.xml, stored under Name; Src_Id names the source file it
// was generated from, which in a stored set that is opened must be loaded.
inline constexpr attribute<gen_file_record> gen_file_attributes[] = {
    {"Name", C::TEXT, P::REQUIRED, R::ON_ENTRY, field<&gen_file_record::file_name>()},
    {"Src_Id", C::ID, P::ALWAYS, R::SET_WHEN_GIVEN, field<&gen_file_record::source_id>()},
    {"Tstamp", C::TEXT, P::REQUIRED, R::ON_ENTRY, field<&gen_file_record::file_timestamp>()},
};
inline constexpr record_format<gen_file_record> gen_file_format{"Generated_Files", "Gen_File",
                                                                gen_file_attributes, true};

// Message_Locators.xml: (module, procedure) pairs; a module-level locator
// has no Proc.
inline constexpr attribute<message_locator_record> locator_attributes[] = {
    {"Proc", C::TEXT, P::WHEN_GIVEN, R::ON_ENTRY, field<&message_locator_record::proc>()},
    {"Module", C::TEXT, P::REQUIRED, R::ON_ENTRY, field<&message_locator_record::module>()},
    {"Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&message_locator_record::locator_id>()},
};
inline constexpr record_format<message_locator_record> locator_format{"Message_Locators", "Locator",
                                                                      locator_attributes, false};
// Older writers gave a message's locator on the message itself: Proc and
// Module on a "Message" make a locator (which the message then names when
// Module is given).
inline constexpr std::span<const attribute<message_locator_record>> locator_on_message =
    std::span(locator_attributes).first<2>();

// Error_Messages.xml, Annotation_Messages.xml and
// Subprogram_Annotation_Messages.xml, root "Messages".  Input, output and
// new-object annotations are never written.  Src_Id must name a loaded
// source file; a message without Key takes its text as key, and a key
// written by older writers (with the kind as a comment, with line numbers)
// is rewritten (xml_readers::rewrite_legacy_key).  An attribute named
// exactly "Procedure" is passed over.
inline constexpr attribute<message_record> message_attributes[] = {
    {"Msg", C::TEXT, P::REQUIRED, R::ON_ENTRY, field<&message_record::message>()},
    {"Kind", C::MESSAGE_KIND, P::ALWAYS, R::ON_ENTRY,
     field<&message_record::message_key, &message_key_record::message_kind>()},
    {"Loc_Id", C::ID, P::ALWAYS, R::ON_ENTRY,
     field<&message_record::message_key, &message_key_record::locator_id>()},
    {"Exception_Id", C::TEXT, P::WHEN_GIVEN, R::ON_ENTRY,
     field<&message_record::message_exception_id>()},
    {"Message_Likelihood", C::TEXT, P::WHEN_GIVEN, R::ON_ENTRY,
     field<&message_record::message_likelihood>()},
    {"Message_Attributes", C::TEXT, P::WHEN_GIVEN, R::ON_ENTRY,
     field<&message_record::message_attributes>()},
    {"Key", C::TEXT, P::REQUIRED, R::ON_ENTRY,
     field<&message_record::message_key, &message_key_record::key>(), key_is_the_text},
    {"Key_Seq", C::NATURAL, P::ALWAYS, R::ON_ENTRY, field<&message_record::message_key_seq>()},
    {"Msg_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&message_record::message_id>()},
    {"Src_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&message_record::source_id>()},
};
inline bool annotation_never_written(const message_record& r) {
    using be::be_messages::be_message_subkind;
    const be_message_subkind kind = r.message_key.message_kind;
    return kind == be_message_subkind::INPUT_ANNOTATION ||
           kind == be_message_subkind::OUTPUT_ANNOTATION ||
           kind == be_message_subkind::NEW_OBJ_ANNOTATION;
}
inline constexpr record_format<message_record> message_format{
    "Messages", "Message", message_attributes, true, annotation_never_written};

// Message_History.xml, the occurrences of the messages, grouped by message:
//   <Msg Msg_Id Table Hist_Id Src_Id Line [Col] Idx>   one occurrence (short form)
//   <Ids Low High></Ids> ...
//   </Msg>
// or
//   <Msg Msg_Id Table>                                 several (long form)
//   <Hist Hist_Id Src_Id Line [Col] Idx>
//   <Ids Low High></Ids> ...
//   </Hist> ...
//   </Msg>
// A "Msg" (or "Msg_History") with other than two attributes carries an
// occurrence itself.  Occurrences of a message that is not loaded are
// passed over; Src_Id must name a loaded source version.  Idx is the
// occurrence's place among the messages of its file version, from 1.
inline constexpr attribute<message_history_record> history_message_attributes[] = {
    {"Msg_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&message_history_record::message_id>()},
    {"Table", C::MESSAGE_TABLE, P::ALWAYS, R::ON_ENTRY,
     field<&message_history_record::annotation_or_error>()},
};
inline constexpr attribute<message_history_record> occurrence_attributes[] = {
    {"Hist_Id", C::ID, P::ALWAYS, R::ON_ENTRY,
     field<&message_history_record::message_history_id>()},
    {"Src_Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&message_history_record::history_id>()},
    {"Line", C::LINE, P::DEFAULTED, R::SET_OR_CLEARED, line_of<&message_history_record::srcpos>()},
    {"Col", C::COLUMN, P::WHEN_GIVEN, R::SET_OR_CLEARED,
     column_of<&message_history_record::srcpos>()},
    {"Idx", C::INDEX, P::REQUIRED, R::SET_OR_CLEARED, field<&message_history_record::index>()},
};
inline constexpr record_format<message_history_record> history_format{"Message_History", "Hist",
                                                                      occurrence_attributes, true};

// Preconditions.xml (read only) and Suspicious_Preconditions.xml.  A
// record whose Msg_Hist_Id names no loaded occurrence is passed over, and
// fails the read of a stored set that is opened.
inline constexpr attribute<precondition_record> precondition_attributes[] = {
    {"Id", C::ID, P::ALWAYS, R::ON_ENTRY, field<&precondition_record::precondition_id>()},
    {"Msg_Hist_Id", C::ID, P::ALWAYS, R::ON_ENTRY,
     field<&precondition_record::message_history_id>()},
    {"Pre_Index", C::NATURAL, P::ALWAYS, R::ON_ENTRY,
     field<&precondition_record::precondition_index>()},
};
inline constexpr record_format<precondition_record> precondition_format{
    "Preconditions", "Precond", precondition_attributes, false};

// Precondition_Checks.xml; passed over or failing like a precondition.
// Callee_Src_Id names the callee's source version, which in a stored set
// that is opened must be loaded.
inline constexpr attribute<precondition_check_record> precondition_check_attributes[] = {
    {"Pre_Idx", C::NATURAL, P::ALWAYS, R::ON_ENTRY,
     field<&precondition_check_record::callee_precondition_index>()},
    {"Msg_Hist_Id", C::ID, P::ALWAYS, R::ON_ENTRY,
     field<&precondition_check_record::message_history_id>()},
    {"Callee_Module", C::TEXT, P::REQUIRED, R::ON_ENTRY,
     field<&precondition_check_record::callee_module>()},
    {"Callee_Src_Id", C::ID, P::ALWAYS, R::ON_ENTRY,
     field<&precondition_check_record::callee_precondition_history_id>()},
    {"Callee_Line", C::LINE, P::DEFAULTED, R::ON_ENTRY,
     line_of<&precondition_check_record::callee_precondition_srcpos>()},
    {"Callee_Column", C::COLUMN, P::WHEN_GIVEN, R::ON_ENTRY,
     column_of<&precondition_check_record::callee_precondition_srcpos>()},
};
inline constexpr record_format<precondition_check_record> precondition_check_format{
    "Precondition_Checks", "Check", precondition_check_attributes, false};

// Message_Status.xml: a record holds both attributes (read on its own, a
// file's record without both is passed over); in a stored set that is
// opened Msg_Id names a loaded message.  The records a run read are
// written back as they were read; no run adds any.
inline constexpr attribute<message_status_record> message_status_attributes[] = {
    {"Msg_Id", C::ID, P::REQUIRED, R::ON_ENTRY, field<&message_status_record::message_id>()},
    {"Status", C::MESSAGE_STATUS, P::REQUIRED, R::ON_ENTRY,
     field<&message_status_record::status>()},
};
// The statuses as written, in the order of message_status_enum.
inline constexpr std::string_view message_status_literals[] = {"UNKNOWN", "CHECKED", "SUPPRESSED"};
inline constexpr record_format<message_status_record> message_status_format{
    "Message_Status", "Msg_Status", message_status_attributes, false};

// A text is written as it is given: one that a record need not hold is
// written only when given.
template <class Record>
constexpr bool texts_declared(const record_format<Record>& format) {
    for (const attribute<Record>& a : format.attributes)
        if (is_text(a.how) && a.how != C::TEXT_OR_EMPTY && a.when == P::ALWAYS) return false;
    return true;
}
static_assert(texts_declared(id_format) && texts_declared(inspection_format) &&
                  texts_declared(source_file_format) && texts_declared(source_history_format) &&
                  texts_declared(gen_file_format) && texts_declared(locator_format) &&
                  texts_declared(message_format) && texts_declared(history_format) &&
                  texts_declared(precondition_format) &&
                  texts_declared(precondition_check_format) &&
                  texts_declared(message_status_format),
              "a text is REQUIRED or WHEN_GIVEN");

// The range bounds, on a record element or on an "Ids" / "Id_Range" child.
inline constexpr std::string_view low_bound_names[] = {"Low", "Insp_Id_Low"};
inline constexpr std::string_view high_bound_names[] = {"High", "Insp_Id_High"};

}  // namespace db::xml::database::record_formats
