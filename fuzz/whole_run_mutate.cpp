// Mutates one message file or database file in place for the whole-run
// mutation fuzzing of scripts/fuzz, and prints each change on a line.
//   whole_run_mutate SEED FILE [COUNT]
// The same SEED and FILE give the same changes; COUNT (default 1 to 4,
// drawn from SEED) is how many changes are made.
//   whole_run_mutate texts SEED FILE [COUNT]
// changes the free texts and names of a message file (scripts/fuzz's
// input_texts): COUNT (default 1 to 3) attributes that name a file,
// package, module, procedure or callee, or hold a message's text, key or
// images, each take a text at the edges of what an analyzer may write (see
// text_mutator).  The attributes named in TRINDLE_FUZZ_INPUT_TEXTS_SPARE
// (separated by blanks) are left as they are.
//   whole_run_mutate agree FIRST SECOND
// prints why the reports of two runs of one input disagree, if they do:
// FIRST and SECOND are the message directories of the runs, the second made
// over the history the first wrote (input_texts says what agreeing is).
//   whole_run_mutate lost NAME READ WRITTEN
// prints the first record of READ, a database file named NAME that a run
// read, that WRITTEN, the file the run wrote, lacks by its own id or an
// inspection id of its range (tests/support/stored_records), if any.
//
// The changes aim where a run breaks on hostile or damaged input: a number
// of an attribute becomes a boundary value (every distinct attribute name is
// picked as often as any other, so the inspection record's counts weigh as
// much as the thousands of line numbers), a text becomes empty, long or full
// of markup, an element line is dropped, doubled or moved, an attribute is
// dropped, bytes are flipped, cut or copied, the file is truncated.
//
// The numbers of the attributes named in TRINDLE_FUZZ_WHOLE_RUN_SPARE
// (separated by blanks) are left as they are, to keep a fault already known
// out of a run until it is mended; unset, every number may change.
//
// The values of attributes that name files or directories (file, nick,
// package, module and library names, the database path, output and
// installation directories) are never given a separator or a dot: the
// programs build paths from them, and a run must not write outside the
// scratch directory it is given whatever it is fed.  In a database file
// (any file but a message file, "*msgs.xml") a source file's Name and a
// version's Pkg may become a name that leads out of its folder, relative
// and at most two folders up, which the reader must refuse as the message
// file's reader refuses it; and an inspection range may be reversed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/stored_records.hpp"

namespace {

struct attribute {
    std::string name;
    std::size_t value_begin;  // the first byte after the opening quote
    std::size_t value_end;    // the closing quote
};

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':';
}

// Every name="value" of the text, in order.
std::vector<attribute> attributes_of(const std::string& text) {
    std::vector<attribute> result;
    for (std::size_t at = text.find("=\""); at != std::string::npos;
         at = text.find("=\"", at + 2)) {
        std::size_t begin = at;
        while (begin > 0 && is_name_char(text[begin - 1])) --begin;
        if (begin == at) continue;
        const std::size_t end = text.find('"', at + 2);
        if (end == std::string::npos) break;
        result.push_back({text.substr(begin, at - begin), at + 2, end});
        at = end - 1;
    }
    return result;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Attributes whose values the programs turn into paths.
bool names_a_path(std::string_view name) {
    static constexpr std::string_view suffixes[] = {"Name",      "File",      "Path",     "Dir",
                                                    "Directory", "Lib",       "Spelling", "Module",
                                                    "Pkg",       "Orig_File", "Callee"};
    return std::any_of(std::begin(suffixes), std::end(suffixes),
                       [&](std::string_view s) { return ends_with(name, s); });
}

bool is_number(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ') ++i;
    if (i < v.size() && v[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    while (i < v.size() && v[i] == ' ') ++i;
    return i == v.size() && i > digits;
}

class mutator {
public:
    mutator(std::uint64_t seed, std::string text, bool database)
        : random_(seed), text_(std::move(text)), database_(database) {}

    std::size_t below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

    // One change; false when the file offers nothing for the change drawn.
    bool mutate_once() {
        const std::size_t kind = below(100);
        if (kind < 35) return boundary_number();
        if (kind < 50) return text_value();
        if (kind < 55) return database_ && leading_name();
        if (kind < 60) return database_ && reversed_range();
        if (kind < 70) return element_line();
        if (kind < 75) return drop_attribute();
        if (kind < 95) return bytes();
        return truncate();
    }

    const std::string& text() const { return text_; }

private:
    static bool spared(const std::string& name) {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> result;
            const char* list = std::getenv("TRINDLE_FUZZ_WHOLE_RUN_SPARE");
            std::istringstream words(list != nullptr ? list : "");
            for (std::string w; words >> w;) result.push_back(w);
            return result;
        }();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    void note(const std::string& what) { std::printf("%s\n", what.c_str()); }

    static std::string shown(std::string_view v) {
        std::string s(v.substr(0, 40));
        for (char& c : s)
            if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
        return v.size() > 40 ? s + "..." : s;
    }

    // A distinct attribute name drawn first, then one of its occurrences.
    template <class Filter>
    const attribute* some_attribute(const std::vector<attribute>& all, Filter&& filter) {
        std::vector<std::string> names;
        for (const attribute& a : all)
            if (filter(a)) names.push_back(a.name);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        if (names.empty()) return nullptr;
        const std::string& name = names[below(names.size())];
        std::vector<const attribute*> occurrences;
        for (const attribute& a : all)
            if (a.name == name && filter(a)) occurrences.push_back(&a);
        return occurrences[below(occurrences.size())];
    }

    void replace_value(const attribute& a, const std::string& by, std::string_view kind) {
        note(std::string(kind) + " " + a.name + ": \"" +
             shown(std::string_view(text_).substr(a.value_begin, a.value_end - a.value_begin)) +
             "\" -> \"" + shown(by) + "\" at byte " + std::to_string(a.value_begin));
        text_.replace(a.value_begin, a.value_end - a.value_begin, by);
    }

    bool boundary_number() {
        static const std::string values[] = {"0",          "-1",
                                             "1",          "2",
                                             "255",        "65535",
                                             "65536",      "2097151",
                                             "2097152",    "268435455",
                                             "268435456",  "99999999",
                                             "2147483646", "2147483647",
                                             "2147483648", "-2147483648",
                                             "4294967296", "99999999999999999999",
                                             "",           " 7 "};
        const std::vector<attribute> all = attributes_of(text_);
        const attribute* a = some_attribute(all, [this](const attribute& x) {
            return !spared(x.name) && is_number(std::string_view(text_).substr(
                                          x.value_begin, x.value_end - x.value_begin));
        });
        if (a == nullptr) return false;
        replace_value(*a, pick(values), "number");
        return true;
    }

    bool text_value() {
        // No separator and no dot in any of them: see names_a_path.
        static const std::string values[] = {"",
                                             " ",
                                             "&lt;script&gt;&amp;&quot;&apos;",
                                             "&#9;&#10;&#13;",
                                             "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                             "TRUE",
                                             "FALSE",
                                             "true",
                                             "NONE",
                                             "x",
                                             std::string(300, 'n'),
                                             std::string(70000, 'k'),
                                             std::string(20000, '>'),
                                             "@@@",
                                             "-- (",
                                             "%s%n%d"};
        const std::vector<attribute> all = attributes_of(text_);
        const attribute* a = some_attribute(all, [this](const attribute& x) {
            return !is_number(
                std::string_view(text_).substr(x.value_begin, x.value_end - x.value_begin));
        });
        if (a == nullptr) return false;
        const std::string& v = pick(values);
        // A path attribute takes only what cannot leave its directory, and
        // not the markup above, whose entities the file would hold as text.
        if (names_a_path(a->name) && v.find('&') != std::string::npos) return false;
        replace_value(*a, v, "text");
        return true;
    }

    // A source file's Name or a version's Pkg that leads out of its folder.
    bool leading_name() {
        static const std::string values[] = {"..", ".", "a/../..", "x/", "", "/"};
        const std::vector<attribute> all = attributes_of(text_);
        const attribute* a = some_attribute(
            all, [](const attribute& x) { return x.name == "Name" || x.name == "Pkg"; });
        if (a == nullptr) return false;
        // An absolute package is refused by the reader's check before any
        // path is made; as a source file's name it would only be a file name.
        const std::string& v = pick(values);
        if (v == "/" && a->name != "Pkg") return false;
        replace_value(*a, v, "name");
        return true;
    }

    // The Low of an element that has both bounds becomes its High plus one.
    bool reversed_range() {
        const std::vector<attribute> all = attributes_of(text_);
        std::vector<std::size_t> lows;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].name == "Low" || all[i].name == "Insp_Id_Low") lows.push_back(i);
        if (lows.empty()) return false;
        const std::size_t i = lows[below(lows.size())];
        // The High of the same element: the nearest attribute named so
        // before the next element starts.
        for (std::size_t j = i > 0 ? i - 1 : 0; j < all.size() && j <= i + 1; ++j) {
            if (j == i || (all[j].name != "High" && all[j].name != "Insp_Id_High")) continue;
            if (text_.find('<', std::min(all[i].value_end, all[j].value_end)) <
                std::max(all[i].value_begin, all[j].value_begin))
                continue;
            const std::string high =
                text_.substr(all[j].value_begin, all[j].value_end - all[j].value_begin);
            if (!is_number(high) || high.size() > 12) return false;
            replace_value(all[i], std::to_string(std::stoll(high) + 1), "range");
            return true;
        }
        return false;
    }

    std::vector<std::pair<std::size_t, std::size_t>> lines() const {
        std::vector<std::pair<std::size_t, std::size_t>> result;  // [begin, end) with the line end
        std::size_t from = 0;
        while (from < text_.size()) {
            std::size_t end = text_.find('\n', from);
            end = end == std::string::npos ? text_.size() : end + 1;
            result.push_back({from, end});
            from = end;
        }
        return result;
    }

    bool element_line() {
        const auto all = lines();
        if (all.size() < 3) return false;
        // Not the declaration line.
        const auto [b, e] = all[1 + below(all.size() - 1)];
        const std::string line = text_.substr(b, e - b);
        switch (below(3)) {
            case 0:
                note("line dropped at byte " + std::to_string(b) + ": " + shown(line));
                text_.erase(b, e - b);
                break;
            case 1:
                note("line doubled at byte " + std::to_string(b) + ": " + shown(line));
                text_.insert(b, line);
                break;
            default: {
                text_.erase(b, e - b);
                const auto rest = lines();
                const std::size_t to = rest.empty() ? 0 : rest[below(rest.size())].first;
                note("line moved from byte " + std::to_string(b) + " to " + std::to_string(to) +
                     ": " + shown(line));
                text_.insert(to, line);
            }
        }
        return true;
    }

    bool drop_attribute() {
        const std::vector<attribute> all = attributes_of(text_);
        const attribute* a = some_attribute(all, [](const attribute&) { return true; });
        if (a == nullptr) return false;
        const std::size_t begin = a->value_begin - a->name.size() - 2;
        note("attribute dropped: " + a->name + " at byte " + std::to_string(begin));
        text_.erase(begin, a->value_end + 1 - begin);
        return true;
    }

    // Whether bytes from..to (exclusive) touch a path attribute's value.
    bool touches_path(std::size_t from, std::size_t to) const {
        for (const attribute& a : attributes_of(text_))
            if (names_a_path(a.name) && from <= a.value_end && to >= a.value_begin) return true;
        return false;
    }

    bool bytes() {
        if (text_.empty()) return false;
        const std::size_t at = below(text_.size());
        const std::size_t length = 1 + below(std::min<std::size_t>(16, text_.size() - at));
        if (touches_path(at, at + length)) return false;
        static const char bytes[] = {'<',  '>',    '"',    '\'',   '&', '=', ' ', '\n',
                                     '\0', '\x7f', '\x80', '\xff', 'A', '0', '9', '-'};
        switch (below(4)) {
            case 0: {
                const char c = pick(bytes);
                note("byte " + std::to_string(at) + " set to " +
                     std::to_string(static_cast<unsigned char>(c)));
                text_[at] = c;
                break;
            }
            case 1:
                note("bytes " + std::to_string(at) + " .. " + std::to_string(at + length) + " cut");
                text_.erase(at, length);
                break;
            case 2: {
                const std::size_t to = below(text_.size());
                if (touches_path(to, to + 1)) return false;
                note("bytes " + std::to_string(at) + " .. " + std::to_string(at + length) +
                     " copied to " + std::to_string(to));
                text_.insert(to, text_.substr(at, length));
                break;
            }
            default: {
                const unsigned bit = static_cast<unsigned>(below(8));
                const char c = static_cast<char>(text_[at] ^ (1u << bit));
                if (c == '/' || c == '\\' || c == '.') return false;
                note("byte " + std::to_string(at) + " bit " + std::to_string(bit) + " flipped");
                text_[at] = c;
            }
        }
        return true;
    }

    bool truncate() {
        if (text_.empty()) return false;
        const std::size_t at = below(text_.size());
        note("truncated at byte " + std::to_string(at) + " of " + std::to_string(text_.size()));
        text_.resize(at);
        return true;
    }

    std::mt19937_64 random_;
    std::string text_;
    bool database_;
};

// The text an attribute's value reads as: the entities of the file's
// escaping resolved (those our writers and the analyzer use).
std::string unescaped(std::string_view v) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string text;
    for (std::size_t i = 0; i < v.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities)
            if (v.substr(i, entity.size()) == entity) {
                text += c;
                i += entity.size();
                replaced = true;
                break;
            }
        if (!replaced) text += v[i++];
    }
    return text;
}

// The text as an attribute value.
std::string escaped(std::string_view text) {
    std::string v;
    for (char c : text) {
        switch (c) {
            case '&':
                v += "&amp;";
                break;
            case '<':
                v += "&lt;";
                break;
            case '>':
                v += "&gt;";
                break;
            case '"':
                v += "&quot;";
                break;
            case '\'':
                v += "&apos;";
                break;
            default:
                v += c;
        }
    }
    return v;
}

// Changes the free texts and names of a message file: each change gives one
// attribute (a distinct attribute name drawn first, then one of its
// occurrences) one of these texts, as an analyzer may write them:
// empty; "/", ".", ".."; a folder ("lib/"), a way out of it ("lib/..") or
// back in ("a/./b"); "@" alone, with digits ("@7", "n@3 >= 0", as the
// analyzer's images write a line) and in a word ("mail a@b.c ok"); UTF-8;
// the markup characters &<>"'; and a part of 200 to 255 bytes (the last
// part of a file name, keeping its extension; a package part; a text),
// about the longest a file system holds in one name.  A message's key is
// its text for most kinds: where an element's Message_Key reads as its
// Text, a changed Text changes the key the same way.
class text_mutator {
public:
    text_mutator(std::uint64_t seed, std::string text) : random_(seed), text_(std::move(text)) {}

    std::size_t below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    bool mutate_once() {
        const std::vector<attribute> all = attributes_of(text_);
        std::vector<std::string> names;
        for (const attribute& a : all)
            if (is_text_attribute(a.name) && !spared(a.name)) names.push_back(a.name);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        if (names.empty()) return false;
        const std::string& name = names[below(names.size())];
        std::vector<const attribute*> occurrences;
        for (const attribute& a : all)
            if (a.name == name) occurrences.push_back(&a);
        const attribute& a = *occurrences[below(occurrences.size())];
        const std::string old_text = unescaped(value_of(a));
        const std::string new_text = text_for(a.name, old_text);
        // The element's own key, when it is the text.
        const attribute* key = nullptr;
        if (a.name == "Text") {
            const std::size_t begin = text_.rfind('<', a.value_begin);
            const std::size_t end = text_.find('>', a.value_end);
            for (const attribute& k : all)
                if (k.name == "Message_Key" && k.value_begin > begin && k.value_end < end &&
                    unescaped(value_of(k)) == old_text)
                    key = &k;
        }
        std::printf("text %s%s: \"%s\" -> \"%s\" at byte %zu\n", a.name.c_str(),
                    key != nullptr ? " (and its key)" : "", shown(old_text).c_str(),
                    shown(new_text).c_str(), a.value_begin);
        // The later of the two first, so that the other keeps its place.
        const std::string value = escaped(new_text);
        if (key != nullptr && key->value_begin > a.value_begin)
            text_.replace(key->value_begin, key->value_end - key->value_begin, value);
        text_.replace(a.value_begin, a.value_end - a.value_begin, value);
        if (key != nullptr && key->value_begin < a.value_begin)
            text_.replace(key->value_begin, key->value_end - key->value_begin, value);
        return true;
    }

    const std::string& text() const { return text_; }

private:
    std::string value_of(const attribute& a) const {
        return text_.substr(a.value_begin, a.value_end - a.value_begin);
    }

    // The attributes of names and free texts; numbers, flags, kinds and the
    // inspection record's paths and settings are left alone.
    static bool is_text_attribute(const std::string& name) {
        static const std::vector<std::string> names = {
            // Names of files, packages, modules, procedures and callees.
            "File_Name", "Nick_Name", "Other_Nick_Name", "Package_Name", "Gen_File_Name",
            "Module_Name", "Procedure_Name", "Callee_Module", "Callee", "Callee_File_Name",
            "Unknown_Callee_Module", "Unknown_Callee", "Obj_In_Trouble_Name", "Updater_Name",
            "Updated_Obj",
            // Texts, keys and images.
            "Text", "Message_Key", "Assertion_Image", "Vn_Image", "Callee_Assertion",
            "Suspicious_Vn_Image", "Exception_Id", "Contents", "Basic_Block_Id", "Dead_Bb",
            "From_Bb", "Only_Live_Edge", "Tested_Vn", "Version", "Command_Line"};
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static bool spared(const std::string& name) {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> result;
            const char* list = std::getenv("TRINDLE_FUZZ_INPUT_TEXTS_SPARE");
            std::istringstream words(list != nullptr ? list : "");
            for (std::string w; words >> w;) result.push_back(w);
            return result;
        }();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static std::string shown(std::string_view v) {
        std::string s(v.substr(0, 40));
        for (char& c : s)
            if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
        return v.size() > 40 ? s + "...(" + std::to_string(v.size()) + " bytes)" : s;
    }

    // `length` bytes of text: ASCII letters with, now and then, a two- or
    // three-byte UTF-8 character (never cut).
    std::string long_text(std::size_t length, char letter) {
        static const std::string wide[] = {"\xc3\xa9", "\xe2\x82\xac", "\xd0\xb8"};
        std::string t;
        while (t.size() < length) {
            const std::string& w = wide[below(3)];
            if (below(8) == 0 && t.size() + w.size() <= length)
                t += w;
            else
                t += letter;
        }
        return t;
    }

    static std::string_view folder_of(std::string_view path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    }
    static std::string_view last_of(std::string_view path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    std::string text_for(const std::string& name, const std::string& old) {
        const bool file = name.ends_with("File_Name") || name == "Nick_Name";
        const std::size_t digits = 1 + below(40);
        switch (below(14)) {
            case 0:
                return "";
            case 1:
                return "/";
            case 2:
                return ".";
            case 3:
                return "..";
            case 4: {
                static const char* const forms[] = {"lib/", "lib/..", "a/./b", "./", "a//b"};
                return forms[below(5)];
            }
            case 5:
                return "@";
            case 6: {
                static const char* const forms[] = {"@", "x@", "n@", "@@"};
                return std::string(forms[below(4)]) + std::to_string(digits);
            }
            case 7:
                return "n@" + std::to_string(digits) + " >= 0";
            case 8: {
                static const char* const forms[] = {"mail a@b.c ok", "a@b", "@a@b@"};
                return forms[below(3)];
            }
            case 9: {
                static const char* const forms[] = {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac 5",
                                                    "\xf0\x9f\x98\x80", "\xe5\x90\x8d\xe5\x89\x8d",
                                                    "\xd0\xb8\xd0\xbc\xd1\x8f x"};
                const std::string u = forms[below(5)];
                // In a file name, a UTF-8 last part keeps the folder and
                // extension.
                if (file) return std::string(folder_of(old)) + u + "_" + std::string(last_of(old));
                return u;
            }
            case 10: {
                static const char* const forms[] = {"&<>\"'", "a & b < c > d \"e\" 'f'",
                                                    "<script>x</script>", "&amp;"};
                return forms[below(4)];
            }
            case 11: {
                // One part of 200 to 255 bytes.
                const std::size_t length = 200 + below(56);
                if (file) {
                    const std::string_view last = last_of(old);
                    const std::size_t dot = last.rfind('.');
                    const std::string extension(dot == std::string_view::npos ? ""
                                                                              : last.substr(dot));
                    const std::size_t body =
                        length > extension.size() ? length - extension.size() : 1;
                    return std::string(folder_of(old)) + long_text(body, 'f') + extension;
                }
                if (name == "Package_Name" && below(2) == 0 && !old.empty())
                    return old + "/" + long_text(length, 'p');
                return long_text(length, name == "Package_Name" ? 'p' : 't');
            }
            case 12:
                // The old text with an '@' image, as in a dead store's text.
                return old + "@" + std::to_string(digits);
            default:
                // Two texts at once: the old one and markup or UTF-8.
                return below(2) == 0 ? old + " & <" + old + ">" : "\xc3\xa9" + old;
        }
    }

    std::mt19937_64 random_;
    std::string text_;
};

// ------------------------------------------------------------ agreement

namespace fs = std::filesystem;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The paths under html/ and list/ of a message directory, sorted.
std::vector<std::string> report_paths(const fs::path& messages) {
    std::vector<std::string> paths;
    for (const char* folder : {"html", "list"}) {
        if (!fs::exists(messages / folder)) continue;
        paths.push_back(folder);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(messages / folder))
            paths.push_back(fs::relative(e.path(), messages).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// list/overview.txt with the current inspection's id (the line "current,
// <id>, <start>") read as one id.
std::string overview_without_current_id(std::string text) {
    const std::size_t at = text.find("\ncurrent, ");
    if (at == std::string::npos) return text;
    const std::size_t from = at + 10;
    std::size_t to = from;
    while (to < text.size() && std::isdigit(static_cast<unsigned char>(text[to]))) ++to;
    return text.replace(from, to - from, "N");
}

// The annotation rows of an annotation page, each as its kind and text.
std::vector<std::string> annotation_rows(const std::string& page) {
    static constexpr std::string_view kind = "<td align=\"center\">";
    static constexpr std::string_view between = "</td><td>";
    std::vector<std::string> rows;
    for (std::size_t at = page.find(kind); at != std::string::npos; at = page.find(kind, at + 1)) {
        const std::size_t kind_end = page.find('<', at + kind.size());
        if (kind_end == std::string::npos || page.compare(kind_end, between.size(), between) != 0)
            continue;
        const std::size_t text_end = page.find('<', kind_end + between.size());
        if (text_end == std::string::npos || page.compare(text_end, 5, "</td>") != 0) continue;
        rows.push_back(page.substr(at + kind.size(), text_end - at - kind.size()));
    }
    return rows;
}

// What marks something added or dropped on a page, if anything does.
std::string_view history_mark(const std::string& page) {
    static constexpr std::string_view marks[] = {"<TD align=\"center\">+</TD>",
                                                 "<TD align=\"center\">-</TD>",
                                                 "<FONT COLOR=\"black\"><B>+</B></FONT>",
                                                 "<FONT COLOR=\"black\"><B>-</B></FONT>",
                                                 "family=\"courier\">+</B>",
                                                 "family=\"courier\">-</B>",
                                                 " (dropped)</B>"};
    for (std::string_view m : marks)
        if (page.find(m) != std::string::npos) return m;
    return {};
}

// Why the two runs' reports disagree; empty when they agree.
std::string disagreement(const fs::path& first, const fs::path& second) {
    const std::vector<std::string> paths = report_paths(first);
    const std::vector<std::string> other = report_paths(second);
    if (paths != other) {
        std::vector<std::string> only;
        std::set_symmetric_difference(paths.begin(), paths.end(), other.begin(), other.end(),
                                      std::back_inserter(only));
        return "html/ and list/ hold other files, as " + (only.empty() ? "" : only.front());
    }
    for (const std::string& p : paths) {
        if (!fs::is_regular_file(first / p)) continue;
        const bool listing = p.starts_with("list/");
        const bool annotations = p.ends_with("-annots.html");
        if (!listing && !annotations) continue;
        const std::string a = file_text(first / p);
        const std::string b = file_text(second / p);
        if (p == "list/overview.txt") {
            if (overview_without_current_id(a) != overview_without_current_id(b))
                return p + " differs but for the current inspection's id";
        } else if (listing) {
            if (a != b) return p + " differs";
        } else if (annotation_rows(a) != annotation_rows(b)) {
            return p + " lists other annotations";
        }
    }
    for (const std::string& p : other) {
        if (!p.starts_with("html/") || !fs::is_regular_file(second / p)) continue;
        if (const std::string_view m = history_mark(file_text(second / p)); !m.empty())
            return "the second run's " + p + " marks something added or dropped: " + std::string(m);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "lost") {
        // The record of READ that a run which read it did not write back.
        const std::string lost =
            test_support::stored_records::lost_in_run(argv[2], argv[3], argv[4]);
        if (!lost.empty()) std::printf("%s\n", lost.c_str());
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "agree") {
        const std::string why = disagreement(argv[2], argv[3]);
        if (!why.empty()) std::printf("%s\n", why.c_str());
        return 0;
    }
    const bool texts = argc >= 2 && std::string_view(argv[1]) == "texts";
    if (texts) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: whole_run_mutate SEED FILE [COUNT]\n"
                     "       whole_run_mutate texts SEED FILE [COUNT]\n"
                     "       whole_run_mutate agree FIRST SECOND\n"
                     "       whole_run_mutate lost NAME READ WRITTEN\n");
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const std::string file = argv[2];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "whole_run_mutate: cannot read %s\n", file.c_str());
        return 1;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    in.close();
    std::string result;
    if (texts) {
        text_mutator m(seed, contents.str());
        const std::size_t count = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 1 + m.below(3);
        for (std::size_t done = 0; done < count && m.mutate_once();) ++done;
        result = m.text();
    } else {
        mutator m(seed, contents.str(), !ends_with(file, "msgs.xml"));
        const std::size_t count = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 1 + m.below(4);
        // A change drawn that the file cannot take is drawn again, a
        // bounded number of times.
        for (std::size_t done = 0, tries = 0; done < count && tries < 100 * count; ++tries)
            if (m.mutate_once()) ++done;
        result = m.text();
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << result;
    out.close();
    if (!out) {
        std::fprintf(stderr, "whole_run_mutate: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
