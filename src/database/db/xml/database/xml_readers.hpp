// The event readers of the database files, one class per file kind.  Each
// acts on the start of the elements it knows (element names compared
// exactly, every other element ignored) and converts the attribute names of
// those elements to its own attribute enumeration with letter case ignored;
// a name outside that enumeration fails the read, naming the file, the line
// and the attribute.
//
// Inspection ranges are taken from "Ids" or "Id_Range" children or from
// the record element itself, bounds spelled "Low"/"Insp_Id_Low" and
// "High"/"Insp_Id_High"; only the ids of the kept window are added (see
// kept_ids).  While the life cycle opens a stored set (stored_last_id of
// the tables set), the readers also check it: a range outside the stored
// inspections, a message naming a locator that is not loaded and a history
// naming a message that is not loaded fail the read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/xml/database.hpp"
#include "input_sources/streams.hpp"

namespace db::xml::database::xml_readers {

// Every attribute name the readers know; each reader accepts its own part.
enum class attribute_enum : std::uint8_t {
    INSP_ID_LOW, INSP_ID_HIGH, LOW, HIGH,
    NAME, FILE_ID, LANG, ORIG_FILE,
    SRC_ID, ID, TSTAMP, PKG, REV, LINES, CHECKS,
    PROC, MODULE,
    KIND, MESSAGE_LIKELIHOOD, MESSAGE_ATTRIBUTES, KEY, KEY_SEQ, MSG, LOC_ID, MSG_ID, EXCEPTION_ID,
    TABLE, LINE, COL, IDX, HIST_ID,
    MSG_HIST_ID, PRE_INDEX, PRE_IDX, CALLEE_SRC_ID, CALLEE_LINE, CALLEE_COLUMN, CALLEE_MODULE,
    STATUS,
    FIRST_ID, LAST_ID, PARTIAL,
    INSPECTION_ID, START_TIME, LIB, ORIG_LIB_PATH, COMMAND_LINE, INSP_VERSION, OUTPUT_DIR, BASELINE,
    ELAPSED, MEMORY_USAGE, NUM_CLASS, NUM_SKIPS, NUM_ERRORS, FRAME_ID, NUM_LINES,
};

// The ids low .. high that a reader keeps: those of the window
// first_stored .. current, without `ignore_id` and the no-id value.  The
// bounds are clamped to the window first, so a corrupt bound costs nothing.
int_set kept_ids(inspection_id_type low, inspection_id_type high, inspection_id_type first_stored,
                 inspection_id_type current, inspection_id_type ignore_id);

// A stored key as older writers spelled it: the kind carried as a comment
// ("-- (" and the kind's readable text) is cut off by the rule of the kind's
// group, then line numbers are stripped.  Uses the current language.
std::string rewrite_legacy_key(std::string_view key, be::be_messages::be_message_subkind kind);

// What every reader shares: the file's name for failures, the attribute
// conversion and the ranges.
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

protected:
    struct bounds {
        inspection_id_type low = no_inspection_id;
        inspection_id_type high = no_inspection_id;
        bool given() const { return low != no_inspection_id; }
    };
    // The attribute's literal among `allowed`; fails for any other name.
    template <std::size_t N>
    attribute_enum literal(std::string_view qname, const attribute_enum (&allowed)[N],
                           std::string_view element) const {
        return literal(qname, allowed, N, element);
    }
    attribute_enum literal(std::string_view qname, const attribute_enum* allowed, std::size_t count,
                           std::string_view element) const;
    // Conversions of one attribute's text.
    std::int32_t integer(attribute_enum a, std::string_view text) const;
    std::int32_t natural(attribute_enum a, std::string_view text) const;
    inspection_id_type inspection_id(attribute_enum a, std::string_view text) const;
    bool boolean(attribute_enum a, std::string_view text) const;
    // Takes a range bound when `a` is one; true when it was.
    bool bound(attribute_enum a, std::string_view text, bounds& b) const;
    // Adds the kept ids of the bounds to `range`.
    void add_range(int_set& range, const bounds& b) const;
    [[noreturn]] void fail(std::string_view what) const;

    inspection_id_type ignore_id_ = no_inspection_id;

private:
    std::string file_name_;
};

class inspection_id_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_inspection(id_record* id_rec) { target_ = id_rec; }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;

private:
    id_record* target_ = nullptr;
};

// Collects the Inspection_Id of every record of Inspections.xml, so that
// the ids can be checked before anything is sized by them.
class inspection_ids_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    const std::vector<inspection_id_type>& ids() const { return ids_; }

private:
    std::vector<inspection_id_type> ids_;
};

class inspections_reader final : public table_reader {
public:
    // `baseline_count` goes up by one per baseline read.
    inspections_reader(std::string_view file_name, utils::natural& baseline_count)
        : table_reader(file_name), baseline_count_(baseline_count) {}
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    utils::natural& baseline_count_;
    utils::natural baseline_count_before_ = baseline_count_;
    std::vector<std::pair<inspection_id_type, inspection_record>> replaced_;  // the slots as they were
};

// The readers of the files whose records carry a range and so take the
// "Ids" children that follow a record.
class ranged_reader : public table_reader {
public:
    using table_reader::table_reader;

protected:
    // An "Ids" or "Id_Range" element: its range goes to `current`; before
    // any record element the read fails.
    bool is_range_element(std::string_view qname) const { return qname == "Ids" || qname == "Id_Range"; }
    void range_element(const input_sources::streams::attributes& attrs, int_set* current);
    bool seen_record_ = false;
};

class source_files_reader final : public ranged_reader {
public:
    using ranged_reader::ranged_reader;
    void set_table(source_files_tables::table* table, inspection_id_type ignore_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    source_files_tables::table* table_ = nullptr;
    source_file_record* current_ = nullptr;
    std::vector<source_file_record*> added_;
};

class source_history_reader final : public ranged_reader {
public:
    using ranged_reader::ranged_reader;
    void set_table(source_history_tables::table* table, inspection_id_type ignore_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    source_history_tables::table* table_ = nullptr;
    source_history_record* current_ = nullptr;
    std::vector<source_history_record*> added_;
};

class gen_file_reader final : public ranged_reader {
public:
    using ranged_reader::ranged_reader;
    void set_table(gen_file_tables::table* table, inspection_id_type ignore_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    gen_file_tables::table* table_ = nullptr;
    gen_file_record* current_ = nullptr;
    std::vector<gen_file_record*> added_;
};

class message_locator_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_table(message_locator_tables::table* table) { table_ = table; }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    message_locator_tables::table* table_ = nullptr;
    std::vector<message_locator_record*> added_;
};

class message_reader final : public ranged_reader {
public:
    using ranged_reader::ranged_reader;
    void set_table(messages_tables::table* table, inspection_id_type ignore_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    messages_tables::table* table_ = nullptr;
    message_record* current_ = nullptr;
    std::vector<message_record*> added_;
    std::vector<message_locator_record*> added_locators_;
};

class message_history_reader final : public ranged_reader {
public:
    using ranged_reader::ranged_reader;
    void set_table(message_history_tables::table* table, inspection_id_type ignore_id) {
        table_ = table;
        ignore_id_ = ignore_id;
    }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;
    void end_element(std::string_view) override {}

private:
    // Reads the history attributes of a "Hist" (or a short-form "Msg") and
    // stores the history when the current message is known.
    void history(std::string_view element, const input_sources::streams::attributes& attrs);

    message_history_tables::table* table_ = nullptr;
    message_id_type message_id_ = no_message_id;
    message_table_enum table_kind_ = message_table_enum::ERROR;
    bool message_known_ = false;
    // Null after a skipped record, so that its ranges go nowhere.
    message_history_record* current_ = nullptr;
    std::vector<message_history_record*> added_;
};

class precondition_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_table(precondition_tables::table* table) { table_ = table; }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    precondition_tables::table* table_ = nullptr;
    std::vector<precondition_record*> added_;
};

class precondition_check_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_table(precondition_check_tables::table* table) { table_ = table; }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    precondition_check_tables::table* table_ = nullptr;
    std::vector<precondition_check_record*> added_;
};

class message_status_reader final : public table_reader {
public:
    using table_reader::table_reader;
    void set_table(message_status_tables::table* table) { table_ = table; }
    void start_element(std::string_view qname, const input_sources::streams::attributes& attrs) override;
    void roll_back() override;

private:
    message_status_tables::table* table_ = nullptr;
    std::vector<message_status_record*> added_;
};

}  // namespace db::xml::database::xml_readers
