// Readable names for the analyzer's internal method and type identifiers:
// method descriptors become "return-type name(parameter types)", one-letter
// type codes become Java or Ada type names, and synthetic allocation names
// become "new type(method#n)".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace java2il::jutils {

// The display name of a method identifier (name followed by its descriptor),
// prefixed by the module name when one is given.
std::string method_identifier_to_java(std::string_view identifier, bool include_profile,
                                      bool for_html_display, std::string_view module_name);

// Display name of one type code.
std::string user_sig_name(std::string_view sig);

// Display name of the field descriptor at `position`; `position` is left
// after it.  Positions count from 0.
std::string parse_field_descriptor(std::string_view sig, std::size_t& position);

// A method or field descriptor at `position`, shown with `name`.
std::string parse_descriptor(std::string_view sig, std::size_t& position, std::string_view name,
                             bool for_html_display);
// Consecutive field descriptors from `position` to the end of `sig`.
std::string parse_descriptor_seq(std::string_view sig, std::size_t& position,
                                 bool for_html_display);
std::string descriptor_to_java(std::string_view sig, std::string_view name, bool for_html_display);
std::string descriptor_seq_to_java(std::string_view sig, bool for_html_display);

// Display name of an allocation identifier ("new__...").
std::string heap_array_identifier(std::string_view identifier);

// The text after the last '.' or '/'; the whole name when it has neither.
std::string strip_package_name(std::string_view class_name);

}  // namespace java2il::jutils
