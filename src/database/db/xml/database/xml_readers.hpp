// The event readers of the database files.  One generic reader walks the
// attribute table of its record kind (record_formats.hpp, which is the
// documentation of the files): it acts on the start of its record element
// (element names compared exactly, every other element ignored), matches
// each attribute's name against the table with letter case ignored -- a
// name the table does not declare fails the read, naming the file, the line
// and the attribute -- and converts the value into a fresh record, which
// then enters its table.  Per kind, a check before the record enters (the
// records it names are loaded, a required attribute is there) and the id
// mappings taken back on a roll back.  The inspection files, the messages
// and the message histories have readers of their own shape built on the
// same walk.
//
// Inspection ranges are taken from "Ids" or "Id_Range" children or from
// the record element itself; only the ids of the kept window are added (see
// kept_ids).  Every value is converted by the one conversion of its kind
// (table_reader::convert): a source file's name and a version's package
// pass the rules of the names read from a message file
// (st::output_paths), and no id is the value that means none.  While the
// life cycle opens a stored set (stored_last_id of the tables set), the
// readers also check it, so that every record of a set that opens is one
// the writers write back whole and names only records that are stored: a
// record without a value that its format declares required (an inspection
// without its start time, an occurrence without its index from 1, a
// message status without its status) or that leaves out one that the
// writer writes for every record (a message's kind, an inspection's error
// count; only a line, a revision and Partial may be left out, and are then
// not given), a range without both bounds, whose
// low bound is the higher or that reaches outside the stored inspections,
// an element that repeats a record read before with other values, a new
// record under an id that another one has, a message of a kind that is
// never stored (input, output and new-object annotations), a message
// naming no locator or one that is not loaded, a history naming a message
// that is not loaded or under a table that does not hold it, a generated
// file naming a source file that is not loaded, and a precondition or a
// precondition check naming a history, or a check naming a callee's
// source version, that is not loaded, and a message status naming a
// message that is not loaded fail the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/file_kinds.hpp"
#include "db/xml/database/record_formats.hpp"
#include "input_sources/streams.hpp"
#include "utils/strings.hpp"

namespace db::xml::database::xml_readers {

// The ids low .. high that a reader keeps: those of the window
// first_stored .. current, without `ignore_id` and the no-id value.  The
// bounds are clamped to the window first, so a corrupt bound costs nothing.
int_set kept_ids(inspection_id_type low, inspection_id_type high, inspection_id_type first_stored,
                 inspection_id_type current, inspection_id_type ignore_id);

// A stored key as older writers spelled it: the kind carried as a comment
// ("-- (" and the kind's readable text) is cut off by the rule of the kind's
// group, then line numbers are stripped from the part of the key that a
// message of the kind is given without them on entry
// (be::be_messages::strip_line_numbers_by_kind), so that a key stored from
// an entry reads back as it was written.  Uses the current language.
std::string rewrite_legacy_key(std::string_view key, be::be_messages::be_message_subkind kind);

// What every reader shares: the file's name for failures, the walk over an
// attribute table and the ranges.
//
// A read that fails is rolled back: the records it added leave their tables
// and id mappings again, so nothing of a file that could not be read stays
// in memory for the readers of the files that depend on it.
class table_reader : public input_sources::streams::sax_reader {
public:
    explicit table_reader(std::string_view file_name) : file_name_(file_name) {}
    const std::string& file_name() const { return file_name_; }
    // Takes back what this reader added.
    virtual void roll_back() {}

    using attributes = input_sources::streams::attributes;
    // One bit per attribute of a table that an element gave.
    using given_set = std::uint32_t;
    // Whether the records read are checked against a stored set that the
    // life cycle opens (stored_last_id of the tables is set).
    static bool opening_stored_set() { return the_tables().stored_last_id != no_inspection_id; }

protected:
    // The bounds of an inspection range as an element gave them; an id
    // read is never no_inspection_id, which so means a bound not given.
    struct bounds {
        inspection_id_type low = no_inspection_id;
        inspection_id_type high = no_inspection_id;
        bool given() const { return low != no_inspection_id; }
        bool any() const { return given() || high != no_inspection_id; }
    };

    // The position of the attribute named `name` in the table (an array or
    // span of record_formats::attribute), or -1.
    template <class Table>
    static int find(const Table& table, std::string_view name);
    // When the table declares the attribute: its value converted into `r`,
    // its bit set in `given`, and true.
    template <class Table, class Record>
    bool take(const Table& table, std::string_view name, std::string_view text, Record& r,
              given_set& given) const {
        const int i = find(table, name);
        if (i < 0) return false;
        const record_formats::attribute<Record>& a = table[static_cast<std::size_t>(i)];
        a.field.set(r, convert(a.how, a.name, text));
        given |= given_set{1} << i;
        return true;
    }
    // The attributes that are set on a stored record (not on entry) from
    // the record read: those given, and those cleared when absent.
    template <class Table, class Record>
    static void set_stored(const Table& table, Record& stored, const Record& read, given_set given);
    // The same for the attribute at position `i` of the table.
    template <class Table, class Record>
    void take_at(const Table& table, int i, std::string_view text, Record& r,
                 given_set& given) const {
        const record_formats::attribute<Record>& a = table[static_cast<std::size_t>(i)];
        a.field.set(r, convert(a.how, a.name, text));
        given |= given_set{1} << i;
    }
    record_formats::value convert(record_formats::conversion how, std::string_view name,
                                  std::string_view text) const;

    // Fails the read when the record `r`, read from an `element` that gave
    // the attributes `given`, lacks a value that the table declares
    // required, or the element leaves out an attribute written always that
    // has no value meaning not given (ALWAYS): "<element> without <name>",
    // or for a value given that does not count as given, "<element> <name>
    // <value> is below 1" (an index) or "... is not given".
    template <class Table, class Record>
    void check_required(const Table& table, const Record& r, given_set given,
                        std::string_view element) const;

    // Fails the read when a record element names the record `stored`, read
    // from an element before, and would change it: a value that the element
    // gives (read into `read`, the attributes `given`), or clears by leaving
    // it out, other than the stored one.  The range is not compared: the
    // elements of one record may each give a part of it.
    template <class Table, class Record>
    void check_repeat(const Table& table, const Record& stored, const Record& read, given_set given,
                      std::string_view element) const;

    // What an attribute name stands for, in a numbering of the reader's
    // own: an attribute's position in a table plus the table's base, or a
    // bound (`bound_meaning`); negative when nothing declares it.
    static constexpr int low_bound_base = 1000;
    static constexpr int high_bound_base = 1100;
    static constexpr int second_table_base = 2000;
    static constexpr int passed_over = 3000;
    // The meaning of a bound's name (the position of the name in its list
    // plus its base), or -1.
    static int bound_meaning(std::string_view name);
    static bool is_bound_meaning(int m) { return m >= low_bound_base && m < second_table_base; }
    // Takes the bound that `m` (a bound's meaning) stands for.
    void take_bound(int m, std::string_view text, bounds& b) const;

    // The kinds of element whose attribute names are remembered apart.
    enum class element_group : std::uint8_t { RECORD, RANGE, OCCURRENCE };
    // The meaning of the name at `position` of an element of `group`, as
    // `resolve` gives it.  A file spells the attributes of its elements
    // alike, record after record, so the last name seen at each position
    // is remembered with its meaning and matched again with one exact
    // comparison; `resolve` must depend on the name alone.
    template <class Resolve>
    int meaning(element_group group, int position, std::string_view name, Resolve&& resolve);
    // Adds the kept ids of the bounds to `range`.  While a stored set is
    // opened, the bounds must be a range (check_range); read on its own, a
    // range without its low bound adds nothing.
    void add_range(int_set& range, const bounds& b) const;
    // Fails the read unless the bounds give both ids, the low one not above
    // the high one, within the stored inspections.
    void check_range(const bounds& b) const;
    [[noreturn]] void unknown(std::string_view name, std::string_view element) const;
    [[noreturn]] void fail(std::string_view what) const;

    inspection_id_type ignore_id_ = no_inspection_id;

private:
    struct known_name {
        std::string name;
        int meaning = -1;
    };
    // Positions beyond this are resolved every time.
    static constexpr std::size_t known_positions = 32;
    std::string file_name_;
    std::vector<known_name> known_names_[3];
    // The kept ids of recent bounds, by the bounds (a few slots chosen by
    // the bounds), computed under the window `kept_window_`: the records of
    // a file carry few different ranges.
    struct kept_range {
        inspection_id_type low = no_inspection_id;
        inspection_id_type high = no_inspection_id;
        int_set kept = utils::arithmetic::int_sets::empty_set;
        bool filled = false;
    };
    struct kept_window {
        inspection_id_type first_stored, current, ignore_id;
        bool operator==(const kept_window&) const = default;
    };
    static constexpr std::size_t kept_slots = 64;
    mutable std::optional<kept_window> kept_window_;
    mutable std::vector<kept_range> kept_;
};

template <class Resolve>
int table_reader::meaning(element_group group, int position, std::string_view name,
                          Resolve&& resolve) {
    std::vector<known_name>& known = known_names_[static_cast<std::size_t>(group)];
    const auto p = static_cast<std::size_t>(position);
    if (p < known.size()) {
        const std::string& k = known[p].name;
        // Names are short: compared in place, byte by byte.
        if (k.size() == name.size()) {
            std::size_t i = 0;
            while (i < name.size() && name[i] == k[i]) ++i;
            if (i == name.size()) return known[p].meaning;
        }
    }
    const int m = resolve(name);
    if (p < known_positions && p <= known.size()) {
        if (p == known.size()) known.emplace_back();
        known[p].name.assign(name);
        known[p].meaning = m;
    }
    return m;
}

template <class Table>
int table_reader::find(const Table& table, std::string_view name) {
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (name.size() == table[i].name.size() &&
            utils::strings::equal_ignoring_case(name, table[i].name))
            return static_cast<int>(i);
    return -1;
}

template <class Table, class Record>
void table_reader::check_required(const Table& table, const Record& r, given_set given,
                                  std::string_view element) const {
    namespace rf = record_formats;
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const rf::attribute<Record>& a = table[i];
        const bool left_out = (given >> i & 1u) == 0;
        // What the writer writes for every record, each element gives.
        if (a.when == rf::presence::ALWAYS && left_out && (a.left_out == nullptr || !a.left_out(r)))
            fail(std::string(element) + " without " + std::string(a.name));
        if (a.when != rf::presence::REQUIRED) continue;
        const rf::value v = a.field.get(r);
        // An attribute the writers leave out, such as a key that is the
        // message's text, is given by the record.
        if (rf::is_given(a.how, v) && (!left_out || (a.left_out != nullptr && a.left_out(r))))
            continue;
        std::string what(element);
        what += ' ';
        if (left_out) {
            what += "without ";
            what += a.name;
        } else {
            what += a.name;
            what += ' ' + std::to_string(v.number);
            what += a.how == rf::conversion::INDEX ? " is below 1" : " is not given";
        }
        fail(what);
    }
}

template <class Table, class Record>
void table_reader::check_repeat(const Table& table, const Record& stored, const Record& read,
                                given_set given, std::string_view element) const {
    namespace rf = record_formats;
    Record after = stored;
    set_stored(table, after, read, given);
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const rf::attribute<Record>& a = table[i];
        const rf::value was = a.field.get(stored);
        const rf::value now = a.field.get((given >> i & 1u) != 0 ? read : after);
        if (now.number == was.number && now.text == was.text) continue;
        const auto image = [&a](const rf::value& v) {
            return rf::is_text(a.how) ? "\"" + utils::strings::printable_image(text(v.text)) + "\""
                                      : std::to_string(v.number);
        };
        fail(std::string(element) + " repeats a record read before with another " +
             std::string(a.name) + ": " + image(now) + " for " + image(was));
    }
}

template <class Table, class Record>
void table_reader::set_stored(const Table& table, Record& stored, const Record& read,
                              given_set given) {
    using record_formats::reading;
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const record_formats::attribute<Record>& a = table[i];
        if (a.on_read == reading::SET_OR_CLEARED ||
            (a.on_read == reading::SET_WHEN_GIVEN && (given >> i & 1u) != 0))
            a.field.set(stored, a.field.get(read));
    }
}

class inspection_id_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_inspection(id_record* id_rec) { target_ = id_rec; }
    void start_element(std::string_view qname, const attributes& attrs) override;

private:
    id_record* target_ = nullptr;
};

// Collects the Inspection_Id of every record of Inspections.xml, so that
// the ids can be checked before anything is sized by them.
class inspection_ids_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void start_element(std::string_view qname, const attributes& attrs) override;
    const std::vector<inspection_id_type>& ids() const { return ids_; }

private:
    std::vector<inspection_id_type> ids_;
};

class inspections_reader final : public table_reader {
public:
    // `baseline_count` goes up by one per baseline read.
    inspections_reader(std::string_view file_name, utils::natural& baseline_count)
        : table_reader(file_name), baseline_count_(baseline_count) {}
    void start_element(std::string_view qname, const attributes& attrs) override;
    void roll_back() override;

private:
    utils::natural& baseline_count_;
    utils::natural baseline_count_before_ = baseline_count_;
    std::vector<std::pair<inspection_id_type, inspection_record>>
        replaced_;  // the slots as they were
};

// The reader of one record kind of the format `Format` into a table of
// `Tables`.  Per record kind (in the reader's source), `admit` checks the
// record read before it enters (false: passed over; a damaged one fails
// the read) and `unmap` takes its ids out of the id mappings on a roll
// back.  A record element's attributes go into a fresh record, which
// enters the table (found there by its identity, or added and numbered);
// the stored record then takes the attributes that are set on it, and the
// range given on the element (a record element without one leaves the
// record with an empty range).  "Ids" children add to the range of the
// record last read.  Its members are defined beside read_file, which makes
// the readers of the file kinds (file_kinds.hpp).
template <const auto& Format, class Tables>
class record_reader : public table_reader {
public:
    using record = typename std::remove_cvref_t<decltype(Format)>::record_type;
    using table_reader::table_reader;
    void set_table(typename Tables::table* table, inspection_id_type ignore_id = no_inspection_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const attributes& attrs) override;
    void roll_back() override;

protected:
    // The stored record of `r`, noted for a roll back.
    record* include(const record& r);
    // The same; while a stored set is opened, `r` (read from `element`,
    // which gave the attributes `given` of `table`) must not change a
    // record read before (check_repeat) nor give a new record an id that
    // another one has.
    template <class Table>
    record* include_checked(const record& r, given_set given, const Table& table,
                            std::string_view element);
    // The range of an "Ids" or "Id_Range" element goes to the current
    // record; before any record element the read fails.  Records without
    // ranges take no range element (false).
    bool range_element(std::string_view qname, const attributes& attrs);

    typename Tables::table* table_ = nullptr;
    // Null after a record that was passed over, so that its ranges go
    // nowhere.
    record* current_ = nullptr;
    bool seen_record_ = false;
    std::vector<record*> added_;
};

// Messages: a locator given on the message (Proc, Module) enters the
// locator table; the key is completed and rewritten in the language of the
// message's source file.
class message_reader final : public record_reader<record_formats::message_format, messages_tables> {
public:
    using record_reader::record_reader;
    void start_element(std::string_view qname, const attributes& attrs) override;
    void roll_back() override;

private:
    std::vector<message_locator_record*> added_locators_;
};

// Message histories: a "Msg" names the message (and its table) of the
// occurrences that follow, and may carry one itself.
class message_history_reader final
    : public record_reader<record_formats::history_format, message_history_tables> {
public:
    using record_reader::record_reader;
    void start_element(std::string_view qname, const attributes& attrs) override;
    void end_element(std::string_view) override {}

private:
    // Reads the occurrence attributes of a "Hist" (or a short-form "Msg")
    // and stores the occurrence when the current message is known.
    // `meanings`: those of the attributes, when the caller has them (a
    // "Msg" that carries its occurrence).
    void history(std::string_view element, const attributes& attrs,
                 const std::vector<int>* meanings);
    // The meaning of an attribute name of a "Msg" or a "Hist": a message
    // attribute, an occurrence attribute (from second_table_base) or a
    // bound.
    int history_meaning(element_group group, int position, std::string_view name);

    // The Msg_Id and Table of the last "Msg".
    message_history_record message_;
    bool message_known_ = false;
    // The meanings of the attributes of the last "Msg".
    std::vector<int> meanings_;
};

// ------------------------------------------------------------ reading a file

// Parses the whole file with the reader; a read that fails is rolled back.
// A stored text may be longer than the parser takes by default once
// escaped (a key of 3,000,000 '>' is written as 12 MB): the limits are
// lifted to what the writer can produce from texts that were read under
// the default limits (at most 6 bytes per character).
void parse(std::string_view file_name, table_reader& reader);

// The record of the id file; a file without "Last_Inspection" gives the
// default record (no ids).
id_record read_inspection_id(std::string_view file_name);
// The Inspection_Id of every record of Inspections.xml, in file order.
std::vector<inspection_id_type> read_inspection_ids(std::string_view file_name);
// Reads the file of the kind into its table of the_tables(), with the
// reader of the kind's format; the records' ranges keep the ids of the
// stored window other than ignore_id.  The id file's record replaces
// current_id_record; Inspections.xml goes into the inspection records,
// which must already cover the ids read, and adds its baselines to
// baseline_count.
void read_file(const file_kinds::file_kind& kind, std::string_view file_name,
               inspection_id_type ignore_id);

}  // namespace db::xml::database::xml_readers
