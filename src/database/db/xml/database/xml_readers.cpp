#include "db/xml/database/xml_readers.hpp"

#include <algorithm>

#include "be/be_messages.hpp"
#include "db/xml/database/xml_text.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"

namespace db::xml::database::xml_readers {

namespace {

using input_sources::streams::attributes;
namespace rf = record_formats;
using be::be_messages::be_message_subkind;
using rf::conversion;
using rf::value;
using utils::spellings::intern;
using utils::spellings::no_spelling;

spelling text_spelling(std::string_view value) { return intern(value); }

tables& db() { return the_tables(); }

bool table_literal(std::string_view text, message_table_enum& t) {
    constexpr std::string_view names[] = {"ERROR", "SUBPROGRAM_ANNOTATION", "ANNOTATION"};
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (utils::strings::equal_ignoring_case(s, names[i])) {
            t = static_cast<message_table_enum>(i);
            return true;
        }
    }
    return false;
}

bool starts_with_digit(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return !s.empty() && s.front() >= '0' && s.front() <= '9';
}

// The language set from a file's extension for the length of a read, then
// the caller's language again.
class language_scope {
public:
    language_scope() : saved_(st::languages::get_cur_lang()) {}
    language_scope(const language_scope&) = delete;
    language_scope& operator=(const language_scope&) = delete;
    ~language_scope() {
        if (saved_ == st::languages::all_source_language::UNDEFINED_LANGUAGE)
            st::languages::unset_current_language();
        else
            st::languages::set_current_language(saved_);
    }

private:
    st::languages::all_source_language saved_;
};

// Replaces every `old` in `s` by `by`.
void replace_all(std::string& s, std::string_view old, std::string_view by) {
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(old, from)) != std::string::npos; from = at + old.size()) {
        result.append(s, from, at - from);
        result.append(by);
    }
    result.append(s, from, std::string::npos);
    s = std::move(result);
}

// The marks of what rewrite_legacy_key changes: a kind comment or a line
// number.  A key without either is kept as it is, in every language.
constexpr std::string_view legacy_comment_start = "-- (";
bool may_be_legacy_key(std::string_view key) {
    return key.find(legacy_comment_start) != std::string_view::npos ||
           key.find('@') != std::string_view::npos;
}

// Cuts n bytes off the end of the UTF-8 text, and with them the rest of a
// character the cut splits: the key stays text that the writers can hold.
void cut(std::string& s, std::size_t n) {
    s.resize(s.size() > n ? s.size() - n : 0);
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t lead = s.size();
    while (lead > 0 && s.size() - lead < 4 && (byte(lead - 1) & 0xC0) == 0x80) --lead;
    if (lead == 0 || byte(lead - 1) < 0xC0) return;
    const std::size_t length = byte(lead - 1) >= 0xF0 ? 4 : byte(lead - 1) >= 0xE0 ? 3 : 2;
    if (s.size() - (lead - 1) < length) s.resize(lead - 1);
}

// Includes the record; a record that was not in the table yet is noted in
// `added`.
template <class Tables, class Record>
Record* include_noted(typename Tables::table& table, const Record& r, std::vector<Record*>& added) {
    const auto before = Tables::count(table);
    Record* stored = Tables::include(table, r);
    if (Tables::count(table) != before) added.push_back(stored);
    return stored;
}

// Takes the noted records out of the table (and their ids out of `ids`),
// newest first.
template <class Tables, class Record, class Id>
void take_back(typename Tables::table& table, std::vector<Record*>& added, Id&& unmap) {
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        unmap(**it);
        Tables::exclude(table, **it);
    }
    added.clear();
}

}  // namespace

int_set kept_ids(inspection_id_type low, inspection_id_type high, inspection_id_type first_stored,
                 inspection_id_type current, inspection_id_type ignore_id) {
    namespace ns = utils::arithmetic::number_sets;
    const inspection_id_type lo = std::max(low, first_stored);
    const inspection_id_type hi = std::min({high, current, no_inspection_id - 1});
    int_set result = utils::arithmetic::int_sets::empty_set;
    const auto add = [&result](inspection_id_type a, inspection_id_type b) {
        if (a <= b)
            result =
                ns::set_union(result, ns::int_closed_range_set(id_to_big_int(a), id_to_big_int(b)));
    };
    if (lo > hi) return result;
    if (ignore_id >= lo && ignore_id <= hi) {
        add(lo, ignore_id - 1);
        add(ignore_id + 1, hi);
    } else {
        add(lo, hi);
    }
    return result;
}

std::string rewrite_legacy_key(std::string_view stored, be_message_subkind kind) {
    using be::be_messages::in;
    std::string key(stored);
    const std::string comment =
        std::string(legacy_comment_start) + be::be_messages::readable_subkind(kind);
    if (key.find(comment) != std::string::npos) {
        const std::size_t c = comment.size();
        if (kind == be_message_subkind::MODULE_ANNOTATION ||
            kind == be_message_subkind::END_MODULE_ANNOTATION) {
            // The kind comment stays.
        } else if (in(kind, be_message_subkind::INVALID_CHECK, be_message_subkind::TAG_CHECK)) {
            cut(key, 1 + c + 1);
        } else if (in(kind, be_message_subkind::INPUT_ANNOTATION,
                      be_message_subkind::POSTCONDITION_ANNOTATION)) {
            cut(key, c + 1);
            cut(key, key.size() >= 2 && key.compare(key.size() - 2, 2, " S") == 0 ? 2 : 1);
        } else if (kind == be_message_subkind::PRECONDITION_CHECK) {
            replace_all(key, " " + comment + ", ", "-");
            if (!stored.empty() && stored.back() == ')')
                cut(key, 1);
            else
                replace_all(key, ")S", "S");
        } else {
            // Procedure annotations, the two warnings before the checks and
            // every kind after them.
            cut(key, c + 1);
        }
    }
    // Line numbers go where the key a message is given on entry has none;
    // elsewhere (a method annotation's text, a check's values) an '@' is
    // the input's own.
    if (key.find('@') != std::string::npos)
        key = be::be_messages::strip_line_numbers_by_kind(kind, key);
    return key;
}

// ------------------------------------------------------------ table_reader

value table_reader::convert(conversion how, std::string_view name, std::string_view text) const {
    const xml_text::place where{file_name_, name};
    switch (how) {
        case conversion::TEXT:
            return {0, text_spelling(text)};
        case conversion::TEXT_OR_EMPTY:
            return {0, text.empty() ? no_spelling : text_spelling(text)};
        // The names pass the rules a name read from a message file passes:
        // a source file's name the rule of any name a message file gives a
        // file by (a precondition check's callee); that of a file of an
        // inspection, whose pages are named after it, the rule of the name
        // of a reported file too, once its range is read
        // (check_in_inspection).
        case conversion::FILE_NAME:
            if (const char* fault = st::output_paths::callee_file_name_fault(text))
                xml_text::bad_value(where, text, std::string("is no source file name: ") + fault);
            return {0, text_spelling(text)};
        case conversion::PACKAGE_NAME:
            if (const char* fault = st::output_paths::package_name_fault(text))
                xml_text::bad_value(where, text, std::string("is no package name: ") + fault);
            return {0, text_spelling(text)};
        case conversion::ID:
            return {xml_text::to_id(text, 0, where), no_spelling};
        // An index below 1 reads, so that the record can be named when it is
        // refused (check_required).
        case conversion::NATURAL:
        case conversion::INDEX:
            return {xml_text::to_integer(text, 0, utils::natural_last, where), no_spelling};
        case conversion::INSPECTION_ID:
            return {xml_text::to_id(text, 1, where), no_spelling};
        case conversion::BOOLEAN:
            return {xml_text::to_boolean(text, where) ? 1 : 0, no_spelling};
        // Line 0 is stored by the writers for positions before the first
        // line, so it reads back unchanged.
        case conversion::LINE:
            return {xml_text::to_integer(text, 0, utils::messages::unknown_line_number, where),
                    no_spelling};
        case conversion::COLUMN:
            return {xml_text::to_integer(text, 1, utils::messages::unknown_column_number, where),
                    no_spelling};
        case conversion::MESSAGE_KIND: {
            if (starts_with_digit(text))
                return {xml_text::to_integer(text, 0, be::be_messages::subkind_count - 1, where),
                        no_spelling};
            be_message_subkind kind{};
            if (!be::be_messages::value(text, kind))
                fail(std::string(name) + " \"" + utils::strings::printable_image(text) +
                     "\" is not a message kind");
            return {static_cast<std::int32_t>(kind), no_spelling};
        }
        case conversion::MESSAGE_TABLE: {
            if (starts_with_digit(text))
                return {xml_text::to_integer(text, 0, 2, where), no_spelling};
            message_table_enum table{};
            if (!table_literal(text, table))
                fail(std::string(name) + " \"" + utils::strings::printable_image(text) +
                     "\" is not a message table");
            return {static_cast<std::int32_t>(table), no_spelling};
        }
        case conversion::MESSAGE_STATUS: {
            const auto& literals = rf::message_status_literals;
            for (std::size_t k = 0; k < std::size(literals); ++k)
                if (utils::strings::equal_ignoring_case(text, literals[k]))
                    return {static_cast<std::int32_t>(k), no_spelling};
            fail(std::string(name) + " \"" + utils::strings::printable_image(text) +
                 "\" is not a message status");
        }
    }
    fail("unknown conversion");
}

int table_reader::bound_meaning(std::string_view name) {
    for (std::size_t j = 0; j < std::size(rf::low_bound_names); ++j)
        if (utils::strings::equal_ignoring_case(name, rf::low_bound_names[j]))
            return low_bound_base + static_cast<int>(j);
    for (std::size_t j = 0; j < std::size(rf::high_bound_names); ++j)
        if (utils::strings::equal_ignoring_case(name, rf::high_bound_names[j]))
            return high_bound_base + static_cast<int>(j);
    return -1;
}

void table_reader::take_bound(int m, std::string_view text, bounds& b) const {
    if (m >= high_bound_base) {
        const std::string_view n =
            rf::high_bound_names[static_cast<std::size_t>(m - high_bound_base)];
        b.high = convert(conversion::INSPECTION_ID, n, text).number;
    } else {
        const std::string_view n =
            rf::low_bound_names[static_cast<std::size_t>(m - low_bound_base)];
        b.low = convert(conversion::INSPECTION_ID, n, text).number;
    }
}

void table_reader::check_range(const bounds& b) const {
    const tables& t = db();
    // A bound left out, or a low bound above the high one, would leave the
    // record without the inspections the range was written for.
    if (!b.given()) fail("an inspection range without its low bound");
    if (b.high == no_inspection_id) fail("an inspection range without its high bound");
    const auto ids = [&b] { return std::to_string(b.low) + " .. " + std::to_string(b.high); };
    if (b.low > b.high)
        fail("inspection ids " + ids() + " are no range: the low bound is the higher");
    // Ids beyond the stored window would be taken for the current run's or
    // dropped: the files and the id file do not belong together.
    const inspection_id_type first = t.current_id_record.first_id;
    if (b.low < first || b.high > t.stored_last_id)
        fail("inspection ids " + ids() + " are outside the stored inspections " +
             std::to_string(first) + " .. " + std::to_string(t.stored_last_id));
}

void table_reader::add_range(int_set& range, const bounds& b) const {
    const tables& t = db();
    if (opening_stored_set())
        check_range(b);
    else if (!b.given())
        return;
    const kept_window window{t.current_id_record.first_id, current_id(), ignore_id_};
    if (kept_window_ != window) {
        kept_window_ = window;
        kept_.assign(kept_slots, kept_range{});
    }
    const auto slot =
        (static_cast<std::size_t>(b.low) * 31u + static_cast<std::size_t>(b.high)) % kept_slots;
    kept_range& k = kept_[slot];
    if (!k.filled || k.low != b.low || k.high != b.high) {
        k = {b.low, b.high,
             kept_ids(b.low, b.high, window.first_stored, window.current, window.ignore_id), true};
    }
    range = utils::arithmetic::number_sets::set_union(range, k.kept);
}

void table_reader::unknown(std::string_view name, std::string_view element) const {
    fail("unknown attribute \"" + utils::strings::printable_image(name) + "\" on \"" +
         std::string(element) + "\"");
}

void table_reader::fail(std::string_view what) const { xml_text::fail(file_name_, what); }

// ------------------------------------------------------------ inspection files

void inspection_id_reader::start_element(std::string_view qname, const attributes& attrs) {
    if (qname != rf::id_format.element || target_ == nullptr) return;
    id_record read;
    given_set given = 0;
    for (int i = 0; i < attrs.get_length(); ++i)
        if (!take(rf::id_format.attributes, attrs.get_qname(i), attrs.get_value(i), read, given))
            unknown(attrs.get_qname(i), qname);
    set_stored(rf::id_format.attributes, *target_, read, given);
}

namespace {

constexpr const rf::attribute<inspection_record>& inspection_id_attribute =
    rf::inspection_attributes[0];
static_assert(rf::inspection_attributes[0].name == "Inspection_Id");

}  // namespace

void inspection_ids_reader::start_element(std::string_view qname, const attributes& attrs) {
    if (qname != rf::inspection_format.element) return;
    for (int i = 0; i < attrs.get_length(); ++i)
        if (utils::strings::equal_ignoring_case(attrs.get_qname(i), inspection_id_attribute.name)) {
            ids_.push_back(convert(inspection_id_attribute.how, inspection_id_attribute.name,
                                   attrs.get_value(i))
                               .number);
            return;
        }
    fail("Inspection_Record without Inspection_Id");
}

void inspections_reader::start_element(std::string_view qname, const attributes& attrs) {
    const auto table = rf::inspection_format.attributes;
    if (qname != rf::inspection_format.element) return;
    // The id first, so that the record's slot is checked before any other
    // value is converted.
    inspection_id_type id = no_inspection_id;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const int a = find(table, attrs.get_qname(i));
        if (a < 0) unknown(attrs.get_qname(i), qname);
        if (a == 0)
            id = convert(inspection_id_attribute.how, inspection_id_attribute.name,
                         attrs.get_value(i))
                     .number;
    }
    if (id == no_inspection_id) fail("Inspection_Record without Inspection_Id");
    tables& t = db();
    if (id < t.first_inspection ||
        static_cast<std::size_t>(id - t.first_inspection) >= t.inspections.size())
        fail("inspection " + std::to_string(id) + " is outside the stored inspections");
    inspection_record read;
    given_set given = 0;
    for (int i = 0; i < attrs.get_length(); ++i)
        (void)take(table, attrs.get_qname(i), attrs.get_value(i), read, given);
    if (opening_stored_set()) check_required(table, read, given, qname);
    inspection_record& slot = inspection(id);
    replaced_.push_back({id, slot});
    slot.inspection_id = id;
    set_stored(table, slot, read, given);
    if (slot.is_baseline) ++baseline_count_;
}

void inspections_reader::roll_back() {
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it)
        inspection(it->first) = it->second;
    replaced_.clear();
    baseline_count_ = baseline_count_before_;
}

// ------------------------------------------------------------ per record kind

namespace {

using given_set = table_reader::given_set;

[[noreturn]] void fail(const table_reader& reader, std::string_view what) {
    xml_text::fail(reader.file_name(), what);
}

// Whether the history is loaded; a loaded history whose message is not
// loaded fails the read, and so does one not loaded while a stored set is
// opened (`of` names the record that names it).
bool history_loaded(const table_reader& reader, message_history_id_type id, std::string_view of) {
    message_history_record* const* h = id_to_message_history_mappings::lookup_optional_cptr(
        the_tables().id_to_message_history_mapping, id);
    if (h == nullptr && table_reader::opening_stored_set())
        fail(reader, "history " + std::to_string(id) + " of " + std::string(of) + " is not loaded");
    if (h == nullptr) return false;
    if (id_to_message_mappings::lookup_optional_cptr(the_tables().id_to_message_mapping,
                                                     (*h)->message_id) == nullptr)
        fail(reader, "message " + std::to_string((*h)->message_id) + " of history " +
                         std::to_string(id) + " is not loaded");
    return true;
}

// Whether the record read is taken (false: passed over); a damaged one
// fails the read.  By default every record is taken.
template <class Record>
bool admit(const table_reader&, const Record&, given_set) {
    return true;
}
bool admit(const table_reader& reader, const source_file_record& r, given_set) {
    if (!utils::spellings::is_proper_spelling(r.file_name)) fail(reader, "Source without Name");
    return true;
}
bool admit(const table_reader& reader, const source_history_record& r, given_set) {
    // The table hashes a version by its source file's name.
    if (id_to_source_file_mappings::lookup_optional_cptr(db().id_to_source_file_mapping,
                                                         r.source_id) == nullptr)
        fail(reader, "source file " + std::to_string(r.source_id) + " of version " +
                         std::to_string(r.history_id) + " is not loaded");
    return true;
}
bool admit(const table_reader& reader, const gen_file_record& r, given_set) {
    if (!utils::spellings::is_proper_spelling(r.file_name)) fail(reader, "Gen_File without Name");
    // The source file it was made from is shown with it; in a stored set
    // that is opened every element names it.
    if (table_reader::opening_stored_set() &&
        id_to_source_file_mappings::lookup_optional_cptr(db().id_to_source_file_mapping,
                                                         r.source_id) == nullptr)
        fail(reader, "source file " + std::to_string(r.source_id) + " of generated file " +
                         utils::strings::printable_image(text(r.file_name)) + " is not loaded");
    return true;
}
bool admit(const table_reader& reader, const precondition_record& r, given_set) {
    return history_loaded(reader, r.message_history_id, "a precondition");
}
bool admit(const table_reader& reader, const precondition_check_record& r, given_set) {
    if (!history_loaded(reader, r.message_history_id, "a precondition check")) return false;
    // The callee's version is shown with the check.
    if (table_reader::opening_stored_set() &&
        id_to_source_history_mappings::lookup_optional_cptr(
            db().id_to_source_history_mapping, r.callee_precondition_history_id) == nullptr)
        fail(reader, "source version " + std::to_string(r.callee_precondition_history_id) +
                         " of a precondition check is not loaded");
    return true;
}
// A status needs both its attributes: read on its own, one without them is
// passed over; in a stored set that is opened it fails the read
// (check_required).
bool admit(const table_reader&, const message_status_record&, given_set given) {
    return given == 0b11 || table_reader::opening_stored_set();
}

// Checks the record as stored once the record read entered it, while a
// stored set is opened; a damaged one fails the read.  By default every
// record is kept.
template <class Record>
void check_stored(const table_reader&, const Record&) {}
// A status belongs to a stored message: kept for one that is not, it would
// be written back set after set and pass to the next new message that
// takes the id.  A status is refused as every other record that names a
// record not stored is.
void check_stored(const table_reader& reader, const message_status_record& r) {
    if (id_to_message_mappings::lookup_optional_cptr(db().id_to_message_mapping, r.message_id) ==
        nullptr)
        fail(reader,
             "message " + std::to_string(r.message_id) + " of a message status is not loaded");
}

// Checks a record given an inspection range.  By default any record may
// have one.
template <class Record>
void check_in_inspection(const table_reader&, const Record&) {}
// A file is in an inspection only when a message file reported it, under a
// name its pages are named after; a precondition check's callee that no
// message file reported is in none, under whatever name the check gave.
const char* name_fault_in_inspection(const source_file_record& r) {
    return st::output_paths::file_name_fault(text(r.file_name));
}
void check_in_inspection(const table_reader& reader, const source_file_record& r) {
    if (const char* fault = name_fault_in_inspection(r))
        xml_text::bad_value({reader.file_name(), rf::source_file_attributes[0].name},
                            text(r.file_name), std::string("is no source file name: ") + fault);
}
// A version of an inspection has the pages of its file.
void check_in_inspection(const table_reader& reader, const source_history_record& r) {
    source_file_record* const* f = id_to_source_file_mappings::lookup_optional_cptr(
        db().id_to_source_file_mapping, r.source_id);
    if (f == nullptr) return;
    if (const char* fault = name_fault_in_inspection(**f))
        fail(reader, "version " + std::to_string(r.history_id) +
                         " is in an inspection, and the name of its source file " +
                         std::to_string(r.source_id) + ", \"" +
                         utils::strings::printable_image(text((*f)->file_name)) +
                         "\", is no source file name: " + fault);
}
static_assert(rf::source_file_attributes[0].name == "Name");

// The record that already has the id a record read gives, and what the
// id is called; by default a record kind has no id of its own.
struct id_holder {
    const void* record = nullptr;
    std::string_view what;
    std::int32_t id = no_id;
};
template <class Mappings>
id_holder holder(const typename Mappings::mapping& m, std::int32_t id, std::string_view what) {
    auto* const* r = Mappings::lookup_optional_cptr(m, id);
    return {r != nullptr ? *r : nullptr, what, id};
}
template <class Record>
id_holder holder_of_id(const Record&) {
    return {};
}
id_holder holder_of_id(const source_file_record& r) {
    return holder<id_to_source_file_mappings>(db().id_to_source_file_mapping, r.file_id,
                                              "source file id");
}
id_holder holder_of_id(const source_history_record& r) {
    return holder<id_to_source_history_mappings>(db().id_to_source_history_mapping, r.history_id,
                                                 "version id");
}
id_holder holder_of_id(const message_locator_record& r) {
    return holder<id_to_message_locator_mappings>(db().id_to_message_locator_mapping, r.locator_id,
                                                  "locator id");
}
id_holder holder_of_id(const message_record& r) {
    return holder<id_to_message_mappings>(db().id_to_message_mapping, r.message_id, "message id");
}
id_holder holder_of_id(const precondition_record& r) {
    return holder<id_to_precondition_mappings>(db().id_to_precondition_mapping, r.precondition_id,
                                               "precondition id");
}

// Takes the record's ids out of the id mappings.  By default a record kind
// has none.
template <class Record>
void unmap(const Record&) {}
void unmap(const source_file_record& r) {
    id_to_source_file_mappings::exclude(the_tables().id_to_source_file_mapping, r.file_id);
}
void unmap(const source_history_record& r) {
    id_to_source_history_mappings::exclude(the_tables().id_to_source_history_mapping, r.history_id);
}
void unmap(const message_locator_record& r) {
    id_to_message_locator_mappings::exclude(the_tables().id_to_message_locator_mapping,
                                            r.locator_id);
}
void unmap(const precondition_record& r) {
    id_to_precondition_mappings::exclude(the_tables().id_to_precondition_mapping,
                                         r.precondition_id);
}
void unmap(const message_record& r) {
    id_to_message_mappings::exclude(the_tables().id_to_message_mapping, r.message_id);
}
void unmap(const message_history_record& r) {
    tables& t = the_tables();
    id_to_message_history_mappings::exclude(t.id_to_message_history_mapping, r.message_history_id);
    if (auto* set = msg_id_to_msg_history_mappings::lookup_optional_ptr(
            t.msg_id_to_msg_history_mapping, r.message_id)) {
        message_history_sets::exclude(*set, r.message_history_id);
        if (message_history_sets::is_empty(*set))
            msg_id_to_msg_history_mappings::exclude(t.msg_id_to_msg_history_mapping, r.message_id);
    }
}

}  // namespace

// ------------------------------------------------------------ the record readers

template <const auto& Format, class Tables>
auto record_reader<Format, Tables>::include(const record& r) -> record* {
    return include_noted<Tables>(*table_, r, added_);
}

template <const auto& Format, class Tables>
template <class Table>
auto record_reader<Format, Tables>::include_checked(const record& r, given_set given,
                                                    const Table& table, std::string_view element)
    -> record* {
    if (!opening_stored_set()) return include(r);
    const id_holder id = holder_of_id(r);
    const std::size_t before = added_.size();
    record* stored = include(r);
    if (added_.size() == before)
        check_repeat(table, *stored, r, given, element);
    else if (id.record != nullptr && id.record != stored)
        fail(std::string(id.what) + " " + std::to_string(id.id) + " is given to two records");
    return stored;
}

template <const auto& Format, class Tables>
bool record_reader<Format, Tables>::range_element(std::string_view qname, const attributes& attrs) {
    if constexpr (!Format.ranged) {
        return false;
    } else {
        if (qname != "Ids" && qname != "Id_Range") return false;
        bounds b;
        for (int i = 0; i < attrs.get_length(); ++i) {
            const std::string_view name = attrs.get_qname(i);
            const int m = meaning(element_group::RANGE, i, name, bound_meaning);
            if (m < 0) unknown(name, "Ids");
            take_bound(m, attrs.get_value(i), b);
        }
        if (current_ != nullptr) {
            add_range(current_->inspection_range, b);
            check_in_inspection(*this, *current_);
        } else if (!seen_record_) {
            fail("range before any record");
        }
        // After a record that was passed over the range belongs to nothing.
        return true;
    }
}

template <const auto& Format, class Tables>
void record_reader<Format, Tables>::start_element(std::string_view qname, const attributes& attrs) {
    if constexpr (Format.ranged) {
        if (range_element(qname, attrs)) return;
    }
    if (qname != Format.element) return;
    record r;
    given_set given = 0;
    bounds b;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const std::string_view name = attrs.get_qname(i);
        const int m = meaning(element_group::RECORD, i, name, [](std::string_view n) {
            const int k = find(Format.attributes, n);
            return k >= 0 || !Format.ranged ? k : bound_meaning(n);
        });
        if (m < 0) unknown(name, qname);
        const std::string_view text = attrs.get_value(i);
        if (m < low_bound_base)
            take_at(Format.attributes, m, text, r, given);
        else
            take_bound(m, text, b);
    }
    // The records it names first, so that a reference left out is named
    // as the record it does not find.
    if (!admit(*this, r, given)) return;
    if (opening_stored_set()) check_required(Format.attributes, r, given, qname);
    record* stored = include_checked(r, given, Format.attributes, qname);
    set_stored(Format.attributes, *stored, r, given);
    if (opening_stored_set()) check_stored(*this, *stored);
    if constexpr (Format.ranged) {
        current_ = stored;
        seen_record_ = true;
        if (b.any()) {
            add_range(stored->inspection_range, b);
            check_in_inspection(*this, *stored);
        }
    }
}

template <const auto& Format, class Tables>
void record_reader<Format, Tables>::roll_back() {
    take_back<Tables>(*table_, added_, [](const record& r) { unmap(r); });
    current_ = nullptr;
}

// ------------------------------------------------------------ messages

void message_reader::start_element(std::string_view qname, const attributes& attrs) {
    if (range_element(qname, attrs)) return;
    if (qname != rf::message_format.element) return;
    // An element without attributes is passed over, and the ranges after it
    // with it; in a stored set that is opened it is a record that lacks
    // what every message holds.
    if (attrs.get_length() == 0 && !opening_stored_set()) {
        current_ = nullptr;
        return;
    }
    bounds b;
    message_record r;
    given_set given = 0;
    message_locator_record locator_key;
    given_set locator_given = 0;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const std::string_view name = attrs.get_qname(i);
        const int m = meaning(element_group::RECORD, i, name, [](std::string_view n) {
            if (n == "Procedure") return passed_over;
            int k = find(rf::message_format.attributes, n);
            if (k >= 0) return k;
            k = bound_meaning(n);
            if (k >= 0) return k;
            k = find(rf::locator_on_message, n);
            return k >= 0 ? second_table_base + k : -1;
        });
        if (m == passed_over) continue;
        if (m < 0) unknown(name, qname);
        const std::string_view v = attrs.get_value(i);
        if (m < low_bound_base)
            take_at(rf::message_format.attributes, m, v, r, given);
        else if (is_bound_meaning(m))
            take_bound(m, v, b);
        else
            take_at(rf::locator_on_message, m - second_table_base, v, locator_key, locator_given);
    }
    static_assert(rf::locator_on_message[1].name == "Module" &&
                  rf::message_attributes[2].name == "Loc_Id" &&
                  rf::message_attributes[6].name == "Key");
    const bool module_given = (locator_given & 0b10) != 0;
    const bool locator_given_on_message = (given & (1u << 2)) != 0;
    const bool key_given = (given & (1u << 6)) != 0;
    if (module_given || utils::spellings::is_proper_spelling(locator_key.proc)) {
        const message_locator_record* l = include_noted<message_locator_tables>(
            db().message_locators, locator_key, added_locators_);
        // The locator given on the message gives its id.
        if (module_given) {
            r.message_key.locator_id = l->locator_id;
            given |= given_set{1} << 2;
        }
    }
    // Input, output and new-object annotations are never written to the
    // message files; one in a set that is opened would vanish, with its
    // histories, at the next write.
    message_table_enum stored_in;
    if (opening_stored_set() && !table_of(r.message_key.message_kind, stored_in))
        fail("a message of the kind " +
             std::string(be::be_messages::image(r.message_key.message_kind)) +
             ", which is never stored (message " + std::to_string(r.message_id) + ")");
    // The writer always writes the locator's id: a message of an opened set
    // without one would be written with the no-id value, which the next
    // opening refuses.
    if (opening_stored_set() && !locator_given_on_message && !module_given)
        fail("message " + std::to_string(r.message_id) + " names no locator (no Loc_Id or Module)");
    // Nor can a message without its text be written back.
    if (opening_stored_set() && !utils::spellings::is_proper_spelling(r.message))
        fail("message " + std::to_string(r.message_id) + " has no Msg");
    if (opening_stored_set() && locator_given_on_message && !module_given &&
        id_to_message_locator_mappings::lookup_optional_cptr(db().id_to_message_locator_mapping,
                                                             r.message_key.locator_id) == nullptr)
        fail("locator " + std::to_string(r.message_key.locator_id) + " of message " +
             std::to_string(r.message_id) + " is not loaded");
    source_file_record* const* file = id_to_source_file_mappings::lookup_optional_cptr(
        db().id_to_source_file_mapping, r.source_id);
    if (file == nullptr)
        fail("source file " + std::to_string(r.source_id) + " of a message is not loaded");
    if (!key_given) r.message_key.key = r.message;
    if (!utils::spellings::is_proper_spelling(r.message_key.key))
        fail("Message without Key or Msg");
    if (opening_stored_set()) check_required(rf::message_format.attributes, r, given, qname);
    const std::string_view stored = utils::spellings::string_ref(r.message_key.key);
    if (may_be_legacy_key(stored)) {
        language_scope language;
        st::languages::set_current_language(
            utils::files::get_file_ext(utils::spellings::string_ref((*file)->file_name)));
        const std::string key = rewrite_legacy_key(stored, r.message_key.message_kind);
        if (key != stored) r.message_key.key = intern(key);
    }
    current_ = include_checked(r, given, rf::message_format.attributes, qname);
    seen_record_ = true;
    if (b.any()) add_range(current_->inspection_range, b);
}

void message_reader::roll_back() {
    record_reader::roll_back();
    take_back<message_locator_tables>(
        the_tables().message_locators, added_locators_, [](const message_locator_record& r) {
            id_to_message_locator_mappings::exclude(the_tables().id_to_message_locator_mapping,
                                                    r.locator_id);
        });
}

// ------------------------------------------------------------ message histories

void message_history_reader::start_element(std::string_view qname, const attributes& attrs) {
    if (range_element(qname, attrs)) return;
    if (qname == "Msg" || qname == "Msg_History") {
        seen_record_ = true;
        message_known_ = false;
        current_ = nullptr;
        // Passed over, with what follows it, unless a stored set is opened,
        // which holds no message without its id.
        if (attrs.get_length() == 0 && !opening_stored_set()) return;
        // The message's attributes; those of an occurrence on a short form
        // are read below.
        given_set given = 0;
        meanings_.clear();
        // What one "Msg" leaves out is not taken from the one before.
        message_ = message_history_record{};
        for (int i = 0; i < attrs.get_length(); ++i) {
            const std::string_view name = attrs.get_qname(i);
            const int m = history_meaning(element_group::RECORD, i, name);
            if (m < 0) unknown(name, qname);
            meanings_.push_back(m);
            if (m < low_bound_base)
                take_at(rf::history_message_attributes, m, attrs.get_value(i), message_, given);
        }
        message_known_ = id_to_message_mappings::lookup_optional_cptr(
                             db().id_to_message_mapping, message_.message_id) != nullptr;
        // Every history the program stores belongs to a stored message; in
        // a set that is opened, one whose message is missing would be lost
        // with the next write.
        if (!message_known_ && opening_stored_set())
            fail("message " + std::to_string(message_.message_id) +
                 " of a message history is not loaded");
        if (opening_stored_set())
            check_required(rf::history_message_attributes, message_, given, qname);
        if (attrs.get_length() != 2) history(qname, attrs, &meanings_);
        return;
    }
    if (qname == rf::history_format.element) {
        // Of a stored set that is opened every occurrence is read: one
        // before any "Msg" names no message.
        if (!message_known_ && opening_stored_set()) fail("Hist before any Msg");
        seen_record_ = true;
        current_ = nullptr;
        history(qname, attrs, nullptr);
    }
}

int message_history_reader::history_meaning(element_group group, int position,
                                            std::string_view name) {
    return meaning(group, position, name, [](std::string_view n) {
        int k = find(rf::history_message_attributes, n);
        if (k >= 0) return k;
        k = find(rf::occurrence_attributes, n);
        if (k >= 0) return second_table_base + k;
        return bound_meaning(n);
    });
}

void message_history_reader::history(std::string_view element, const attributes& attrs,
                                     const std::vector<int>* meanings) {
    bounds b;
    message_history_record r;
    r.message_id = message_.message_id;
    r.annotation_or_error = message_.annotation_or_error;
    given_set given = 0;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const std::string_view name = attrs.get_qname(i);
        const int m = meanings != nullptr ? (*meanings)[static_cast<std::size_t>(i)]
                                          : history_meaning(element_group::OCCURRENCE, i, name);
        if (m < 0) unknown(name, element);
        // An occurrence of a message that is not loaded is passed over
        // unread; the message's own attributes were taken by its "Msg".
        if (!message_known_ || m < low_bound_base) continue;
        const std::string_view v = attrs.get_value(i);
        if (is_bound_meaning(m))
            take_bound(m, v, b);
        else
            take_at(rf::occurrence_attributes, m - second_table_base, v, r, given);
    }
    if (!message_known_) return;
    if (id_to_source_history_mappings::lookup_optional_cptr(db().id_to_source_history_mapping,
                                                            r.history_id) == nullptr)
        fail("source version " + std::to_string(r.history_id) +
             " of a message history is not loaded");
    // Every history the program stores has an id of its own; in a set that
    // is opened, a second occurrence under an id already taken would share
    // the first one's record when the set is written.
    if (opening_stored_set()) {
        message_history_record* const* taken = id_to_message_history_mappings::lookup_optional_cptr(
            db().id_to_message_history_mapping, r.message_history_id);
        if (taken != nullptr &&
            ((*taken)->message_id != r.message_id || (*taken)->history_id != r.history_id ||
             (*taken)->annotation_or_error != r.annotation_or_error))
            fail("history id " + std::to_string(r.message_history_id) +
                 " is given to two different occurrences");
    }
    message_history_sets::set* occurrences = msg_id_to_msg_history_mappings::lookup_or_insert_ptr(
        db().msg_id_to_msg_history_mapping, r.message_id);
    // A message lies in one table, and its occurrences are written back
    // under one "Msg" with the table of one of them: in a set that is
    // opened, an occurrence under another table than the others (which all
    // share one) would change its table when the set is written.
    if (opening_stored_set() && !message_history_sets::is_empty(*occurrences)) {
        message_history_record* const* other = id_to_message_history_mappings::lookup_optional_cptr(
            db().id_to_message_history_mapping,
            message_history_sets::the_only_element(*occurrences));
        if (other != nullptr && (*other)->message_history_id != r.message_history_id &&
            (*other)->annotation_or_error != r.annotation_or_error)
            fail("message " + std::to_string(r.message_id) +
                 " of a message history is given under two tables");
    }
    // The occurrences of a message are looked for under the table that
    // holds it: one under another table would be counted nowhere.  Its
    // other occurrences share the first one's table.
    if (opening_stored_set() && message_history_sets::is_empty(*occurrences)) {
        const message_record* m =
            *id_to_message_mappings::lookup_optional_cptr(db().id_to_message_mapping, r.message_id);
        if (messages_tables::lookup(messages_table(r.annotation_or_error), *m) != m)
            fail("message " + std::to_string(r.message_id) +
                 " of a message history is not stored in the table of its Table " +
                 std::to_string(static_cast<int>(r.annotation_or_error)));
    }
    if (opening_stored_set()) check_required(rf::occurrence_attributes, r, given, element);
    current_ = include_checked(r, given, rf::occurrence_attributes, element);
    set_stored(rf::occurrence_attributes, *current_, r, given);
    message_history_sets::include(*occurrences, current_->message_history_id);
    if (b.any()) add_range(current_->inspection_range, b);
}

// ------------------------------------------------------------ reading a file

void parse(std::string_view file_name, table_reader& reader) {
    try {
        input_sources::streams::parse_file(std::string(file_name), reader,
                                           input_sources::streams::text_limits::LIFTED);
    } catch (...) {
        reader.roll_back();
        throw;
    }
}

id_record read_inspection_id(std::string_view file_name) {
    id_record result;
    inspection_id_reader reader(file_name);
    reader.set_inspection(&result);
    parse(file_name, reader);
    return result;
}

std::vector<inspection_id_type> read_inspection_ids(std::string_view file_name) {
    inspection_ids_reader reader(file_name);
    parse(file_name, reader);
    return reader.ids();
}

namespace {

using in_pool = utils::storage_management::varying_pools::within_pool;

// The reader of a format's files: the generic one, unless the format has
// a reader of its own shape.
template <const auto& Format, class Tables>
struct reader_of {
    using type = record_reader<Format, Tables>;
};
template <>
struct reader_of<rf::message_format, messages_tables> {
    using type = message_reader;
};
template <>
struct reader_of<rf::history_format, message_history_tables> {
    using type = message_history_reader;
};

void read_into(file_kinds::inspection_id, std::string_view file_name, inspection_id_type) {
    db().current_id_record = read_inspection_id(file_name);
}

void read_into(file_kinds::inspection_records, std::string_view file_name, inspection_id_type) {
    in_pool in_database(database_pool());
    inspections_reader reader(file_name, db().baseline_count);
    parse(file_name, reader);
}

template <const auto& Format, class Tables, auto Table>
void read_into(file_kinds::records<Format, Tables, Table> records, std::string_view file_name,
               inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    typename reader_of<Format, Tables>::type reader(file_name);
    reader.set_table(&records.table(), ignore_id);
    parse(file_name, reader);
}

}  // namespace

void read_file(const file_kinds::file_kind& kind, std::string_view file_name,
               inspection_id_type ignore_id) {
    file_kinds::with_kind(kind, [&]<class Kind>(const Kind&) {
        read_into(typename Kind::holds{}, file_name, ignore_id);
    });
}

}  // namespace db::xml::database::xml_readers
