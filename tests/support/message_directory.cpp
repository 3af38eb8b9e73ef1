/*
 * Generates the message files of an inspection, and on request the source files they speak of,
 * from a short description. write_message_directory shares the files out over the partitions,
 * makes a message_spec for each message, has message_attributes turn it into attributes and
 * collects them in a message_file_text, which it writes once per partition. The values come from
 * the message's number and a seeded generator, so the same description gives the same output. The
 * calls on a message_file_text must follow the nesting of the elements, as it does not check them.
 */
#include "support/message_directory.hpp"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "be/be_messages/message_file_format.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"

namespace test_support {

namespace fmt = be::be_messages::message_file_format;
using be::be_messages::be_message_subkind;
using st::languages::all_source_language;

// Makes text fit for an attribute value in double quotes, which is why an apostrophe stays as it
// is. Tabs and line ends become character references because an XML parser turns the bare
// characters in an attribute into blanks. The single pass never meets its own output, so the "&"
// of "&lt;" is not escaped again.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Writes a whole element when `empty`; otherwise only the start tag, and the caller has to add the
// end tag. Values are escaped here, so callers pass them plain, while names go out as given.
void put_element(std::string& out, std::string_view indent, std::string_view name,
                 const attribute_list& attributes, bool empty) {
    out += indent;
    out += '<';
    out += name;
    for (const auto& [key, value] : attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        out += xml_escape(value);
        out += '"';
    }
    out += empty ? "/>\n" : ">\n";
}

// Mixed-case attribute name as the analyzer writes it: "OBJ_IN_TROUBLE_NAME"
// becomes "Obj_In_Trouble_Name".
std::string mixed_case(std::string_view upper_name) {
    // Letters are only ever lowered, so the name must come in upper case: "CC3" becomes "Cc3".
    std::string out(upper_name);
    bool start = true;
    for (char& c : out) {
        if (c == '_') {
            start = true;
        } else if (start) {
            start = false;
        } else {
            c = utils::strings::to_lower(c);
        }
    }
    return out;
}

// A small deterministic generator, the same on every platform.
struct generator {
    std::uint64_t state;
    // Takes one step from the seed at once, so that even a seed of 0 does not start from a state
    // of 0.
    explicit generator(std::uint64_t seed)
        : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Gives the upper 31 bits of the state, since the low bits of such a generator repeat
        // after short periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // A number from 0 to n - 1. For n of 0 or less it gives 0 without taking a step, so the
    // numbers that follow are not moved on.
    std::int32_t below(std::int32_t n) {
        return n <= 0 ? 0 : static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(n));
    }
};

// Bit k decides the letter at position k, counted from the left: 5 gives "TFT" and then fifteen
// times "F". Bits from 18 up are ignored.
std::string flags_text(std::uint32_t bits) {
    std::string s(18, 'F');
    for (int k = 0; k < 18; ++k)
        if ((bits >> k) & 1u) s[static_cast<std::size_t>(k)] = 'T';
    return s;
}

// A value for one kind attribute of a message.
std::string kind_value(const fmt::message_attribute& a, const message_spec& spec) {
    // The first test that fits decides, so the order matters: names with a value of their own must
    // stand before the general rule for their form, and a name that fits nothing ends as the name
    // and the variant.
    const std::string v = std::to_string(spec.variant);
    const std::string n(a.name);
    const std::string at = "@" + std::to_string(spec.line);
    if (n == "MODULE_NAME") return spec.module;
    if (n == "PROCEDURE_NAME") return spec.procedure;
    // The rest of the name must be a number. CC3 with variant 4 gives (3 * 7 + 4) % 5 = 0, a count
    // that message_attributes then leaves out.
    if (n.starts_with("CC")) return std::to_string((std::stoi(n.substr(2)) * 7 + spec.variant) % 5);
    if (n == "LIKELIHOOD") {
        static const char* names[] = {"CHECK_WILL_FAIL", "CHECK_MIGHT_FAIL", "CHECK_CANNOT_FAIL"};
        return names[spec.variant % 3];
    }
    if (n == "SOFT" || n == "CALLEE_SOFT") return spec.variant % 2 ? "T" : "F";
    // The product wraps at 32 bits and the shift leaves 18 of them, one for each flag.
    if (n == "PRECOMPUTED_ATTRIBUTES" || n == "PRECOND_PRECOMPUTED_ATTRIBUTES")
        return flags_text(static_cast<std::uint32_t>(spec.variant) * 2654435761u >> 14);
    if (n == "ASSERTION_IMAGE") return "count" + at + " <= limit_" + v;
    if (n == "VN_IMAGE") return "vn" + v + at + " - 1";
    if (n == "BASIC_BLOCK_ID") return "bb" + v;
    // Three variants in four give an empty name, and message_attributes writes no attribute for
    // those.
    if (n == "EXCEPTION_ID") {
        // Raise and array checks never show theirs; others sometimes have one.
        return spec.variant % 4 == 0 ? "Constraint_Error" : "";
    }
    if (n == "EXPECTED") return "{0.." + std::to_string(100 + spec.variant) + "}";
    if (n == "BAD") return "{-" + std::to_string(1 + spec.variant % 9) + "..-1}";
    if (n == "CALLEE_MODULE") return "lib/Helper";
    if (n == "CALLEE") return "check_" + v + "(I)V";
    if (n == "CALLEE_ASSERTION") return "arg" + v + " >= 0";
    if (n == "CALLEE_FILE_NAME") return "lib/Helper.java";
    if (n == "CALLEE_LINE") return std::to_string(10 + spec.variant % 50);
    // Stands after CALLEE_LINE, which would otherwise get 1 to 3 here instead of its 10 to 59 if
    // its form is an integer.
    if (a.form == fmt::value_form::INTEGER) return std::to_string(1 + spec.variant % 3);
    if (n == "UNKNOWN_CALLEE_MODULE") return "ext/Service";
    if (n == "UNKNOWN_CALLEE") return "call_" + v + "(Ljava/lang/String;)I";
    if (n == "SUSPICIOUS_VN_IMAGE") return "size" + v;
    if (n == "OBJ_IN_TROUBLE_NAME") return "shared_counter_" + v;
    if (n == "UPDATER_NAME") return "worker_" + v;
    if (n == "DEAD_BB") return "bb" + v;
    if (n == "FROM_BB") return "bb" + v;
    if (n == "ONLY_LIVE_EDGE") return "bb" + std::to_string(spec.variant + 1);
    if (n == "TESTED_VN") return "flag" + v;
    if (n == "TESTED_VN_VALUES") return "{1}";
    if (n == "UPDATED_OBJ") return "registry_" + v;
    return n + "_" + v;
}

// The text by subkind, told apart by the variant where the subkind has more than a fixed phrase.
// Subkinds not listed have an empty text, and so have the dead block warnings of odd variants.
std::string message_text(const message_spec& spec) {
    const std::string v = std::to_string(spec.variant);
    using enum be_message_subkind;
    switch (spec.subkind) {
        case INPUT_ANNOTATION:
            return "input_" + v;
        case OUTPUT_ANNOTATION:
            return "output_" + v;
        case NEW_OBJ_ANNOTATION:
            return "new Node";
        case PRECONDITION_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
            return "index_" + v + " in 0..99";
        case POSTCONDITION_ANNOTATION:
            return "result_" + v + " >= 0";
        case LOCALLY_UNUSED_STORE_ANNOTATION:
            return "tmp_" + v;
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
            return "loops forever";
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
            return "division by zero on every call";
        case UNLOCKED_REENTRANT_UPDATE_ERROR:
        case UNLOCKED_SHARED_DAEMON_UPDATE_ERROR:
        case MISMATCHED_LOCKED_UPDATE_ERROR:
            return "object " + v;
        case DEAD_STORE_WARNING:
        case DEAD_OUTPARAM_STORE_WARNING:
        case POTENTIALLY_DEAD_STORE_WARNING:
            return "local_" + v + "@" + std::to_string(spec.line);
        case DEAD_BLOCK_WARNING:
        case DEAD_BLOCK_CONTINUATION_WARNING:
            return spec.variant % 2 ? "" : "cond_" + v + " is always false";
        case DEAD_EDGE_WARNING:
            return "flag_" + v + " is always true";
        default:
            return "";
    }
}

}  // namespace

// Opens the root element, which stays open until finish; what the other methods add in between
// becomes its content.
message_file_text::message_file_text() { text_ = "<?xml version=\"1.0\"?>\n<All_Messages>\n"; }

message_file_text& message_file_text::inspection_record(const attribute_list& attributes) {
    put_element(text_, "  ", fmt::inspection_record_element, attributes, true);
    return *this;
}
// Leaves the group open: its generated files and messages come next, then end_group, before
// another group or finish.
message_file_text& message_file_text::begin_group(const attribute_list& attributes) {
    put_element(text_, "  ", fmt::be_messages_element, attributes, false);
    return *this;
}
message_file_text& message_file_text::generated_file(std::string_view name) {
    put_element(text_, "    ", fmt::generated_file_element, {{"Gen_File_Name", std::string(name)}},
                true);
    return *this;
}
// With il_lines of 0 the message is a single closed tag. A positive number opens it, adds that
// many lines ("t0 := x + 1", "t1 := x + 1") and closes it again; the number must not be negative.
message_file_text& message_file_text::message(const attribute_list& attributes, int il_lines) {
    put_element(text_, "    ", fmt::one_message_element, attributes, il_lines == 0);
    if (il_lines > 0) {
        for (int i = 0; i < il_lines; ++i)
            put_element(text_, "      ", fmt::il_line_element,
                        {{"Contents", "t" + std::to_string(i) + " := x + 1"}}, true);
        // The end tag is spelled out here, so it has to agree with fmt::one_message_element, which
        // gave the start tag.
        text_ += "    </One_Message>\n";
    }
    return *this;
}
message_file_text& message_file_text::end_group() {
    text_ += "  </BE_Messages>\n";
    return *this;
}
// Adds the text unescaped and without a line end, so the caller answers for its form and its
// place.
message_file_text& message_file_text::raw(std::string_view text) {
    text_ += text;
    return *this;
}
std::string message_file_text::finish() {
    // The flag keeps a second call, such as write after finish, from closing the root twice.
    // Anything added after the first call lands behind the root's end tag.
    if (!finished_) {
        text_ += "</All_Messages>\n";
        finished_ = true;
    }
    return text_;
}
// Finishes the text first, so the caller need not. Binary mode keeps line ends as they are, which
// makes the returned size that of the file as well.
std::uint64_t message_file_text::write(const std::filesystem::path& path) {
    finish();
    std::ofstream out(path, std::ios::binary);
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return text_.size();
}

// Fixed values but for the partition number and count. Callers replace single attributes by name
// afterwards, so each name stands here once.
attribute_list inspection_record_attributes(std::int32_t number, std::int32_t count) {
    return {
        {"Output_Directory", "/work/inspection/out"},
        {"Database_Path", "/work/inspection/db"},
        {"Library_File_Name", "/work/inspection/project.lib"},
        {"Original_Library_File", "/work/inspection/project.lib"},
        {"Baseline", "FALSE"},
        {"Annotations", "TRUE"},
        {"Minimize_Screen_Output", "FALSE"},
        {"Logging_Output", "TRUE"},
        {"Class_List", "TRUE"},
        {"Message_Status", "TRUE"},
        {"Race_Conditions", "TRUE"},
        {"Partial", "FALSE"},
        {"Degraded", "FALSE"},
        {"Diffable", "FALSE"},
        {"Auditra_Env_Var_Spelling", "/opt/analyzer"},
        {"Partition_Number", std::to_string(number)},
        {"Partition_Count", std::to_string(count)},
        {"Cutoff_Id", "0"},
        {"Messages", "NORMAL"},
        {"Unique_Window_Id", "w7q"},
        {"Check_Count", "1234"},
        {"Num_Source_Files", "4"},
        {"Num_Missing_Source_Files", "0"},
        {"Num_Source_Lines_Total", "240"},
        {"Approx_Num_Source_Lines_Total", "240"},
        {"Mem_Use", "52428800"},
        {"Num_Class_Files_Skipped", "0"},
        {"Num_Proc_Skipped", "1"},
        {"Num_Class_Files_Included", "12"},
        {"Start_Time", "2026-12-12 07:00:00"},
        {"Elapsed_Time", "93"},
        {"Version", "4.2.1"},
        {"Command_Line", "analyze -project project.lib"},
        {"Num_Unlocked_Reentrant_Update_Error", "1"},
        {"Num_Unlocked_Shared_Daemon_Update_Error", "1"},
        {"Num_Mismatched_Locked_Update_Error", "1"},
        {"Num_Reentrant_Entry_Points", "3"},
        {"Num_Daemon_Entry_Points", "2"},
    };
}

attribute_list scratch_run_record(std::int32_t number, std::int32_t count,
                                  const std::filesystem::path& root,
                                  const std::string& installation, const attribute_list& more) {
    attribute_list record = inspection_record_attributes(number, count);
    // An empty value stands for "without this attribute": the output directory and the cutoff are
    // taken out of the record, not written empty.
    attribute_list overrides = {
        {"Output_Directory", ""},
        {"Database_Path", (root / "db").string()},
        {"Library_File_Name", (root / "project.lib").string()},
        {"Original_Library_File", (root / "project.lib").string()},
        {"Auditra_Env_Var_Spelling", installation},
        {"Logging_Output", "FALSE"},
        {"Minimize_Screen_Output", "TRUE"},
        {"Annotations", "TRUE"},
        {"Race_Conditions", "FALSE"},
        {"Class_List", "FALSE"},
        {"Cutoff_Id", ""},
    };
    // Put last so that the caller wins: {"Annotations", "FALSE"} in `more` removes the "TRUE" that
    // the list above has just added.
    overrides.insert(overrides.end(), more.begin(), more.end());
    for (const auto& attribute : overrides) {
        // Names are compared exactly here, so an entry of `more` in another case is added beside
        // the old one. A replaced attribute moves to the end of the record.
        std::erase_if(record, [&](const auto& a) { return a.first == attribute.first; });
        if (!attribute.second.empty()) record.push_back(attribute);
    }
    return record;
}

// Works out the key in two passes over the attributes, because the kind can be built only once the
// subkind is known, and the subkind may stand anywhere in the list. Names that the format does not
// know are skipped, and a list without a subkind gives an empty key.
std::string message_key_of(const attribute_list& attributes) {
    fmt::message_fields fields;
    for (const auto& [name, value] : attributes) {
        const fmt::message_attribute* a = fmt::find_one_message_attribute(name);
        if (a != nullptr && a->store_message != nullptr) a->store_message(*a, fields, value);
    }
    if (!fields.has_subkind) return {};
    be::be_messages::be_message_kind kind(fields.subkind);
    // Comes before the second pass, which overwrites these values; attributes missing from the
    // list, such as counts of zero, keep them.
    fmt::give_start_values(kind);
    for (const auto& [name, value] : attributes) {
        const fmt::message_attribute* a = fmt::find_one_message_attribute(name);
        if (a != nullptr && a->store_kind != nullptr) a->store_kind(*a, kind, value);
    }
    utils::messages::message m{};
    // The message points at the local kind, so the key has to be made before this function
    // returns. Of the message's own fields only the text is handed over, not the line or the
    // column.
    m.kind = &kind;
    m.text = fields.text;
    return utils::spellings::to_string(kind.create_message_key(m));
}

// The list starts with the attributes common to all messages, goes on with those that the format
// allows for the subkind, and ends with the key, which is made from everything before it.
attribute_list message_attributes(const message_spec& spec) {
    attribute_list list;
    list.emplace_back("Subkind", std::string(be::be_messages::image(spec.subkind)));
    list.emplace_back("Line", std::to_string(spec.line));
    list.emplace_back("Column", std::to_string(spec.column));
    list.emplace_back("Primary_Key", std::to_string(spec.primary_key));
    list.emplace_back("Secondary_Key", "1");
    std::string text = message_text(spec);
    list.emplace_back("Text", text);
    for (const fmt::message_attribute& a : fmt::one_message_attributes()) {
        // Attributes without store_kind belong to the message itself and were added above where
        // needed.
        if (a.store_kind == nullptr || !fmt::allows(a.allowed, spec.subkind)) continue;
        // Counts of zero are not written, as the analyzer does.
        std::string value = kind_value(a, spec);
        if (std::string_view(a.name).starts_with("CC") && value == "0") continue;
        if (a.name == "EXCEPTION_ID" && value.empty()) continue;
        list.emplace_back(mixed_case(a.name), value);
    }
    // Must stay last: an attribute added after it would not be counted in the key.
    list.emplace_back("Message_Key", message_key_of(list));
    return list;
}

namespace {

// The number makes the name unique although the stems repeat after eight: 1 gives "Parser1" and 9
// gives "Parser9". It must not be negative, as it picks the stem.
std::string class_name(std::int32_t i) {
    static const char* stems[] = {"Widget", "Parser", "Buffer", "Router",
                                  "Ledger", "Sensor", "Queue",  "Codec"};
    return std::string(stems[i % 8]) + std::to_string(i);
}

std::string source_text(all_source_language lang, const std::string& unit, std::int32_t lines) {
    std::string out;
    for (std::int32_t l = 1; l <= lines; ++l) {
        if (lang == all_source_language::JAVA_LANGUAGE) {
            if (l == 1)
                out += "package com.acme;";
            else if (l == 3)
                out += "public class " + unit + " {";
            else if (l == lines)
                out += "}";
            else
                out += "    int f" + std::to_string(l) + "(int x) { return x + " +
                       std::to_string(l) + "; }";
        } else {
            if (l == 1)
                out += "package body " + unit + " is";
            else if (l == lines)
                out += "end " + unit + ";";
            else
                out += "   X" + std::to_string(l) + " : Integer := " + std::to_string(l) + ";";
        }
        out += '\n';
    }
    return out;
}

}  // namespace

void add_to_jar(const std::filesystem::path& jar, const std::string& member,
                const std::string& contents) {
    int error = 0;
    // Opens the archive if it is there and creates it if not, so repeated calls gather their
    // members in one jar.
    zip_t* z = zip_open(jar.c_str(), ZIP_CREATE, &error);
    if (z == nullptr) throw std::runtime_error("cannot open " + jar.string());
    // libzip reads the buffer only when the archive is closed and then frees it, as the last
    // argument of zip_source_buffer asks; hence a copy from malloc and not the caller's string.
    // One byte is asked for when the contents are empty, since malloc(0) may give null.
    void* copy = std::malloc(contents.size() == 0 ? 1 : contents.size());
    std::memcpy(copy, contents.data(), contents.size());
    zip_source_t* src = zip_source_buffer(z, copy, contents.size(), 1);
    if (src == nullptr ||
        zip_file_add(z, member.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // The archive takes over the source only when the member is added, so after a failure it
        // is freed here, and the archive is dropped unchanged.
        zip_source_free(src);
        zip_discard(z);
        throw std::runtime_error("cannot add " + member + " to " + jar.string());
    }
    // The archive is written at this point; until then the new member is only noted.
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + jar.string());
}

written_inspection write_message_directory(const inspection_description& d) {
    namespace fs = std::filesystem;
    written_inspection result;
    fs::create_directories(d.directory);
    if (d.write_sources) fs::create_directories(d.source_root);
    // The prefix changes only the names put into the messages; the sources themselves are written
    // under source_root in either case.
    const std::string prefix = d.source_prefix.empty() ? d.source_root.string() : d.source_prefix;
    // Without partitions the loop still runs once, but the record then gets the number 0 and the
    // file its unpartitioned name.
    const std::int32_t partitions = d.partitions > 0 ? d.partitions : 1;
    std::int32_t java_files = 0;

    for (std::int32_t part = 1; part <= partitions; ++part) {
        message_file_text file;
        attribute_list record =
            inspection_record_attributes(d.partitions > 0 ? part : 0, d.partitions);
        for (const auto& override_ : d.record_overrides) {
            const std::string& name = override_.first;
            const std::string& value = override_.second;
            auto same = [&name](const auto& a) {
                return utils::strings::equal_ignoring_case(a.first, name);
            };
            // Removes the attribute whatever its case, then adds the new value at the end; an
            // empty value leaves the attribute out.
            std::erase_if(record, same);
            if (!value.empty()) record.emplace_back(name, value);
        }
        file.inspection_record(record);
        // A copy repeats the file whose number is k - files, so there can be no more copies than
        // files.
        const std::int32_t copies = std::clamp(d.copies, 0, d.files);
        // Deals the files out in turn. With 5 files, 1 copy and 2 partitions the first gets 0, 2
        // and 4, the second 1, 3 and 5, where 5 is the copy of file 0.
        for (std::int32_t k = part - 1; k < d.files + copies; k += partitions) {
            // The files, then the copies of the first ones in their root.
            const bool copy = k >= d.files;
            const std::int32_t f = copy ? k - d.files : k;
            const std::string root = copy ? prefix + "/copy" : prefix;
            const std::filesystem::path source_root = copy ? d.source_root / "copy" : d.source_root;
            // The languages take turns by file number, so a copy has the language of its original.
            // The list must not be empty.
            const all_source_language lang =
                d.languages[static_cast<std::size_t>(f) % d.languages.size()];
            const bool java = lang == all_source_language::JAVA_LANGUAGE;
            const std::string unit = class_name(f);
            std::string file_name;
            std::string package_name;
            if (java) {
                // Counts in the order of writing, over all partitions, so the partitioning affects
                // which files go into the jar. With four Java files and jar_every 2 these are
                // files 1 and 3 in one partition, but 2 and 3 in two, where the order is 0, 2, 1,
                // 3.
                if (!copy) ++java_files;
                std::string member = "com/acme/" + unit + ".java";
                package_name = "com.acme";
                if (!copy && d.jar_every > 0 && java_files % d.jar_every == 0) {
                    // The name runs through the archive as if it were a folder; on disk the member
                    // is stored inside classes.jar.
                    file_name = prefix + "/lib/classes.jar/" + member;
                    if (d.write_sources) {
                        fs::create_directories(d.source_root / "lib");
                        add_to_jar(d.source_root / "lib" / "classes.jar", member,
                                   source_text(lang, unit, d.lines_per_file));
                    }
                } else {
                    file_name = root + "/" + member;
                    if (d.write_sources) {
                        fs::create_directories(source_root / "com" / "acme");
                        std::ofstream(source_root / member)
                            << source_text(lang, unit, d.lines_per_file);
                    }
                }
            } else {
                std::string lower = unit;
                // Only the file name is lowered: unit "Queue6" lives in ada/queue6.adb.
                for (char& c : lower) c = utils::strings::to_lower(c);
                file_name = root + "/ada/" + lower + ".adb";
                package_name = unit;
                if (d.write_sources) {
                    fs::create_directories(source_root / "ada");
                    std::ofstream(source_root / "ada" / (lower + ".adb"))
                        << source_text(lang, unit, d.lines_per_file);
                }
            }
            result.source_file_names.push_back(file_name);
            std::string nick = file_name.substr(file_name.find_last_of('/') + 1);
            file.begin_group({{"File_Name", file_name},
                              {"Nick_Name", nick},
                              {"Other_Nick_Name", unit},
                              {"Package_Name", package_name},
                              {"Language_Name", java ? "JAVA_LANGUAGE" : "ADA_LANGUAGE"}});
            if (!java) file.generated_file(prefix + "/obj/" + nick + ".il");

            // Seeded with f and not k, so a copy gets the same messages as its original, and a
            // file's messages do not depend on the partition it falls into.
            generator rng(d.seed * 7919u + static_cast<std::uint32_t>(f));
            const std::string module = java ? "com/acme/" + unit : unit;
            for (std::int32_t i = 0; i < d.messages_per_file; ++i) {
                message_spec spec;
                // Goes through the subkinds in turn, starting one further for each file, so that
                // even files with few messages differ in theirs.
                spec.subkind =
                    be::be_messages::subkind_from_pos((i + f) % be::be_messages::subkind_count);
                // At least 1, because the next line divides by it.
                std::int32_t lines = d.lines_per_file > 0 ? d.lines_per_file : 1;
                // Before the shift the line lies within 1 .. lines: for message 10 of a 60-line
                // file and a draw of 2 it is 1 + 72 % 60 = 13. The column is drawn after it;
                // swapping the two draws would change all the generated positions.
                spec.line = 1 + (i * 7 + rng.below(3)) % lines + d.line_shift;
                if (spec.line > 2097150) spec.line = 2097150;
                spec.column = 1 + rng.below(60);
                // A module starts on the first line and ends on the last.
                if (spec.subkind == be_message_subkind::MODULE_ANNOTATION)
                    spec.line = 1 + d.line_shift;
                if (spec.subkind == be_message_subkind::END_MODULE_ANNOTATION)
                    spec.line = lines + d.line_shift;
                spec.module = module;
                // Eight messages in a row share a procedure: 0 to 7 are in number 0, 8 to 15 in
                // number 1.
                std::int32_t proc = i / 8;
                spec.procedure = java ? "method" + std::to_string(proc) + "(ILjava/lang/String;)V"
                                      : unit + "__Proc_" + std::to_string(proc);
                spec.variant = i;
                // Keys start again from 1 in each source file, so they tell messages apart only
                // within their group.
                spec.primary_key = i + 1;
                file.message(message_attributes(spec),
                             be::be_messages::is_check_kind(spec.subkind) ? d.il_lines : 0);
                ++result.message_count;
            }
            file.end_group();
        }
        fs::path path =
            d.directory / (d.partitions > 0 ? fmt::partition_file_name(part)
                                            : std::string(fmt::unpartitioned_file_name));
        // The total counts the message files alone, not the sources or the jar.
        result.message_file_bytes += file.write(path);
        result.message_files.push_back(path);
    }
    return result;
}

}  // namespace test_support
