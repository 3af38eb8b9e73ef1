// The option reader: a command line (or any text with one argument per line)
// read as a stream into plain arguments and options of four kinds (string,
// string list, natural, boolean), each kind named by an enumeration whose
// literals are the option names.
//
// Every line goes through the argument-file rules: blank lines are skipped,
// "--" outside double quotes starts a comment, leading and trailing blanks go
// and enclosing double quotes are removed.  An argument beginning with '@'
// names a file read the same way, as if its arguments stood in its place.
// An argument beginning with '-' is an option: "-Message_Patterns-File" is
// the option MESSAGE_PATTERNS_FILE_OPTION (option_name).  A string, string
// list or natural option takes the next argument of the same stream as its
// value, whatever it looks like; a value beginning with '@' names a file of
// values, one per line.  A boolean option takes no value; its word with
// "-no-" in front stores False.
//
// Failures raise UTILS.FAILED (through command_line::error):
//   "<argument>: unknown option."      "<OPTION_NAME> requires sub-arg."
//   "Malformed integer: <value>"       "Missing option: <option word>"
//   "Missing argument"
//   "<file>: argument file names itself, directly or through other argument files"
// and an argument file that cannot be found raises UTILS.FILE_NOT_FOUND from
// the search along the at-path (path_name_lists::find_on_path).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/command_line.hpp"
#include "utils/string_lists.hpp"
#include "utils/utils.hpp"

namespace utils::command_line {

// The literal images of an option enumeration, in literal order.  Each
// enumeration used with option_reader specialises it with
//   static constexpr std::array<std::string_view, N> images;
template <class Options>
struct option_literals;

namespace reader {

// The literal images of each kind.
struct option_tables {
    std::span<const std::string_view> strings;
    std::span<const std::string_view> string_lists;
    std::span<const std::string_view> naturals;
    std::span<const std::string_view> booleans;
};

// One cell per option of each kind, in literal order; an empty cell (or an
// empty list) is an option not given.
struct parsed {
    std::vector<std::string> plain_args;
    std::vector<std::optional<std::string>> strings;
    std::vector<std::vector<std::string>> string_lists;
    std::vector<std::optional<natural>> naturals;
    std::vector<std::optional<bool>> booleans;
};

// The default at-path: the program's directory followed by "..".
string_lists::string_list default_at_path();

// Reads string_args as the command line: every line one argument.  Argument
// files are searched along at_path.  A command-line argument that begins
// with "--" is kept as an option word (so "--output-only" is an unknown
// option rather than a silently dropped comment); in argument files such a
// line is a comment.
parsed read_arguments(std::string_view string_args, const option_tables& tables,
                      const string_lists::string_list& at_path);

// A decimal integer with an optional sign and surrounding blanks, at least 0
// and at most natural_last; otherwise UTILS.FAILED "Malformed integer: " and
// the value.
natural natural_value(std::string_view value);

}  // namespace reader

template <class StringOptions, class StringListOptions, class NaturalOptions, class BooleanOptions>
class option_reader {
    static constexpr auto& string_images = option_literals<StringOptions>::images;
    static constexpr auto& string_list_images = option_literals<StringListOptions>::images;
    static constexpr auto& natural_images = option_literals<NaturalOptions>::images;
    static constexpr auto& boolean_images = option_literals<BooleanOptions>::images;

public:
    static constexpr std::size_t string_count = string_images.size();
    static constexpr std::size_t string_list_count = string_list_images.size();
    static constexpr std::size_t natural_count = natural_images.size();
    static constexpr std::size_t boolean_count = boolean_images.size();

    // The parsed command line.  An empty cell is an option neither given nor
    // defaulted.
    struct arguments {
        std::vector<std::string> plain_args;
        std::array<std::optional<std::string>, string_count> string_options{};
        std::array<std::vector<std::string>, string_list_count> string_list_options{};
        std::array<std::optional<natural>, natural_count> natural_options{};
        std::array<std::optional<bool>, boolean_count> boolean_options{};
    };

    // What must be given, and what an absent option (or plain argument)
    // becomes.
    struct requirements {
        bool plain_arg_required = false;
        std::vector<std::string> plain_arg_default;
        std::array<bool, string_count> strings_required{};
        std::array<std::optional<std::string>, string_count> string_defaults{};
        std::array<bool, string_list_count> string_lists_required{};
        std::array<std::vector<std::string>, string_list_count> string_list_defaults{};
        std::array<bool, natural_count> naturals_required{};
        std::array<std::optional<natural>, natural_count> natural_defaults{};
        std::array<bool, boolean_count> booleans_required{};
        std::array<std::optional<bool>, boolean_count> boolean_defaults{};
    };

    // Reads string_args (one argument per line), then applies the
    // requirements kind by kind in literal order.
    static arguments process_args(
        std::string_view string_args, const requirements& r,
        const string_lists::string_list& at_path = reader::default_at_path()) {
        const reader::option_tables tables{string_images, string_list_images, natural_images,
                                           boolean_images};
        reader::parsed p = reader::read_arguments(string_args, tables, at_path);
        arguments a;
        a.plain_args = std::move(p.plain_args);
        if (a.plain_args.empty()) {
            if (r.plain_arg_required) error("Missing argument");
            a.plain_args = r.plain_arg_default;
        }
        for (std::size_t i = 0; i < string_count; ++i) {
            a.string_options[i] = std::move(p.strings[i]);
            if (!a.string_options[i]) {
                if (r.strings_required[i]) missing(string_images[i]);
                a.string_options[i] = r.string_defaults[i];
            }
        }
        for (std::size_t i = 0; i < string_list_count; ++i) {
            a.string_list_options[i] = std::move(p.string_lists[i]);
            if (a.string_list_options[i].empty()) {
                if (r.string_lists_required[i]) missing(string_list_images[i]);
                a.string_list_options[i] = r.string_list_defaults[i];
            }
        }
        for (std::size_t i = 0; i < natural_count; ++i) {
            a.natural_options[i] = p.naturals[i];
            if (!a.natural_options[i]) {
                if (r.naturals_required[i]) missing(natural_images[i]);
                a.natural_options[i] = r.natural_defaults[i];
            }
        }
        for (std::size_t i = 0; i < boolean_count; ++i) {
            a.boolean_options[i] = p.booleans[i];
            if (!a.boolean_options[i]) {
                if (r.booleans_required[i]) missing(boolean_images[i]);
                a.boolean_options[i] = r.boolean_defaults[i];
            }
        }
        return a;
    }

    static const std::optional<std::string>& get_opt(const arguments& a, StringOptions o) {
        return a.string_options[index(o)];
    }
    static const std::vector<std::string>& get_opt(const arguments& a, StringListOptions o) {
        return a.string_list_options[index(o)];
    }
    static std::optional<natural> get_opt(const arguments& a, NaturalOptions o) {
        return a.natural_options[index(o)];
    }
    static std::optional<bool> get_opt(const arguments& a, BooleanOptions o) {
        return a.boolean_options[index(o)];
    }
    // The value of a boolean option; CONSTRAINT_ERROR when its cell is empty.
    static bool get_boolean(const arguments& a, BooleanOptions o) {
        const std::optional<bool> cell = get_opt(a, o);
        if (!cell)
            exceptions::raise_exception<constraint_error>(option_image(boolean_images[index(o)]) +
                                                          ": option has no value");
        return *cell;
    }
    static const std::vector<std::string>& get_plain_args(const arguments& a) {
        return a.plain_args;
    }

private:
    template <class E>
    static std::size_t index(E o) {
        return static_cast<std::size_t>(o);
    }
    [[noreturn]] static void missing(std::string_view literal) {
        error("Missing option: " + option_image(literal));
    }
};

}  // namespace utils::command_line
