#include "db/xml/database/xml_readers.hpp"

#include <algorithm>

#include "be/be_messages.hpp"
#include "db/xml/database/xml_text.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/strings.hpp"
#include "st/languages.hpp"

namespace db::xml::database::xml_readers {

namespace {

using input_sources::streams::attributes;
using utils::spellings::intern;
using utils::spellings::no_spelling;
using A = attribute_enum;
using be::be_messages::be_message_subkind;

constexpr std::string_view attribute_names[] = {
    "INSP_ID_LOW", "INSP_ID_HIGH", "LOW", "HIGH",
    "NAME", "FILE_ID", "LANG", "ORIG_FILE",
    "SRC_ID", "ID", "TSTAMP", "PKG", "REV", "LINES", "CHECKS",
    "PROC", "MODULE",
    "KIND", "MESSAGE_LIKELIHOOD", "MESSAGE_ATTRIBUTES", "KEY", "KEY_SEQ", "MSG", "LOC_ID", "MSG_ID", "EXCEPTION_ID",
    "TABLE", "LINE", "COL", "IDX", "HIST_ID",
    "MSG_HIST_ID", "PRE_INDEX", "PRE_IDX", "CALLEE_SRC_ID", "CALLEE_LINE", "CALLEE_COLUMN", "CALLEE_MODULE",
    "STATUS",
    "FIRST_ID", "LAST_ID", "PARTIAL",
    "INSPECTION_ID", "START_TIME", "LIB", "ORIG_LIB_PATH", "COMMAND_LINE", "INSP_VERSION", "OUTPUT_DIR", "BASELINE",
    "ELAPSED", "MEMORY_USAGE", "NUM_CLASS", "NUM_SKIPS", "NUM_ERRORS", "FRAME_ID", "NUM_LINES",
};
static_assert(std::size(attribute_names) == static_cast<std::size_t>(A::NUM_LINES) + 1);

std::string_view image(A a) { return attribute_names[static_cast<std::size_t>(a)]; }

spelling text_spelling(std::string_view value) { return intern(value); }

tables& db() { return the_tables(); }

constexpr A range_attributes[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::LOW, A::HIGH};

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

void cut(std::string& s, std::size_t n) { s.resize(s.size() > n ? s.size() - n : 0); }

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
        if (a <= b) result = ns::set_union(result, ns::int_closed_range_set(id_to_big_int(a), id_to_big_int(b)));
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
    const std::string comment = "-- (" + be::be_messages::readable_subkind(kind);
    if (key.find(comment) != std::string::npos) {
        const std::size_t c = comment.size();
        if (kind == be_message_subkind::MODULE_ANNOTATION || kind == be_message_subkind::END_MODULE_ANNOTATION) {
            // The kind comment stays.
        } else if (in(kind, be_message_subkind::INVALID_CHECK, be_message_subkind::TAG_CHECK)) {
            cut(key, 1 + c + 1);
        } else if (in(kind, be_message_subkind::INPUT_ANNOTATION, be_message_subkind::POSTCONDITION_ANNOTATION)) {
            cut(key, c + 1);
            cut(key, key.size() >= 2 && key.compare(key.size() - 2, 2, " S") == 0 ? 2 : 1);
        } else if (kind == be_message_subkind::PRECONDITION_CHECK) {
            replace_all(key, " " + comment + ", ", "-");
            if (!stored.empty() && stored.back() == ')') cut(key, 1);
            else replace_all(key, ")S", "S");
        } else {
            // Procedure annotations, the two warnings before the checks and
            // every kind after them.
            cut(key, c + 1);
        }
    }
    if (key.find('@') != std::string::npos) key = be::be_messages::strip_line_number_from_key(key);
    return key;
}

// ------------------------------------------------------------ table_reader

attribute_enum table_reader::literal(std::string_view qname, const attribute_enum* allowed, std::size_t count,
                                     std::string_view element) const {
    for (std::size_t i = 0; i < count; ++i)
        if (utils::strings::equal_ignoring_case(qname, image(allowed[i]))) return allowed[i];
    fail("unknown attribute \"" + utils::strings::printable_image(qname) + "\" on \"" + std::string(element) + "\"");
}

std::int32_t table_reader::integer(attribute_enum a, std::string_view text) const {
    return xml_text::to_integer(text, {file_name_, image(a)});
}
std::int32_t table_reader::natural(attribute_enum a, std::string_view text) const {
    return xml_text::to_integer(text, 0, utils::natural_last, {file_name_, image(a)});
}
inspection_id_type table_reader::inspection_id(attribute_enum a, std::string_view text) const {
    return xml_text::to_integer(text, 1, no_inspection_id, {file_name_, image(a)});
}
bool table_reader::boolean(attribute_enum a, std::string_view text) const {
    return xml_text::to_boolean(text, {file_name_, image(a)});
}

bool table_reader::bound(attribute_enum a, std::string_view text, bounds& b) const {
    switch (a) {
        case A::INSP_ID_LOW:
        case A::LOW: b.low = inspection_id(a, text); return true;
        case A::INSP_ID_HIGH:
        case A::HIGH: b.high = inspection_id(a, text); return true;
        default: return false;
    }
}

void table_reader::add_range(int_set& range, const bounds& b) const {
    const tables& t = db();
    // Ids beyond the stored window would be taken for the current run's or
    // dropped: the files and the id file do not belong together.
    if (t.stored_last_id != no_inspection_id) {
        const inspection_id_type first = t.current_id_record.first_id;
        const inspection_id_type high = b.high == no_inspection_id ? b.low : b.high;
        if (b.low < first || b.low > t.stored_last_id || high > t.stored_last_id)
            fail("inspection ids " + std::to_string(b.low) + " .. " + std::to_string(high) +
                 " are outside the stored inspections " + std::to_string(first) + " .. " +
                 std::to_string(t.stored_last_id));
    }
    const int_set kept = kept_ids(b.low, b.high, t.current_id_record.first_id, current_id(), ignore_id_);
    range = utils::arithmetic::number_sets::set_union(range, kept);
}

void table_reader::fail(std::string_view what) const { xml_text::fail(file_name_, what); }

void ranged_reader::range_element(const attributes& attrs, int_set* current) {
    bounds b;
    for (int i = 0; i < attrs.get_length(); ++i)
        (void)bound(literal(attrs.get_qname(i), range_attributes, "Ids"), attrs.get_value(i), b);
    if (current != nullptr) {
        if (b.given()) add_range(*current, b);
    } else if (!seen_record_) {
        fail("range before any record");
    }
    // After a record that was skipped the range belongs to nothing.
}

// ------------------------------------------------------------ inspection files

void inspection_id_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::FIRST_ID, A::LAST_ID, A::PARTIAL};
    if (qname != "Last_Inspection" || target_ == nullptr) return;
    target_->partial_inspection = false;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (a == A::FIRST_ID) target_->first_id = inspection_id(a, v);
        else if (a == A::LAST_ID) target_->last_id = inspection_id(a, v);
        else target_->partial_inspection = boolean(a, v);
    }
}

void inspection_ids_reader::start_element(std::string_view qname, const attributes& attrs) {
    if (qname != "Inspection_Record") return;
    for (int i = 0; i < attrs.get_length(); ++i)
        if (utils::strings::equal_ignoring_case(attrs.get_qname(i), image(A::INSPECTION_ID))) {
            ids_.push_back(inspection_id(A::INSPECTION_ID, attrs.get_value(i)));
            return;
        }
    fail("Inspection_Record without Inspection_Id");
}

void inspections_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSPECTION_ID, A::START_TIME, A::LIB,          A::ORIG_LIB_PATH,
                                    A::COMMAND_LINE,  A::INSP_VERSION, A::OUTPUT_DIR, A::BASELINE,
                                    A::ELAPSED,       A::MEMORY_USAGE, A::NUM_CLASS,  A::NUM_SKIPS,
                                    A::NUM_ERRORS,    A::FRAME_ID,     A::NUM_LINES};
    if (qname != "Inspection_Record") return;
    inspection_id_type id = no_inspection_id;
    for (int i = 0; i < attrs.get_length(); ++i)
        if (literal(attrs.get_qname(i), allowed, qname) == A::INSPECTION_ID)
            id = inspection_id(A::INSPECTION_ID, attrs.get_value(i));
    if (id == no_inspection_id) fail("Inspection_Record without Inspection_Id");
    tables& t = db();
    if (id < t.first_inspection || static_cast<std::size_t>(id - t.first_inspection) >= t.inspections.size())
        fail("inspection " + std::to_string(id) + " is outside the stored inspections");
    inspection_record& slot = inspection(id);
    inspection_record r = slot;
    r.inspection_id = id;
    r.start_time = no_spelling;
    r.library_file = no_spelling;
    r.original_library_path = no_spelling;
    r.is_baseline = false;
    r.elapsed_time = r.memory_usage = r.num_class_included = r.num_class_skipped = 0;
    r.num_errors = r.estimated_number_of_lines = r.frame_identifier = 0;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        switch (a) {
            case A::START_TIME: r.start_time = text_spelling(v); break;
            case A::LIB: r.library_file = text_spelling(v); break;
            case A::ORIG_LIB_PATH: r.original_library_path = text_spelling(v); break;
            case A::COMMAND_LINE: r.command_line = text_spelling(v); break;
            case A::INSP_VERSION: r.auditra_version = text_spelling(v); break;
            case A::OUTPUT_DIR: r.output_directory = text_spelling(v); break;
            case A::BASELINE:
                r.is_baseline = boolean(a, v);
                if (r.is_baseline) ++baseline_count_;
                break;
            case A::ELAPSED: r.elapsed_time = natural(a, v); break;
            case A::MEMORY_USAGE: r.memory_usage = natural(a, v); break;
            case A::NUM_CLASS: r.num_class_included = natural(a, v); break;
            case A::NUM_SKIPS: r.num_class_skipped = natural(a, v); break;
            case A::NUM_ERRORS: r.num_errors = natural(a, v); break;
            case A::FRAME_ID: r.frame_identifier = natural(a, v); break;
            case A::NUM_LINES: r.estimated_number_of_lines = natural(a, v); break;
            default: break;
        }
    }
    replaced_.push_back({id, slot});
    slot = r;
}

void inspections_reader::roll_back() {
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) inspection(it->first) = it->second;
    replaced_.clear();
    baseline_count_ = baseline_count_before_;
}

// ------------------------------------------------------------ file tables

void source_files_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::NAME, A::FILE_ID,
                                    A::LANG,        A::ORIG_FILE,    A::LOW,  A::HIGH};
    if (is_range_element(qname)) return range_element(attrs, current_ ? &current_->inspection_range : nullptr);
    if (qname != "Source") return;
    bounds b;
    source_file_record key;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (bound(a, v, b)) continue;
        if (a == A::NAME) key.file_name = text_spelling(v);
        else if (a == A::FILE_ID) key.file_id = natural(a, v);
    }
    if (!utils::spellings::is_proper_spelling(key.file_name)) fail("Source without Name");
    current_ = include_noted<source_files_tables>(*table_, key, added_);
    seen_record_ = true;
    if (!b.given()) current_->inspection_range = utils::arithmetic::int_sets::empty_set;
    else add_range(current_->inspection_range, b);
    current_->language = no_spelling;
    current_->original_source_name = no_spelling;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        if (a == A::LANG) current_->language = text_spelling(attrs.get_value(i));
        else if (a == A::ORIG_FILE) current_->original_source_name = text_spelling(attrs.get_value(i));
    }
}

void source_history_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::SRC_ID, A::ID,    A::TSTAMP, A::PKG,
                                    A::REV,         A::LINES,        A::CHECKS, A::HIGH, A::LOW};
    if (is_range_element(qname)) return range_element(attrs, current_ ? &current_->inspection_range : nullptr);
    if (qname != "Hist") return;
    bounds b;
    source_history_record key;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (bound(a, v, b)) continue;
        if (a == A::SRC_ID) key.source_id = natural(a, v);
        else if (a == A::ID) key.history_id = natural(a, v);
        else if (a == A::TSTAMP) key.file_timestamp = text_spelling(v);
    }
    // The table hashes a version by its source file's name.
    if (id_to_source_file_mappings::lookup_optional_cptr(db().id_to_source_file_mapping, key.source_id) == nullptr)
        fail("source file " + std::to_string(key.source_id) + " of version " + std::to_string(key.history_id) +
             " is not loaded");
    current_ = include_noted<source_history_tables>(*table_, key, added_);
    seen_record_ = true;
    if (!b.given()) current_->inspection_range = utils::arithmetic::int_sets::empty_set;
    else add_range(current_->inspection_range, b);
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        switch (a) {
            // A version whose revision is not known yet is written with an
            // empty "Rev" and reads back without one.
            case A::REV: current_->revision_number = v.empty() ? no_spelling : text_spelling(v); break;
            case A::PKG: current_->package_name = text_spelling(v); break;
            case A::LINES: current_->number_of_lines = natural(a, v); break;
            case A::CHECKS: current_->number_of_checks = natural(a, v); break;
            default: break;
        }
    }
}

void gen_file_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::SRC_ID, A::NAME, A::TSTAMP, A::HIGH, A::LOW};
    if (is_range_element(qname)) return range_element(attrs, current_ ? &current_->inspection_range : nullptr);
    if (qname != "Gen_File") return;
    bounds b;
    gen_file_record key;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (bound(a, v, b)) continue;
        if (a == A::NAME) key.file_name = text_spelling(v);
        else if (a == A::TSTAMP) key.file_timestamp = text_spelling(v);
    }
    if (!utils::spellings::is_proper_spelling(key.file_name)) fail("Gen_File without Name");
    current_ = include_noted<gen_file_tables>(*table_, key, added_);
    seen_record_ = true;
    if (!b.given()) current_->inspection_range = utils::arithmetic::int_sets::empty_set;
    else add_range(current_->inspection_range, b);
    for (int i = 0; i < attrs.get_length(); ++i)
        if (literal(attrs.get_qname(i), allowed, qname) == A::SRC_ID)
            current_->source_id = natural(A::SRC_ID, attrs.get_value(i));
}

void message_locator_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::ID, A::PROC, A::MODULE};
    if (qname != "Locator") return;
    message_locator_record r;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (a == A::ID) r.locator_id = natural(a, v);
        else if (a == A::PROC) r.proc = text_spelling(v);
        else r.module = text_spelling(v);
    }
    (void)include_noted<message_locator_tables>(*table_, r, added_);
}

// ------------------------------------------------------------ messages

void message_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::KIND,   A::MESSAGE_LIKELIHOOD,
                                    A::MESSAGE_ATTRIBUTES, A::KEY,   A::KEY_SEQ, A::MSG,
                                    A::LOC_ID,      A::MSG_ID,       A::SRC_ID, A::PROC,
                                    A::MODULE,      A::EXCEPTION_ID, A::HIGH,   A::LOW};
    if (is_range_element(qname)) return range_element(attrs, current_ ? &current_->inspection_range : nullptr);
    if (qname != "Message" || attrs.get_length() == 0) return;
    bounds b;
    message_record r;
    bool key_given = false;
    bool module_given = false;
    bool locator_given = false;
    message_locator_record locator_key;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const std::string_view name = attrs.get_qname(i);
        if (name == "Procedure") continue;
        const A a = literal(name, allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (bound(a, v, b)) continue;
        switch (a) {
            case A::KIND:
                if (starts_with_digit(v)) {
                    r.message_key.message_kind =
                        static_cast<be_message_subkind>(xml_text::to_integer(v, 0, be::be_messages::subkind_count - 1,
                                                                             {file_name(), image(a)}));
                } else if (!be::be_messages::value(v, r.message_key.message_kind)) {
                    fail("Kind \"" + utils::strings::printable_image(v) + "\" is not a message kind");
                }
                break;
            case A::MESSAGE_LIKELIHOOD: r.message_likelihood = text_spelling(v); break;
            case A::MESSAGE_ATTRIBUTES: r.message_attributes = text_spelling(v); break;
            case A::KEY:
                r.message_key.key = text_spelling(v);
                key_given = true;
                break;
            case A::MSG: r.message = text_spelling(v); break;
            case A::EXCEPTION_ID: r.message_exception_id = text_spelling(v); break;
            case A::KEY_SEQ: r.message_key_seq = natural(a, v); break;
            case A::LOC_ID:
                r.message_key.locator_id = natural(a, v);
                locator_given = true;
                break;
            case A::MSG_ID: r.message_id = natural(a, v); break;
            case A::SRC_ID: r.source_id = natural(a, v); break;
            case A::PROC: locator_key.proc = text_spelling(v); break;
            case A::MODULE:
                locator_key.module = text_spelling(v);
                module_given = true;
                break;
            default: break;
        }
    }
    if (module_given || utils::spellings::is_proper_spelling(locator_key.proc)) {
        const message_locator_record* l =
            include_noted<message_locator_tables>(db().message_locators, locator_key, added_locators_);
        if (module_given) r.message_key.locator_id = l->locator_id;
    }
    if (db().stored_last_id != no_inspection_id && locator_given && !module_given &&
        id_to_message_locator_mappings::lookup_optional_cptr(db().id_to_message_locator_mapping,
                                                             r.message_key.locator_id) == nullptr)
        fail("locator " + std::to_string(r.message_key.locator_id) + " of message " + std::to_string(r.message_id) +
             " is not loaded");
    source_file_record* const* file =
        id_to_source_file_mappings::lookup_optional_cptr(db().id_to_source_file_mapping, r.source_id);
    if (file == nullptr) fail("source file " + std::to_string(r.source_id) + " of a message is not loaded");
    {
        language_scope language;
        st::languages::set_current_language(utils::files::get_file_ext(utils::spellings::string_ref((*file)->file_name)));
        if (!key_given) r.message_key.key = r.message;
        if (!utils::spellings::is_proper_spelling(r.message_key.key)) fail("Message without Key or Msg");
        const std::string_view stored = utils::spellings::string_ref(r.message_key.key);
        const std::string key = rewrite_legacy_key(stored, r.message_key.message_kind);
        if (key != stored) r.message_key.key = intern(key);
    }
    current_ = include_noted<messages_tables>(*table_, r, added_);
    seen_record_ = true;
    if (b.given()) add_range(current_->inspection_range, b);
}

void message_history_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A message_allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::TABLE,  A::LINE,
                                            A::COL,         A::IDX,          A::HIST_ID, A::MSG_ID,
                                            A::SRC_ID,      A::HIGH,         A::LOW};
    if (is_range_element(qname)) return range_element(attrs, current_ ? &current_->inspection_range : nullptr);
    if (qname == "Msg" || qname == "Msg_History") {
        if (attrs.get_length() == 0) return;
        seen_record_ = true;
        message_known_ = false;
        current_ = nullptr;
        for (int i = 0; i < attrs.get_length(); ++i) {
            const A a = literal(attrs.get_qname(i), message_allowed, qname);
            const std::string_view v = attrs.get_value(i);
            if (a == A::MSG_ID) {
                message_id_ = natural(a, v);
            } else if (a == A::TABLE) {
                if (starts_with_digit(v))
                    table_kind_ = static_cast<message_table_enum>(xml_text::to_integer(v, 0, 2, {file_name(), image(a)}));
                else if (!table_literal(v, table_kind_))
                    fail("Table \"" + utils::strings::printable_image(v) + "\" is not a message table");
            }
        }
        message_known_ =
            id_to_message_mappings::lookup_optional_cptr(db().id_to_message_mapping, message_id_) != nullptr;
        // Every history the program stores belongs to a stored message; in
        // a set that is opened, one whose message is missing would be lost
        // with the next write.
        if (!message_known_ && db().stored_last_id != no_inspection_id)
            fail("message " + std::to_string(message_id_) + " of a message history is not loaded");
        if (attrs.get_length() != 2) history(qname, attrs);
        return;
    }
    if (qname == "Hist") {
        seen_record_ = true;
        current_ = nullptr;
        history(qname, attrs);
    }
}

void message_history_reader::history(std::string_view element, const attributes& attrs) {
    static constexpr A allowed[] = {A::INSP_ID_LOW, A::INSP_ID_HIGH, A::TABLE,  A::LINE, A::COL, A::IDX,
                                    A::HIST_ID,     A::MSG_ID,       A::SRC_ID, A::HIGH, A::LOW};
    bounds b;
    message_history_record r;
    r.message_id = message_id_;
    r.annotation_or_error = table_kind_;
    std::int32_t line = utils::messages::unknown_line_number;
    std::int32_t column = utils::messages::unknown_column_number;
    utils::natural index = 0;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, element);
        if (!message_known_) continue;
        const std::string_view v = attrs.get_value(i);
        if (bound(a, v, b)) continue;
        switch (a) {
            case A::HIST_ID: r.message_history_id = natural(a, v); break;
            case A::SRC_ID: r.history_id = natural(a, v); break;
            // Line 0 is stored by the writers for positions before the
            // first line, so it reads back unchanged.
            case A::LINE:
                line = xml_text::to_integer(v, 0, utils::messages::unknown_line_number, {file_name(), image(a)});
                break;
            case A::COL:
                column = xml_text::to_integer(v, 1, utils::messages::unknown_column_number, {file_name(), image(a)});
                break;
            case A::IDX: index = natural(a, v); break;
            default: break;
        }
    }
    if (!message_known_) return;
    if (id_to_source_history_mappings::lookup_optional_cptr(db().id_to_source_history_mapping, r.history_id) ==
        nullptr)
        fail("source version " + std::to_string(r.history_id) + " of a message history is not loaded");
    tables& t = db();
    current_ = include_noted<message_history_tables>(*table_, r, added_);
    current_->srcpos = utils::messages::source_position::from_word(
        (static_cast<std::uint32_t>(column) << 21) | static_cast<std::uint32_t>(line));
    current_->index = index;
    message_history_sets::set* occurrences =
        msg_id_to_msg_history_mappings::lookup_or_insert_ptr(t.msg_id_to_msg_history_mapping, message_id_);
    message_history_sets::include(*occurrences, current_->message_history_id);
    if (b.given()) add_range(current_->inspection_range, b);
}

// ------------------------------------------------------------ preconditions and status

namespace {

// Whether the history is loaded; a loaded history whose message is not
// loaded fails the read.
bool history_loaded(const table_reader& reader, message_history_id_type id, void (*failure)(const table_reader&, std::string_view)) {
    message_history_record* const* h =
        id_to_message_history_mappings::lookup_optional_cptr(the_tables().id_to_message_history_mapping, id);
    if (h == nullptr) return false;
    if (id_to_message_mappings::lookup_optional_cptr(the_tables().id_to_message_mapping, (*h)->message_id) == nullptr)
        failure(reader, "message " + std::to_string((*h)->message_id) + " of history " + std::to_string(id) +
                            " is not loaded");
    return true;
}

void fail_of(const table_reader& reader, std::string_view what) { xml_text::fail(reader.file_name(), what); }

}  // namespace

void precondition_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::ID, A::MSG_HIST_ID, A::PRE_INDEX};
    if (qname != "Precond") return;
    precondition_record r;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::int32_t n = natural(a, attrs.get_value(i));
        if (a == A::ID) r.precondition_id = n;
        else if (a == A::MSG_HIST_ID) r.message_history_id = n;
        else r.precondition_index = n;
    }
    if (!history_loaded(*this, r.message_history_id, fail_of)) return;
    (void)include_noted<precondition_tables>(*table_, r, added_);
}

void precondition_check_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::PRE_IDX,     A::MSG_HIST_ID,   A::CALLEE_SRC_ID,
                                    A::CALLEE_LINE, A::CALLEE_COLUMN, A::CALLEE_MODULE};
    if (qname != "Check") return;
    precondition_check_record r;
    std::int32_t line = utils::messages::unknown_line_number;
    std::int32_t column = utils::messages::unknown_column_number;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        switch (a) {
            case A::PRE_IDX: r.callee_precondition_index = natural(a, v); break;
            case A::MSG_HIST_ID: r.message_history_id = natural(a, v); break;
            case A::CALLEE_SRC_ID: r.callee_precondition_history_id = natural(a, v); break;
            // A callee line 0 is written as it is stored and reads back so.
            case A::CALLEE_LINE:
                line = xml_text::to_integer(v, 0, utils::messages::unknown_line_number, {file_name(), image(a)});
                break;
            case A::CALLEE_COLUMN:
                column = xml_text::to_integer(v, 1, utils::messages::unknown_column_number, {file_name(), image(a)});
                break;
            default: r.callee_module = text_spelling(v); break;
        }
    }
    r.callee_precondition_srcpos = utils::messages::source_position::from_word(
        (static_cast<std::uint32_t>(column) << 21) | static_cast<std::uint32_t>(line));
    if (!history_loaded(*this, r.message_history_id, fail_of)) return;
    (void)include_noted<precondition_check_tables>(*table_, r, added_);
}

void message_status_reader::start_element(std::string_view qname, const attributes& attrs) {
    static constexpr A allowed[] = {A::MSG_ID, A::STATUS};
    static constexpr std::string_view status_names[] = {"UNKNOWN", "CHECKED", "SUPPRESSED"};
    if (qname != "Msg_Status") return;
    message_status_record r;
    bool id_given = false;
    bool status_given = false;
    for (int i = 0; i < attrs.get_length(); ++i) {
        const A a = literal(attrs.get_qname(i), allowed, qname);
        const std::string_view v = attrs.get_value(i);
        if (a == A::MSG_ID) {
            r.message_id = natural(a, v);
            id_given = true;
            continue;
        }
        std::size_t k = 0;
        while (k < std::size(status_names) && !utils::strings::equal_ignoring_case(v, status_names[k])) ++k;
        if (k == std::size(status_names)) fail("Status \"" + utils::strings::printable_image(v) + "\" is not a message status");
        r.status = static_cast<message_status_enum>(k);
        status_given = true;
    }
    if (id_given && status_given) (void)include_noted<message_status_tables>(*table_, r, added_);
}

}  // namespace db::xml::database::xml_readers

namespace db::xml::database::xml_readers {

// ------------------------------------------------------------ rolling back

void source_files_reader::roll_back() {
    take_back<source_files_tables>(*table_, added_, [](const source_file_record& r) {
        id_to_source_file_mappings::exclude(the_tables().id_to_source_file_mapping, r.file_id);
    });
    current_ = nullptr;
}

void source_history_reader::roll_back() {
    take_back<source_history_tables>(*table_, added_, [](const source_history_record& r) {
        id_to_source_history_mappings::exclude(the_tables().id_to_source_history_mapping, r.history_id);
    });
    current_ = nullptr;
}

void gen_file_reader::roll_back() {
    take_back<gen_file_tables>(*table_, added_, [](const gen_file_record&) {});
    current_ = nullptr;
}

void message_locator_reader::roll_back() {
    take_back<message_locator_tables>(*table_, added_, [](const message_locator_record& r) {
        id_to_message_locator_mappings::exclude(the_tables().id_to_message_locator_mapping, r.locator_id);
    });
}

void message_reader::roll_back() {
    take_back<messages_tables>(*table_, added_, [](const message_record& r) {
        id_to_message_mappings::exclude(the_tables().id_to_message_mapping, r.message_id);
    });
    take_back<message_locator_tables>(the_tables().message_locators, added_locators_,
                                      [](const message_locator_record& r) {
                                          id_to_message_locator_mappings::exclude(
                                              the_tables().id_to_message_locator_mapping, r.locator_id);
                                      });
    current_ = nullptr;
}

void message_history_reader::roll_back() {
    take_back<message_history_tables>(*table_, added_, [](const message_history_record& r) {
        tables& t = the_tables();
        id_to_message_history_mappings::exclude(t.id_to_message_history_mapping, r.message_history_id);
        if (auto* set = msg_id_to_msg_history_mappings::lookup_optional_ptr(t.msg_id_to_msg_history_mapping,
                                                                            r.message_id)) {
            message_history_sets::exclude(*set, r.message_history_id);
            if (message_history_sets::is_empty(*set))
                msg_id_to_msg_history_mappings::exclude(t.msg_id_to_msg_history_mapping, r.message_id);
        }
    });
    current_ = nullptr;
}

void precondition_reader::roll_back() {
    take_back<precondition_tables>(*table_, added_, [](const precondition_record& r) {
        id_to_precondition_mappings::exclude(the_tables().id_to_precondition_mapping, r.precondition_id);
    });
}

void precondition_check_reader::roll_back() {
    take_back<precondition_check_tables>(*table_, added_, [](const precondition_check_record&) {});
}

void message_status_reader::roll_back() {
    take_back<message_status_tables>(*table_, added_, [](const message_status_record&) {});
}

}  // namespace db::xml::database::xml_readers
