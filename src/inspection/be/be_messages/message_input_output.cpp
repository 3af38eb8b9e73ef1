#include "be/be_messages/message_input_output.hpp"

#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "be/be_messages.hpp"
#include "be/be_messages/message_file_format.hpp"
#include "input_sources/streams.hpp"
#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "utils/files.hpp"
#include "utils/storage_management/gc_pools.hpp"
#include "utils/timing.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace be::be_messages::message_input_output {

namespace fmt = message_file_format;
namespace gc = utils::storage_management::gc_pools;
using st::languages::all_source_language;
using utils::spellings::intern;
using utils::spellings::no_spelling;

messages_per_file::messages_per_file(spelling name) : long_file_name(name), messages(name) {}

bool is_empty(const file_name_to_messages_mapping* mapping) {
    return mapping == nullptr || file_name_to_messages_mappings::is_empty(*mapping);
}

void free_all_messages(file_name_to_messages_mapping*& mapping) {
    if (mapping == nullptr) return;
    file_name_to_messages_mappings::iterate(
        *mapping, [](spelling, messages_per_file* entry) { delete entry; });
    file_name_to_messages_mappings::remove_all(*mapping);
    delete mapping;
    mapping = nullptr;
}

namespace {

using attribute_span = input_sources::streams::attributes;

// One attribute of an element as the parser hands it over.
struct attribute {
    std::string_view name;
    std::string_view value;
};

attribute attribute_at(const attribute_span& attributes, int i) {
    return {attributes.get_qname(i), attributes.get_value(i)};
}

// The table entry of each attribute name met, by the name's exact text:
// the same few names come back on every element, so most are found here
// without the case-folding search of the tables.  The search starts at a
// slot picked by where the name's text lies (the parser keeps one copy of
// each name) and goes on to the next slots until the text is equal or a
// slot is empty, so a name anywhere is found correctly.  Only the first
// names met are kept, which bounds the table for odd spellings.
template <class Entry>
class attribute_name_cache {
public:
    const Entry* find(std::string_view name, const Entry* (*search)(std::string_view)) {
        std::size_t i = first_slot(name);
        for (;;) {
            slot& s = slots_[i];
            if (s.entry == nullptr) break;
            if (s.name == name) return s.entry;
            i = (i + 1) % slot_count;
        }
        const Entry* entry = search(name);
        if (entry != nullptr && kept_ < slot_count / 2) {
            slots_[i].name.assign(name);
            slots_[i].entry = entry;
            ++kept_;
        }
        return entry;
    }

private:
    static constexpr std::size_t slot_count = 256;
    static std::size_t first_slot(std::string_view name) {
        auto at = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data()));
        return static_cast<std::size_t>((at * 0x9E3779B97F4A7C15ull) >> 56);
    }
    struct slot {
        std::string name;
        const Entry* entry = nullptr;
    };
    std::array<slot, slot_count> slots_;
    std::size_t kept_ = 0;
};

// The table entries an element's attributes have named so far.  Names are
// matched ignoring letter case, so two names that differ only in case are
// one attribute given twice.
template <class Entry>
class entries_named {
public:
    explicit entries_named(std::span<const Entry> table) : table_(table) {
        if (table.size() > 64)
            utils::exceptions::raise_exception<utils::program_error>("attribute table too large");
    }
    // False when `entry` was named before.
    bool add(const Entry* entry) {
        const std::uint64_t bit = std::uint64_t{1} << (entry - table_.data());
        const bool fresh = (named_ & bit) == 0;
        named_ |= bit;
        return fresh;
    }

private:
    std::span<const Entry> table_;
    std::uint64_t named_ = 0;
};

class message_reader final : public input_sources::streams::sax_reader {
public:
    message_reader(std::string_view file_name, bool inspection_info_only,
                   utils::messages::message_pool* pool)
        : file_name_(file_name),
          inspection_info_only_(inspection_info_only),
          current_message_pool_(pool) {}

    void set_table(all_source_language default_lang, file_name_to_messages_mapping* mapping) {
        partition_info_.default_lang = default_lang;
        partition_info_.all_messages = mapping;
    }
    inspection_info_record inspection_result() const { return partition_info_; }

    void parse();
    // Reads the inspection record as `parse` does, passing over the rest of
    // the file when it is certainly well-formed and has no other record;
    // false when the file must be read whole (by a fresh reader) to learn
    // what `parse` finds in it.
    bool parse_head();

    bool has_what_it_needs() const override { return inspection_info_only_ && record_read_; }
    void start_element(std::string_view name, const attribute_span& attributes) override;
    void end_element(std::string_view name) override;
    void ignorable_whitespace(std::string_view) override {}

private:
    void dispatch_start(std::string_view name, const attribute_span& attributes);
    void inspection_information(const attribute_span& attributes);
    void file_group(const attribute_span& attributes);
    void one_message(const attribute_span& attributes);
    void generated_file(const attribute_span& attributes);
    // Runs a check of the group's names; when it refuses them, keeps the
    // refusal (naming the file, group and value) and passes the group over.
    template <class Check>
    bool is_refused(Check check);

    // Raises CONSTRAINT_ERROR naming the file, group and message.
    [[noreturn]] void file_error(std::string_view what) const;
    // The failure for attribute `later`, whose name matches the same table
    // entry as an earlier attribute of the element.
    template <class Entry>
    [[noreturn]] void given_twice(std::string_view element, const attribute_span& attributes,
                                  int later, const Entry* (*search)(std::string_view)) const;
    std::string where() const;
    messages_per_file& entry_of(spelling name);

    std::string file_name_;
    bool inspection_info_only_;
    bool record_read_ = false;
    utils::messages::message_pool* current_message_pool_;
    inspection_info_record partition_info_;
    spelling current_file_name_ = no_spelling;
    bool inside_group_ = false;
    // Whether the current group is passed over: its names were refused.
    bool skipping_group_ = false;
    // The entry of the current group's file: its pool holds the kinds of
    // the group's messages from the start.
    messages_per_file* current_entry_ = nullptr;
    // Whether the group's duplicates are looked for in the file's own set:
    // so when the file's pool was empty at the group's start.
    bool seen_in_file_pool_ = false;
    std::vector<spelling> current_generated_files_;
    // Counts the messages of the current group, to say which one failed.
    std::int32_t message_number_ = 0;
    attribute_name_cache<fmt::message_attribute> message_names_;
};

std::string message_reader::where() const {
    std::string w = file_name_;
    if (inside_group_) {
        w += ": " + utils::spellings::to_string(current_file_name_);
        if (message_number_ > 0) w += ", message " + std::to_string(message_number_);
    }
    return w;
}

void message_reader::file_error(std::string_view what) const {
    utils::exceptions::raise_exception<utils::constraint_error>(where() + ": " + std::string(what));
}

template <class Entry>
void message_reader::given_twice(std::string_view element, const attribute_span& attributes,
                                 int later, const Entry* (*search)(std::string_view)) const {
    std::string_view name = attributes.get_qname(later);
    const Entry* entry = search(name);
    int first = 0;
    while (first < later && search(attributes.get_qname(first)) != entry) ++first;
    file_error(std::string(element) + ": attribute given twice: \"" +
               std::string(attributes.get_qname(first)) + "\" and \"" + std::string(name) + "\"");
}

messages_per_file& message_reader::entry_of(spelling name) {
    file_name_to_messages_mapping& mapping = *partition_info_.all_messages;
    if (messages_per_file** found =
            file_name_to_messages_mappings::lookup_optional_ptr(mapping, name))
        return **found;
    messages_per_file* entry = new messages_per_file(name);
    *file_name_to_messages_mappings::insert_ptr(mapping, name) = entry;
    return *entry;
}

void message_reader::inspection_information(const attribute_span& attributes) {
    st::inspection_configuration::config_record& c = st::inspection_configuration::inspection();
    st::inspection_configuration::reset_for_inspection_record();
    entries_named<fmt::inspection_attribute> named(fmt::inspection_record_attributes());
    for (int i = 0; i < attributes.get_length(); ++i) {
        attribute a = attribute_at(attributes, i);
        const fmt::inspection_attribute* entry = fmt::find_inspection_attribute(a.name);
        if (entry == nullptr)
            file_error("Inspection_Record: unknown attribute \"" + std::string(a.name) + "\"");
        if (!named.add(entry))
            given_twice("Inspection_Record", attributes, i, fmt::find_inspection_attribute);
        entry->store(*entry, c, a.value);
    }
    // No partition of an inspection lies beyond its count.
    if (c.partition_count > 0 && c.partition_number > c.partition_count)
        file_error("Inspection_Record: PARTITION_NUMBER=\"" + std::to_string(c.partition_number) +
                   "\" is greater than PARTITION_COUNT=\"" + std::to_string(c.partition_count) +
                   "\"");
    record_read_ = true;
}

void message_reader::file_group(const attribute_span& attributes) {
    if (inside_group_) file_error("BE_Messages inside another BE_Messages");
    fmt::file_group_fields fields;
    entries_named<fmt::file_group_attribute> named(fmt::be_messages_attributes());
    for (int i = 0; i < attributes.get_length(); ++i) {
        attribute a = attribute_at(attributes, i);
        const fmt::file_group_attribute* entry = fmt::find_be_messages_attribute(a.name);
        if (entry == nullptr)
            file_error("BE_Messages: unknown attribute \"" + std::string(a.name) + "\"");
        if (!named.add(entry))
            given_twice("BE_Messages", attributes, i, fmt::find_be_messages_attribute);
        if (entry->name == "FILE_NAME") entry->store(fields, a.value);
    }
    if (!utils::spellings::is_proper_spelling(fields.file_name))
        file_error("BE_Messages without File_Name");
    if (utils::spellings::string_ref(fields.file_name).empty())
        file_error("BE_Messages with an empty File_Name");
    // The file's pages are named after the last part of its name.
    const bool refused = is_refused(
        [&] { st::output_paths::check_file_name(utils::spellings::string_ref(fields.file_name)); });
    current_file_name_ = fields.file_name;
    inside_group_ = true;
    message_number_ = 0;
    if (refused) return;

    for (int i = 0; i < attributes.get_length(); ++i) {
        attribute a = attribute_at(attributes, i);
        const fmt::file_group_attribute* e = fmt::find_be_messages_attribute(a.name);
        if (e->name == "FILE_NAME") continue;
        e->store(fields, a.value);
        if (e->name == "LANGUAGE_NAME" &&
            partition_info_.default_lang == all_source_language::UNDEFINED_LANGUAGE) {
            all_source_language lang;
            if (!st::languages::value(a.value, lang))
                file_error("Language_Name=\"" + std::string(a.value) + "\": not a language");
            partition_info_.default_lang = lang;
        }
    }
    // The analyzer gives a file's nick name as the last part of its name and
    // may leave it out: the listing is then named after that part, which
    // the check of File_Name above has found to be a file name.
    if (!utils::spellings::is_proper_spelling(fields.nick_name))
        fields.nick_name =
            intern(utils::files::last_part(utils::spellings::string_ref(fields.file_name)));
    // The listing and the pages of the file are named after its nick name
    // and package: names that would lead out of their folders are refused.
    if (is_refused([&] {
            st::output_paths::check_nick_name(utils::spellings::string_ref(fields.nick_name));
            if (utils::spellings::is_proper_spelling(fields.package_name))
                st::output_paths::check_package_name(
                    utils::spellings::string_ref(fields.package_name));
        }))
        return;

    messages_per_file& entry = entry_of(current_file_name_);
    current_entry_ = &entry;
    // The file's pool takes the group's kinds and, while it is empty, the
    // group's duplicate search; it is never collected.
    gc::do_not_collect(entry.messages);
    seen_in_file_pool_ =
        utils::messages::message_seqs::length(entry.messages.messages) == 0 &&
        entry.messages.message_count == 0 &&
        utils::messages::message_seqs::length(current_message_pool_->messages) == 0;
    // A note the working pool writes when a cap is passed is about the
    // group's file, so it moves into the file's pool with the messages.
    current_message_pool_->file_name = current_file_name_;
    entry.nick_name = fields.nick_name;
    entry.other_nick_name = fields.other_nick_name;
    entry.language_name = fields.language_name;
    entry.package_name = fields.package_name;
}

template <class Check>
bool message_reader::is_refused(Check check) {
    try {
        check();
        return false;
    } catch (const utils::constraint_error& e) {
        std::string_view text = e.message();
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        try {
            file_error(text);
        } catch (const utils::constraint_error&) {
            partition_info_.refused_files.push_back(std::current_exception());
        }
        skipping_group_ = true;
        return true;
    }
}

void message_reader::one_message(const attribute_span& attributes) {
    if (!inside_group_) file_error("One_Message outside any BE_Messages");
    if (skipping_group_) return;
    ++message_number_;
    // The entries found in the first pass serve the second.
    constexpr int cached = 64;
    const fmt::message_attribute* entries[cached];
    fmt::message_fields fields;
    entries_named<fmt::message_attribute> named(fmt::one_message_attributes());
    for (int i = 0; i < attributes.get_length(); ++i) {
        attribute a = attribute_at(attributes, i);
        const fmt::message_attribute* entry =
            message_names_.find(a.name, fmt::find_one_message_attribute);
        if (entry == nullptr)
            file_error("One_Message: unknown attribute \"" + std::string(a.name) + "\"");
        if (!named.add(entry))
            given_twice("One_Message", attributes, i, fmt::find_one_message_attribute);
        if (i < cached) entries[i] = entry;
        if (entry->store_message != nullptr) entry->store_message(*entry, fields, a.value);
    }

    utils::messages::message m{};
    if (fields.has_subkind) {
        be_message_kind kind(fields.subkind);
        fmt::give_start_values(kind);
        for (int i = 0; i < attributes.get_length(); ++i) {
            attribute a = attribute_at(attributes, i);
            const fmt::message_attribute* entry =
                i < cached ? entries[i]
                           : message_names_.find(a.name, fmt::find_one_message_attribute);
            if (entry->store_kind == nullptr) continue;
            if (!fmt::allows(entry->allowed, fields.subkind))
                file_error("One_Message: " + std::string(a.name) + " is not an attribute of " +
                           std::string(image(fields.subkind)));
            entry->store_kind(*entry, kind, a.value);
        }
        // Made once, in the file's pool, where the message ends up.
        utils::storage_management::varying_pools::within_pool in_file_pool(
            current_entry_->messages);
        m.kind = kind.copy();
    } else if (fields.has_mkind) {
        if (fields.mkind == "INFO")
            m.kind = &utils::messages::info_kind();
        else if (fields.mkind == "WARN")
            m.kind = &utils::messages::warning_kind();
        else if (fields.mkind == "ERR")
            m.kind = &utils::messages::error_kind();
        else
            file_error("Mkind=\"" + std::string(fields.mkind) + "\": not INFO, WARN or ERR");
    } else {
        file_error("One_Message with neither Subkind nor Mkind");
    }
    m.file_name = current_file_name_;
    m.srcpos = utils::messages::source_position(fields.line, fields.column);
    m.message_key = fields.message_key;
    m.primary_key = fields.primary_key;
    m.secondary_key = fields.secondary_key;
    m.text = fields.text;
    if (seen_in_file_pool_)
        current_message_pool_->append_message_seen_by(m, current_entry_->messages);
    else
        current_message_pool_->append_message(m);
}

void message_reader::generated_file(const attribute_span& attributes) {
    if (!inside_group_) file_error("Generated_File outside any BE_Messages");
    if (skipping_group_) return;
    for (int i = 0; i < attributes.get_length(); ++i)
        current_generated_files_.push_back(intern(attributes.get_value(i)));
}

void message_reader::start_element(std::string_view name, const attribute_span& attributes) {
    try {
        dispatch_start(name, attributes);
    } catch (const utils::constraint_error& e) {
        // Value failures raised by the attribute tables get the file and line.
        std::string_view text = e.message();
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.starts_with(file_name_ + ":")) throw;
        file_error(text);
    }
}

void message_reader::dispatch_start(std::string_view name, const attribute_span& attributes) {
    if (name == fmt::inspection_record_element) {
        inspection_information(attributes);
    } else if (inspection_info_only_) {
        return;
    } else if (name == fmt::be_messages_element) {
        file_group(attributes);
    } else if (name == fmt::one_message_element) {
        one_message(attributes);
    } else if (name == fmt::generated_file_element) {
        generated_file(attributes);
    }
}

void message_reader::end_element(std::string_view name) {
    if (name != fmt::be_messages_element || inspection_info_only_) return;
    inside_group_ = false;
    if (skipping_group_) {
        skipping_group_ = false;
        current_file_name_ = no_spelling;
        return;
    }
    if (!utils::spellings::is_proper_spelling(current_file_name_)) return;
    messages_per_file& entry = *current_entry_;
    for (spelling g : current_generated_files_) entry.generated_files.push_back(g);
    utils::messages::message_pool& scratch = *current_message_pool_;
    // Every message of the group, notes included, carries the group's file
    // name already.
    scratch.freeze_messages();
    {
        gc::pinned pin(entry.messages);
        gc::resume_construction(entry.messages);
        gc::do_not_collect(entry.messages);
        // The kinds already live in the file's pool.
        entry.messages.take_file_messages(scratch, seen_in_file_pool_);
        gc::pause_construction(entry.messages);
    }
    scratch.clean_pool_method(utils::storage_management::subpools::clean_reason::OTHER_REASON);
    current_file_name_ = no_spelling;
    current_entry_ = nullptr;
    seen_in_file_pool_ = false;
    current_generated_files_.clear();
}

// Raises the failure being handled again, of the same kind, with the file
// name in front of its message unless the message already starts with it.
template <class E>
[[noreturn]] void raise_naming_file(const E& e, const std::string& file_name) {
    std::string_view text = e.message();
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.starts_with(file_name)) throw;
    if (text.empty()) utils::exceptions::raise_exception<E>(file_name);
    utils::exceptions::raise_exception<E>(file_name + ": " + std::string(text));
}

// Runs `parse`, giving the input source's failures for a byte order it does
// not read, which name no document, the file's name.
template <class F>
auto naming_file(const std::string& file_name, F parse) {
    try {
        return parse();
    } catch (const utils::program_error& e) {
        raise_naming_file(e, file_name);
    } catch (const input_sources::streams::invalid_encoding& e) {
        raise_naming_file(e, file_name);
    } catch (const utils::read_past_eof& e) {
        raise_naming_file(e, file_name);
    }
}

void message_reader::parse() {
    naming_file(file_name_, [&] { input_sources::streams::parse_file(file_name_, *this); });
}

bool message_reader::parse_head() {
    return naming_file(file_name_, [&] {
        return input_sources::streams::parse_file_head(file_name_, *this,
                                                       fmt::inspection_record_element);
    });
}

}  // namespace

void read_inspection_info(std::string_view file_name) {
    // The record comes first: most files need not be parsed further.  A
    // file whose rest the quick check cannot vouch for is read whole, as
    // ever, so its failures and a later record are found as before.
    if (message_reader(file_name, true, nullptr).parse_head()) return;
    message_reader reader(file_name, true, nullptr);
    reader.parse();
}

inspection_info_record read_all_messages(std::string_view file_name,
                                         utils::messages::message_pool* messages) {
    utils::timing::timer timer("Time to read xml msg file");
    if (messages == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("no working message pool");
    // Messages left in the working pool by a read that failed belong to
    // another file: they must not join a group of the same name here.
    if (utils::messages::message_seqs::length(messages->messages) > 0)
        messages->clean_pool_method(
            utils::storage_management::subpools::clean_reason::OTHER_REASON);
    message_reader reader(file_name, false, messages);
    auto* mapping = new file_name_to_messages_mapping();
    reader.set_table(all_source_language::UNDEFINED_LANGUAGE, mapping);
    gc::pinned pin(*messages);
    gc::start_construction(*messages);
    gc::do_not_collect(*messages);
    struct pause {
        utils::messages::message_pool* p;
        ~pause() { gc::pause_construction(*p); }
    } pause_at_end{messages};
    try {
        reader.parse();
    } catch (...) {
        // The caller never sees the mapping of a failed read.
        free_all_messages(mapping);
        throw;
    }
    return reader.inspection_result();
}

}  // namespace be::be_messages::message_input_output
