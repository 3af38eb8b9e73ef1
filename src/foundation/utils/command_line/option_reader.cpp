/*
 * Parses argument text, one argument per line, into a parsed result with a slot for each option in
 * the caller's tables. read_arguments wraps the text in a stream, and the parser pulls arguments
 * from it, sorting them into plain arguments, options and '@' files. An option takes its value
 * from the stream it was read from. An '@' file is read by the same parser through a nested
 * stream, so its arguments land in the same result. Bad input ends the parse through error, and no
 * partial result is returned.
 */
#include "utils/command_line/option_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "utils/input/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/input/streams/storage.hpp"
#include "utils/path_name_lists.hpp"
#include "utils/strings.hpp"

namespace utils::command_line::reader {

namespace {

namespace streams = input::streams;

// The arguments of one stream, taken one at a time.
class argument_stream {
public:
    argument_stream(streams::stream& in, bool is_command_line)
        : in_(in), is_command_line_(is_command_line) {}

    // The next argument: the next line that is not blank once its comment
    // and surrounding blanks are gone, without enclosing double quotes.  At
    // the end of the stream the stream is done and the result empty.
    std::string get_arg() {
        while (!streams::end_of_stream(in_)) {
            const std::string line = streams::get_line(in_);
            if (is_command_line_) {
                // On the command line an argument starting with "--" is returned before comments
                // and quotes are stripped. Lines of argument files do not get this exception.
                const std::string trimmed =
                    strings::strip_trailing_whitespace(strings::strip_leading_whitespace(line));
                if (strings::is_prefix("--", trimmed)) return trimmed;
            }
            const std::string stripped = strings::strip_comment_and_whitespace(line);
            // Quotes go after the blank test, so a line holding just "" yields an empty argument.
            // An empty result therefore does not mean the end; callers have to ask done().
            if (!stripped.empty()) return strings::strip_quotes(stripped);
        }
        done_ = true;
        return {};
    }
    // Becomes true only when a get_arg call finds nothing more, so ask after get_arg and before
    // using its result.
    bool done() const { return done_; }

private:
    streams::stream& in_;
    bool is_command_line_;
    bool done_ = false;
};

// The identity of a file on disk, so that a file reached again under
// another name is still recognised.
struct file_identity {
    // Inode numbers are unique only within one device, so both fields are needed.
    dev_t device;
    ino_t inode;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

// Holds references to the tables and the at-path, which must outlive it. take moves the result
// out, so it belongs after all processing.
class parser {
public:
    parser(const option_tables& tables, const string_lists::string_list& at_path)
        : tables_(tables), at_path_(at_path) {
        // Slot i of each result vector belongs to name i of the matching table, which lets an
        // index from find be used directly. Options that are not given keep the slot's default.
        result_.strings.resize(tables.strings.size());
        result_.string_lists.resize(tables.string_lists.size());
        result_.naturals.resize(tables.naturals.size());
        result_.booleans.resize(tables.booleans.size());
    }

    void process_stream_args(argument_stream& s) {
        for (;;) {
            std::string arg = s.get_arg();
            if (s.done()) return;
            if (arg.empty() || arg.front() != '-') {
                process_plain_arg(std::move(arg));
            } else {
                process_option(s, arg);
            }
        }
    }

    parsed take() { return std::move(result_); }

private:
    using value_action = std::function<void(std::string)>;

    void process_plain_arg(std::string arg) {
        if (!arg.empty() && arg.front() == '@') {
            // The file's arguments act as if they stood in place of the '@' argument, options
            // included. An option at the end of the file cannot take its value from the outer
            // stream.
            read_file(std::string_view(arg).substr(1),
                      [this](argument_stream& nested) { process_stream_args(nested); });
        } else {
            result_.plain_args.push_back(std::move(arg));
        }
    }

    void process_option(argument_stream& s, const std::string& arg) {
        const std::string name = option_name(arg);
        // The tables are tried in a fixed order, so a name present in two of them goes to the
        // earlier one. A repeated string or natural option overwrites its slot, while a list
        // option appends.
        if (const auto i = find(tables_.strings, name)) {
            take_values(s, name,
                        [this, i = *i](std::string v) { result_.strings[i] = std::move(v); });
        } else if (const auto j = find(tables_.string_lists, name)) {
            take_values(s, name, [this, j = *j](std::string v) {
                result_.string_lists[j].push_back(std::move(v));
            });
        } else if (const auto k = find(tables_.naturals, name)) {
            take_values(s, name,
                        [this, k = *k](std::string v) { result_.naturals[k] = natural_value(v); });
        } else if (!process_boolean(name)) {
            error(arg + ": unknown option.");
        }
    }

    // A boolean option's name, or its name with "NO_" in front.
    bool process_boolean(std::string_view name) {
        constexpr std::string_view negation = "NO_";
        // The negated reading comes first: "-no-wrap" arrives as "NO_WRAP_OPTION" and clears
        // "WRAP_OPTION" if the table has it. Otherwise the full name is looked up below, so an
        // option whose own name begins with "NO_" can still be set.
        if (strings::is_prefix(negation, name)) {
            if (const auto i = find(tables_.booleans, name.substr(negation.size()))) {
                result_.booleans[*i] = false;
                return true;
            }
        }
        if (const auto i = find(tables_.booleans, name)) {
            result_.booleans[*i] = true;
            return true;
        }
        return false;
    }

    // The option's value is the next argument of the same stream; one
    // beginning with '@' names a file of values.
    void take_values(argument_stream& s, const std::string& name, const value_action& apply) {
        // The value is taken whatever it looks like, so one starting with '-' is not read as
        // another option.
        std::string value = s.get_arg();
        if (s.done()) error(name + " requires sub-arg.");
        apply_value(value, apply);
    }

    // Calls apply once for each value, following '@' names inside value files recursively. For a
    // string or natural option the last value in the file wins; an empty file calls nothing and
    // leaves the slot unchanged.
    void apply_value(const std::string& value, const value_action& apply) {
        if (!value.empty() && value.front() == '@') {
            read_file(std::string_view(value).substr(1), [this, &apply](argument_stream& values) {
                for (;;) {
                    std::string v = values.get_arg();
                    if (values.done()) return;
                    apply_value(v, apply);
                }
            });
        } else {
            apply(value);
        }
    }

    // Finds the argument file along the at-path and hands its arguments to
    // `read`.  A file that is already being read further out fails instead
    // of being read again without end.
    template <class Read>
    void read_file(std::string_view name, Read&& read) {
        const std::string full_name = path_name_lists::find_on_path(at_path_, name);
        // Without a successful stat there is no identity, so the cycle test is skipped and nothing
        // is pushed.
        std::optional<file_identity> id;
        struct stat st {};
        if (::stat(full_name.c_str(), &st) == 0) id = file_identity{st.st_dev, st.st_ino};
        if (id && std::find(open_files_.begin(), open_files_.end(), *id) != open_files_.end())
            error(full_name +
                  ": argument file names itself, directly or through other argument files");
        streams::files::stream in(full_name);
        argument_stream nested(in, false);
        // open_files_ works as a stack of the files now being read. If a names b and b names a, it
        // holds a and b when a turns up again, and the test above fails. Naming a file twice in
        // succession is allowed, because its entry is gone after the first reading.
        if (id) open_files_.push_back(*id);
        struct pop_on_exit {
            std::vector<file_identity>& files;
            bool pushed;
            // Runs on exceptions too, and pops only what was pushed, so outer files keep their
            // entries.
            ~pop_on_exit() {
                if (pushed) files.pop_back();
            }
        } guard{open_files_, id.has_value()};
        read(nested);
    }

    static std::optional<std::size_t> find(std::span<const std::string_view> images,
                                           std::string_view name) {
        for (std::size_t i = 0; i < images.size(); ++i)
            if (images[i] == name) return i;
        return std::nullopt;
    }

    const option_tables& tables_;
    const string_lists::string_list& at_path_;
    std::vector<file_identity> open_files_;
    parsed result_;
};

}  // namespace

// Relies on the trailing separator of the directory: "/x/bin/" gives "/x/bin/..". The directory
// comes from the recorded state, so initialize must have run.
string_lists::string_list default_at_path() {
    return string_lists::singleton(absolute_command_dir() + "..");
}

parsed read_arguments(std::string_view string_args, const option_tables& tables,
                      const string_lists::string_list& at_path) {
    parser p(tables, at_path);
    streams::storage::stream in(string_args);
    // Only this outermost stream is marked as the command line; read_file creates its streams with
    // false.
    argument_stream command_line(in, true);
    p.process_stream_args(command_line);
    return p.take();
}

// Accepts spaces at either end, one optional sign and decimal digits; a space after the sign or
// between digits is an error.
natural natural_value(std::string_view value) {
    std::string_view t = value;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    long long n = 0;
    bool ok = !t.empty();
    for (char c : t) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        n = n * 10 + (c - '0');
        // Testing after each digit stops the loop as soon as the limit is passed, so a long run of
        // digits cannot keep growing n.
        if (n > natural_last) {
            ok = false;
            break;
        }
    }
    // A minus sign is accepted only for zero: "-0" gives 0, while "-5" fails. An empty text or a
    // lone sign fails because ok starts false when no digits are left.
    if (!ok || (negative && n != 0)) error("Malformed integer: " + std::string(value));
    return static_cast<natural>(n);
}

}  // namespace utils::command_line::reader
