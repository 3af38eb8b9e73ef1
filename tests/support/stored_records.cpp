/*
 * Compares two files of one kind record by record, to find what was read but is missing from what
 * was written. shape_of turns the file's name into the element and attribute tables of its record
 * format, and collector walks the start tags of a file with them, building a list of records:
 * converted values by name, and runs of ids. lost_in_write_back then wants a written record that
 * holds every value and id, while lost_in_run matches by own id and compares the ids alone. Both
 * describe the first input record that fails, in the order of the input, or return an empty
 * string.
 */
#include "support/stored_records.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "be/be_messages.hpp"
#include "db/xml/database/file_kinds.hpp"
#include "db/xml/database/record_formats.hpp"
#include "input_sources/streams.hpp"
#include "utils/strings.hpp"

namespace test_support::stored_records {

namespace {

namespace rf = db::xml::database::record_formats;
namespace fk = db::xml::database::file_kinds;
using rf::conversion;

// One row of a format's attribute table, in a type that is the same for every format, so that
// kind_shape can keep the rows of any of them.
struct declared {
    std::string_view name;
    conversion how;
    rf::presence when;
};

// A template because the tables may differ in type. The names stay views into the table's own text
// and are not copied.
template <class Table>
std::vector<declared> declared_of(const Table& table) {
    std::vector<declared> result;
    for (const auto& a : table) result.push_back({a.name, a.how, a.when});
    return result;
}

// What a file's records are made of.
struct kind_shape {
    std::string_view element;
    std::vector<declared> attributes;
    // Message_History.xml: "Msg" gives `attributes`, "Hist" (or a "Msg"
    // that carries its occurrence) these.
    std::vector<declared> occurrence;
    // Set for Message_History.xml alone: there a "Msg" start tag is not a record by itself but
    // supplies values to the occurrences after it.
    bool history = false;
    // Set when the records are messages; start_element then settles their "Key" before they are
    // compared.
    bool messages = false;
    // The attribute that tells a record from every other of its file
    // across runs; empty for the id file.
    std::string_view own_id;
};

// What tells a record of the file from the others, run after run.
std::string_view own_id_of(std::string_view name) {
    using namespace std::string_view_literals;
    // A file with no row here gets an empty own id, and lost_in_run then returns at once without
    // parsing anything. A new kind of file needs a row to be checked there.
    constexpr std::pair<std::string_view, std::string_view> ids[] = {
        {db::inspections_file_name, "Inspection_Id"sv},
        {db::source_files_file_name, "File_Id"sv},
        {db::source_history_file_name, "Id"sv},
        {db::generated_files_file_name, "Name"sv},
        {db::message_locators_file_name, "Id"sv},
        {db::error_messages_file_name, "Msg_Id"sv},
        {db::annotation_messages_file_name, "Msg_Id"sv},
        {db::subprogram_annotation_messages_file_name, "Msg_Id"sv},
        {db::message_history_file_name, "Hist_Id"sv},
        {db::preconditions_file_name, "Id"sv},
        {db::suspicious_preconditions_file_name, "Id"sv},
        {db::precondition_checks_file_name, "Msg_Hist_Id"sv},
        {db::message_status_file_name, "Msg_Id"sv},
    };
    for (const auto& [file, id] : ids)
        if (file == name) return id;
    return {};
}

// Gathers the shape from the format that the file's kind names in its `holds` type, then corrects
// it for the history file, whose records draw on two tables.
kind_shape shape_of(std::string_view name) {
    kind_shape shape;
    fk::with_kind(fk::named(name), [&shape]<class Kind>(const Kind&) {
        using holds = typename Kind::holds;
        // The test is made on types at compile time, so holds::format is named only for the kinds
        // that reach the last branch; the first two have their formats picked by hand.
        if constexpr (std::is_same_v<holds, fk::inspection_id>) {
            shape.element = rf::id_format.element;
            shape.attributes = declared_of(rf::id_format.attributes);
        } else if constexpr (std::is_same_v<holds, fk::inspection_records>) {
            shape.element = rf::inspection_format.element;
            shape.attributes = declared_of(rf::inspection_format.attributes);
        } else {
            shape.element = holds::format.element;
            shape.attributes = declared_of(holds::format.attributes);
        }
    });
    // Must come after with_kind, because it replaces the attributes set there.
    if (name == db::message_history_file_name) {
        shape.history = true;
        shape.attributes = declared_of(rf::history_message_attributes);
        shape.occurrence = declared_of(rf::occurrence_attributes);
    }
    shape.messages = shape.element == rf::message_format.element;
    shape.own_id = own_id_of(name);
    return shape;
}

// The result is a view into the caller's text. The casts to unsigned char are needed because
// std::isspace is undefined for a negative char, such as a byte of a UTF-8 sequence.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// Trims as well as raising the case, so " true " and "TRUE" give the same text.
std::string upper(std::string_view t) {
    std::string s;
    for (const char c : trimmed(t))
        s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return s;
}

// The number, or nothing when the text is none (the reader refuses it).
bool number_of(std::string_view text, std::int64_t& n) {
    std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole trimmed text must be used up: " +7 " gives 7, but "12x" is refused because parsing
    // stops at the x. On refusal n may still have been changed, so callers go by the result alone.
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// The value as the reader takes it, and whether it counts as given.
std::string canonical(conversion how, std::string_view text, bool& given) {
    // `given` starts true and is cleared only by the cases that have a "not given" value. The text
    // is returned either way; take decides whether to keep it.
    given = true;
    if (rf::is_text(how)) {
        given = how != conversion::TEXT_OR_EMPTY || !text.empty();
        return std::string(text);
    }
    switch (how) {
        case conversion::BOOLEAN:
            // Anything but TRUE counts as not given, so a "false" comes back as "FALSE" with
            // `given` cleared.
            given = upper(text) == "TRUE";
            return upper(text);
        case conversion::MESSAGE_STATUS:
            return upper(text);
        case conversion::MESSAGE_KIND: {
            // A number is tried first, then the literal's name, and both end as the position in
            // decimal, so the two spellings compare equal. Text that is neither is kept as it
            // stands and matches only itself.
            std::int64_t n = 0;
            if (number_of(text, n)) return std::to_string(n);
            be::be_messages::be_message_subkind kind{};
            if (be::be_messages::value(text, kind)) return std::to_string(static_cast<int>(kind));
            return std::string(text);
        }
        case conversion::MESSAGE_TABLE: {
            std::int64_t n = 0;
            if (number_of(text, n)) return std::to_string(n);
            // The order gives the numbers: "Annotation" is at index 2 and becomes "2", equal to a
            // file that has 2 there. Reordering the names would change what compares equal.
            constexpr std::string_view tables[] = {"ERROR", "SUBPROGRAM_ANNOTATION", "ANNOTATION"};
            for (std::size_t i = 0; i < std::size(tables); ++i)
                if (upper(text) == tables[i]) return std::to_string(i);
            return std::string(text);
        }
        // Every other conversion is numeric, so "007" and "7" both become "7". Each kind has its
        // own number for "not given"; an INDEX of 0, for instance, clears `given`.
        default: {
            std::int64_t n = 0;
            if (!number_of(text, n)) return std::string(text);
            if (how == conversion::INDEX) given = n >= 1;
            if (how == conversion::ID || how == conversion::INSPECTION_ID) given = n != db::no_id;
            if (how == conversion::COLUMN) given = n != utils::messages::unknown_column_number;
            return std::to_string(n);
        }
    }
}

// Whether the attribute is one of the accepted spellings of a range's bound, in any letter case.
bool is_bound(std::string_view name, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [name](std::string_view n) {
        return utils::strings::equal_ignoring_case(name, n);
    });
}

// A record as it is compared: declared attribute names with their converted values, and the id
// runs as they were met, neither sorted nor merged.
struct record {
    std::map<std::string, std::string, std::less<>> values;
    // Runs of inspection ids, low .. high.
    std::vector<std::pair<std::int64_t, std::int64_t>> ids;

    // The text that a failing test shows: values in the order of their names, then the runs, as in
    // Id="3" ids 1..4.
    std::string image() const {
        std::string s;
        for (const auto& [name, value] : values) {
            if (!s.empty()) s += ' ';
            s.append(name).append("=\"").append(utils::strings::printable_image(value)) += '"';
        }
        for (const auto& [low, high] : ids)
            s += " ids " + std::to_string(low) + ".." + std::to_string(high);
        return s;
    }
    // Whether the runs together contain all of low .. high, even when no single run does.
    // `reached` is the last id known to be covered without a gap from low.
    bool covers(std::int64_t low, std::int64_t high) const {
        // The runs of one record, merged, cover a run when one run does.
        std::vector<std::pair<std::int64_t, std::int64_t>> runs = ids;
        // The walk needs ascending runs. For 2..5 with runs 1..3 and 4..6, `reached` goes 1, 3, 6
        // and the range is covered; met as 4..6 first, that run would be passed over (4 > 2) and
        // the walk would stop at 3.
        std::sort(runs.begin(), runs.end());
        std::int64_t reached = low - 1;
        for (const auto& [l, h] : runs)
            if (l <= reached + 1 && h > reached) reached = h;
        return reached >= high;
    }
    bool covers(const record& other) const {
        return std::all_of(other.ids.begin(), other.ids.end(),
                           [this](const auto& run) { return covers(run.first, run.second); });
    }
    // One-sided: this record may have more values and ids than the other. Only what the other has
    // must be here, with equal text.
    bool holds(const record& other) const {
        for (const auto& [name, value] : other.values) {
            const auto it = values.find(name);
            if (it == values.end() || it->second != value) return false;
        }
        return covers(other);
    }
};

// Collects the records of a file of one kind.
class collector final : public input_sources::streams::sax_reader {
public:
    // Keeps a reference to the shape, so the shape must outlive the collector.
    explicit collector(const kind_shape& shape) : shape_(shape) {}

    // Only start tags are needed. A record is open from its own tag until the next one replaces
    // current_, so range children are added to the record started last.
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) {
        if (qname == "Ids" || qname == "Id_Range") {
            if (current_ != nullptr) take_range(attrs, *current_);
            return;
        }
        // Starts a new message and closes the record before it. With current_ null, ranges that
        // come before an occurrence are dropped instead of being added to the previous message's
        // record.
        if (shape_.history && (qname == "Msg" || qname == "Msg_History")) {
            message_ = record{};
            current_ = nullptr;
            take(attrs, shape_.attributes, message_);
            // A "Msg" with other than its two attributes carries an
            // occurrence.
            if (attrs.get_length() != 0 && attrs.get_length() != 2) occurrence(attrs);
            return;
        }
        if (shape_.history && qname == "Hist") {
            occurrence(attrs);
            return;
        }
        if (qname != shape_.element) return;
        records_.emplace_back();
        // Taken after the growth, since emplace_back may move the vector's elements and leave an
        // earlier address dangling.
        current_ = &records_.back();
        take(attrs, shape_.attributes, *current_);
        take_range(attrs, *current_);
        // A message without Key takes its text as key; an older writer's
        // key is rewritten by the reader: a kind comment is cut off (by a
        // rule of the source file's language, not compared), line numbers
        // go where the kind's keys have none.
        if (shape_.messages) {
            // The iterator stays valid when "Key" is inserted next, because a std::map does not
            // move its nodes.
            const auto text = current_->values.find("Msg");
            if (!current_->values.contains("Key") && text != current_->values.end())
                current_->values["Key"] = text->second;
            // Looked up again, as the key may just have been added from the text. It has to follow
            // take, because legacy_key reads the converted "Kind".
            const auto key = current_->values.find("Key");
            if (key != current_->values.end()) legacy_key(key->second);
        }
    }

    std::vector<record>& records() { return records_; }

private:
    // The record's key as the reader takes it; one it cannot tell is no
    // value.
    void legacy_key(std::string& key) {
        // "Kind" is a decimal position by now if canonical could tell it. Missing, unreadable or
        // out of 0 .. subkind_count - 1, it counts as unknown.
        const auto kind = current_->values.find("Kind");
        std::int64_t position = -1;
        const bool kind_known = kind != current_->values.end() &&
                                number_of(kind->second, position) && position >= 0 &&
                                position < be::be_messages::subkind_count;
        // Erasing ends the life of the string that `key` refers to, so nothing may use `key` after
        // it. The record is then compared without a key.
        if (key.find("-- (") != std::string::npos || (!kind_known && key.find('@') != key.npos))
            current_->values.erase("Key");
        else if (kind_known)
            key = be::be_messages::strip_line_numbers_by_kind(
                be::be_messages::subkind_from_pos(static_cast<int>(position)), key);
    }

    // Makes a record that begins as a copy of the current message's values and adds its own. Two
    // "Hist" under one "Msg" thus give two records that share the message's values.
    void occurrence(const input_sources::streams::attributes& attrs) {
        records_.push_back(message_);
        current_ = &records_.back();
        take(attrs, shape_.occurrence, *current_);
        take_range(attrs, *current_);
    }

    // Converts the declared attributes into values and passes over the others. Values are stored
    // under the declared spelling, so files that differ in the letter case of a name still compare
    // equal.
    static void take(const input_sources::streams::attributes& attrs,
                     const std::vector<declared>& table, record& r) {
        for (int i = 0; i < attrs.get_length(); ++i) {
            for (const declared& d : table) {
                if (!utils::strings::equal_ignoring_case(attrs.get_qname(i), d.name)) continue;
                bool given = true;
                std::string value = canonical(d.how, attrs.get_value(i), given);
                // A value that is not given is still kept if the format writes the attribute
                // regardless: a FALSE is dropped for a WHEN_GIVEN attribute but stays, and must be
                // matched, for another.
                if (given ||
                    (d.when != rf::presence::WHEN_GIVEN && d.how != conversion::TEXT_OR_EMPTY))
                    r.values[std::string(d.name)] = std::move(value);
            }
        }
    }

    // Adds a run only if this one element gives both bounds as numbers and low is not above high;
    // anything else adds nothing. A single id has low equal to high.
    static void take_range(const input_sources::streams::attributes& attrs, record& r) {
        std::int64_t low = 0, high = 0;
        bool has_low = false, has_high = false;
        for (int i = 0; i < attrs.get_length(); ++i) {
            const std::string_view name = attrs.get_qname(i);
            if (is_bound(name, rf::low_bound_names))
                has_low = number_of(attrs.get_value(i), low);
            else if (is_bound(name, rf::high_bound_names))
                has_high = number_of(attrs.get_value(i), high);
        }
        if (has_low && has_high && low <= high) r.ids.emplace_back(low, high);
    }

    const kind_shape& shape_;
    std::vector<record> records_;
    // Points into records_, or is null when no record is open; it has to be set again whenever
    // records_ grows.
    record* current_ = nullptr;
    // The values of the latest history "Msg", copied into each of its occurrences.
    record message_;
};

// Takes the records out of a collector that ends here; they hold their own strings and need
// neither the parser nor the shape.
std::vector<record> records_of(const kind_shape& shape, const std::string& file) {
    collector c(shape);
    input_sources::streams::parse_file(file, c, input_sources::streams::text_limits::LIFTED);
    // Records are looked up by address no longer: a copy is safe.
    return std::move(c.records());
}

}  // namespace

std::string lost_in_write_back(std::string_view name, const std::string& input,
                               const std::string& written) {
    const kind_shape shape = shape_of(name);
    const std::vector<record> read = records_of(shape, input);
    const std::vector<record> wrote = records_of(shape, written);
    for (const record& r : read) {
        // Each input record is tried against all written ones, so order does not matter. Two equal
        // input records may be matched by the same written one; a lost duplicate is not reported.
        const bool found =
            std::any_of(wrote.begin(), wrote.end(), [&r](const record& w) { return w.holds(r); });
        if (!found) return std::string(shape.element) + " " + r.image();
    }
    return "";
}

// Indexes the written records by own id and compares only the id runs, so changed values pass. An
// input run 1..4 is satisfied by 1..5 but not by 2..5.
std::string lost_in_run(std::string_view name, const std::string& input,
                        const std::string& written) {
    const kind_shape shape = shape_of(name);
    if (shape.own_id.empty()) return "";
    const std::string id(shape.own_id);
    std::map<std::string, const record*> wrote;
    // Held in a variable because `wrote` keeps the addresses of its elements. If two written
    // records share an own id, the later one is kept.
    const std::vector<record> written_records = records_of(shape, written);
    for (const record& w : written_records)
        if (const auto it = w.values.find(id); it != w.values.end()) wrote[it->second] = &w;
    for (const record& r : records_of(shape, input)) {
        const auto it = r.values.find(id);
        if (it == r.values.end()) continue;
        const auto found = wrote.find(it->second);
        if (found == wrote.end() || !found->second->covers(r))
            return std::string(shape.element) + " " + r.image();
    }
    return "";
}

}  // namespace test_support::stored_records
