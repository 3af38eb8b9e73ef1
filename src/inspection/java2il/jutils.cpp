/*
 * Turns method identifiers and type descriptors into display text with small recursive parsers
 * over a string view. method_identifier_to_java splits an identifier at its first '(' and sends
 * the descriptor through descriptor_to_java to parse_descriptor, which reads types with
 * parse_field_descriptor; allocation names go to heap_array_identifier instead when the profile is
 * left out. The parsers share a position passed by reference, which a call leaves just after the
 * text it read. Type names, and whether a return type is shown, depend on the language current at
 * the time of the call.
 */
#include "java2il/jutils.hpp"

#include "st/languages.hpp"

namespace java2il::jutils {

namespace {

using st::languages::all_source_language;

// Asked anew on each call, so a change of the current language shows in the next name built.
bool java() { return st::languages::current_language() == all_source_language::JAVA_LANGUAGE; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Builds what stands before a method name. A trailing "__frame" is dropped, so "a/B__frame" gives
// "a.B:" for HTML and "a/B." otherwise: the slashes change only for HTML. An empty module name
// gives no prefix, not even the separator.
std::string module_prefix(std::string_view module_name, bool for_html_display) {
    if (module_name.empty()) return {};
    std::string_view base = module_name;
    constexpr std::string_view frame = "__frame";
    if (base.size() >= frame.size() && base.substr(base.size() - frame.size()) == frame)
        base.remove_suffix(frame.size());
    std::string prefix(base);
    if (for_html_display) {
        for (char& c : prefix)
            if (c == '/') c = '.';
        prefix += ':';
    } else {
        prefix += '.';
    }
    return prefix;
}

// Name of a one-letter code that depends on the language, empty for others.
const char* basic_type_name(char code, bool is_java) {
    // These nine codes are the ones user_sig_name passes on. The null for other codes must not
    // reach it, since it builds a std::string from the result.
    switch (code) {
        case 'B':
            return is_java ? "byte" : "Character";
        case 'C':
            return is_java ? "char" : "uns_short";
        case 'D':
            return is_java ? "double" : "Long_Float";
        case 'F':
            return is_java ? "float" : "Float";
        case 'I':
            return is_java ? "int" : "Integer";
        case 'J':
            return is_java ? "long" : "Long_Integer";
        case 'S':
            return is_java ? "short" : "Short_Integer";
        case 'Z':
            return is_java ? "bool" : "Boolean";
        case 'V':
            return is_java ? "void" : "";
        default:
            return nullptr;
    }
}

}  // namespace

std::string strip_package_name(std::string_view class_name) {
    auto last = class_name.find_last_of("./");
    if (last == std::string_view::npos) return std::string(class_name);
    return std::string(class_name.substr(last + 1));
}

// Reads one code from the start of the text and recurses for the codes that wrap another type.
// Empty text gives an empty name, and an unknown first character gives the whole text back.
std::string user_sig_name(std::string_view sig) {
    if (sig.empty()) return {};
    char first = sig[0];
    switch (first) {
        case 'B':
        case 'C':
        case 'D':
        case 'F':
        case 'I':
        case 'J':
        case 'S':
        case 'Z':
        case 'V':
            return basic_type_name(first, java());
        case 'P':
            return "proc_ptr";
        case 'U':
            return "univ_int";
        case 'L': {
            // Between the last separator (or the 'L') and the closing ';'.
            std::size_t end = sig.size() - 1;
            // For "Lp/Q;" the last separator is at 2 and the end at 4, so the name is "Q". Without
            // a separator the name starts at 1. The test of start against end keeps the unsigned
            // length from wrapping for a bare "L".
            auto last = sig.find_last_of("./");
            std::size_t start = last == std::string_view::npos ? 1 : last + 1;
            if (start >= end) return {};
            return std::string(sig.substr(start, end - start));
        }
        case 'N':
            return "non-null " + user_sig_name(sig.substr(1));
        case 'T':
            return user_sig_name(sig.substr(1));
        case '[': {
            std::size_t n = 0;
            while (n < sig.size() && sig[n] == '[') ++n;
            // One dimension has its own form: in Java "[I" gives "int_array" and "[[I" gives
            // "int_2D_array_". Above ten dimensions the text comes back unchanged.
            if (n == 1) return user_sig_name(sig.substr(1)) + "_array";
            if (n <= 10) return user_sig_name(sig.substr(n)) + "_" + std::to_string(n) + "D_array_";
            return std::string(sig);
        }
        default:
            return std::string(sig);
    }
}

// A call made before the end of the text moves the position by at least one character, which is
// what lets the loops in parse_descriptor and parse_descriptor_seq finish. At the end it returns
// an empty name and leaves the position alone.
std::string parse_field_descriptor(std::string_view sig, std::size_t& position) {
    if (position >= sig.size()) return {};
    char c = sig[position];
    switch (c) {
        case 'B':
        case 'C':
        case 'D':
        case 'F':
        case 'I':
        case 'J':
        case 'S':
        case 'U':
        case 'V':
        case 'Z':
            ++position;
            return user_sig_name(std::string_view(&c, 1));
        case 'L': {
            // For "Lp/Q;I" at 0 the ';' is at 4, "p/Q" is cut to "Q", and the position becomes 5,
            // on the 'I'. With no ';' the rest of the text is the class name and the position
            // becomes the size.
            std::size_t semi = sig.find(';', position + 1);
            std::size_t end = semi == std::string_view::npos ? sig.size() : semi;
            std::string name = strip_package_name(sig.substr(position + 1, end - position - 1));
            position = semi == std::string_view::npos ? sig.size() : semi + 1;
            return name;
        }
        case 'N':
            ++position;
            return "non-null " + parse_field_descriptor(sig, position);
        case 'P':
            ++position;
            return "proc_ptr " + parse_field_descriptor(sig, position);
        case 'T':
            ++position;
            return parse_field_descriptor(sig, position);
        case '[': {
            std::size_t n = 0;
            // The brackets are consumed first so that the element type is parsed once; "[[I" then
            // gives "int[][]" in Java, unlike the "_2D_array_" form of user_sig_name.
            while (position < sig.size() && sig[position] == '[') {
                ++n;
                ++position;
            }
            std::string result = parse_field_descriptor(sig, position);
            for (std::size_t i = 0; i < n; ++i) result += "[]";
            return result;
        }
        default:
            // Not a type code: shown as it stands, so scanning always moves on.
            ++position;
            return std::string(1, c);
    }
}

std::string parse_descriptor(std::string_view sig, std::size_t& position, std::string_view name,
                             bool for_html_display) {
    // An empty descriptor yields the bare name, which is how an identifier with no '(' gets
    // through descriptor_to_java.
    if (position >= sig.size()) return std::string(name);
    if (sig[position] != '(') {
        std::string type = parse_field_descriptor(sig, position);
        if (name.empty() || for_html_display) return type;
        return std::string(name) + " " + type;
    }
    ++position;
    std::string parameters;
    bool first = true;
    // Parameters are parsed with an empty name, so each yields its type alone. In Java, "(I[J)V"
    // with name "f" gives "void f(int, long[])", and "f(int,long[])" for HTML.
    while (position < sig.size() && sig[position] != ')') {
        if (!first) parameters += for_html_display ? "," : ", ";
        first = false;
        parameters += parse_descriptor(sig, position, "", for_html_display);
    }
    if (position < sig.size()) ++position;  // the ')'
    // Parsed even when it is not shown, so that the position ends after the whole descriptor.
    std::string return_type = parse_field_descriptor(sig, position);
    if (!for_html_display && java())
        return return_type + " " + std::string(name) + "(" + parameters + ")";
    return std::string(name) + "(" + parameters + ")";
}

std::string parse_descriptor_seq(std::string_view sig, std::size_t& position,
                                 bool for_html_display) {
    std::string result;
    bool first = true;
    while (position < sig.size()) {
        if (!first) result += for_html_display ? "," : ", ";
        first = false;
        result += parse_descriptor(sig, position, "", for_html_display);
    }
    return result;
}

std::string descriptor_to_java(std::string_view sig, std::string_view name, bool for_html_display) {
    std::size_t position = 0;
    return parse_descriptor(sig, position, name, for_html_display);
}

std::string descriptor_seq_to_java(std::string_view sig, bool for_html_display) {
    std::size_t position = 0;
    return parse_descriptor_seq(sig, position, for_html_display);
}

// Takes the identifier apart from both ends: an optional "new__" and a method name up to the first
// ':' at the front, a number at the back, and the type text between. For example "new__f:Foo__3"
// gives "new Foo(f#3)", and "new__<init>:int_array__3" gives "new int[](init#3)".
std::string heap_array_identifier(std::string_view identifier) {
    constexpr std::string_view new_prefix = "new__";
    std::size_t after_new =
        identifier.substr(0, new_prefix.size()) == new_prefix ? new_prefix.size() : 0;
    std::string method;
    std::size_t type_start = after_new;
    std::size_t colon = identifier.find(':', after_new);
    if (colon != std::string_view::npos) {
        method = std::string(identifier.substr(after_new, colon - after_new));
        if (method == "<clinit>")
            method = "static_init";
        else if (method == "<init>")
            method = "init";
        type_start = colon + 1;
    }

    // The number is the trailing run of digits and '*'. When that run is the whole text, or the
    // text is empty, no type is left to show and the identifier is returned as it is.
    std::size_t k_start = identifier.size();
    while (k_start > 0 && (is_digit(identifier[k_start - 1]) || identifier[k_start - 1] == '*'))
        --k_start;
    if (k_start == 0) return std::string(identifier);
    std::string_view k = identifier.substr(k_start);
    std::string_view head = identifier.substr(0, k_start);
    std::string tail = "(" + method + "#" + std::string(k) + ")";

    constexpr std::string_view array_suffix = "_array__";
    if (head.size() >= array_suffix.size() &&
        head.substr(head.size() - array_suffix.size()) == array_suffix) {
        std::size_t before = head.size() - array_suffix.size();  // index just past the type text
        std::size_t digits_start = before, digits_end = before;
        if (before > type_start && identifier[before - 1] == 'D') {
            digits_end = before - 1;
            digits_start = digits_end;
            while (digits_start > type_start && is_digit(identifier[digits_start - 1]))
                --digits_start;
        }
        if (digits_start < digits_end) {
            std::size_t width = digits_end - digits_start;
            // Three or more digits count as 11, which fails the range test below, so std::stoi is
            // never given a number too long for an int.
            int d =
                width <= 2 ? std::stoi(std::string(identifier.substr(digits_start, width))) : 11;
            if (d >= 1 && d <= 10) {
                std::string result =
                    "new " + std::string(identifier.substr(type_start, digits_start - type_start));
                for (int i = 0; i < d; ++i) result += "[]";
                return result + tail;
            }
            // More dimensions than the analyzer ever writes: shown as a plain allocation below.
        } else if (before >= type_start) {
            return "new " + std::string(identifier.substr(type_start, before - type_start)) + "[]" +
                   tail;
        }
    }
    // The two characters before the number are left off the type: in "new__f:Foo__3" the number is
    // at 12 and the type ends at 10. The test keeps the end from falling before the start, which
    // would wrap the unsigned length.
    std::size_t type_end = k_start >= type_start + 2 ? k_start - 2 : type_start;
    return "new " + std::string(identifier.substr(type_start, type_end - type_start)) + tail;
}

std::string method_identifier_to_java(std::string_view identifier, bool include_profile,
                                      bool for_html_display, std::string_view module_name) {
    // Quoted text is returned whole, without the module prefix.
    if (!identifier.empty() && identifier[0] == '"') return std::string(identifier);
    std::string prefix = module_prefix(module_name, for_html_display);
    // An elided profile is no descriptor, so it is caught before the split at '(' and kept as it
    // stands, whatever include_profile says.
    constexpr std::string_view elided = "(...)";
    if (identifier.size() >= elided.size() &&
        identifier.substr(identifier.size() - elided.size()) == elided)
        return prefix + std::string(identifier);
    std::size_t paren = identifier.find('(');
    std::string_view name = identifier.substr(0, paren);
    std::string_view descriptor =
        paren == std::string_view::npos ? std::string_view{} : identifier.substr(paren);
    if (!include_profile) {
        // The whole identifier is passed on, since heap_array_identifier needs its trailing
        // number.
        if (identifier.substr(0, 5) == "new__") return prefix + heap_array_identifier(identifier);
        return prefix + std::string(name);
    }
    return descriptor_to_java(descriptor, prefix + std::string(name), for_html_display);
}

}  // namespace java2il::jutils
