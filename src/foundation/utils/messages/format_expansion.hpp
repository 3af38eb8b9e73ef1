// The expansion loop shared by every form of the format language.  Internal
// to utils.messages: the public forms are declared in format.hpp and
// messages.hpp.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"
#include "utils/messages/format.hpp"

namespace utils::messages {

// Writes the expansion of template_string into sink, which offers
// put(char), put(std::string_view) and new_line().  Everything before a
// failing escape has been written when the failure is raised.
template <class Sink>
void expand_template(Sink& sink, std::string_view template_string,
                     const std::array<std::string_view, 5>& args) {
    const std::size_t size = template_string.size();
    std::size_t i = 0;
    while (i < size) {
        // Plain text up to the next escape goes out one character at a time,
        // so a stream sees exactly the characters it would see one by one.
        const char c = template_string[i++];
        if (c != '%') {
            sink.put(c);
            continue;
        }
        if (i == size) {
            exceptions::raise_exception<read_past_eof>(template_stream_name(template_string) +
                                                       ": read past EOF");
        }
        const char d = template_string[i++];
        switch (d) {
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
                sink.put(args[std::size_t(d - '1')]);
                break;
            case 'n':
                sink.new_line();
                break;
            case '%':
                sink.put('%');
                break;
            default:
                exceptions::raise_exception<program_error>(std::string("unknown format escape %") +
                                                           d + " in " +
                                                           template_stream_name(template_string));
        }
    }
}

}  // namespace utils::messages
