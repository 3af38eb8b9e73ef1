// Page writers that must not compile, one per CASE; CASE 0 is the sound
// writer they are all made from, which must.  Built by
// page_stream_compile_fail.sh, never linked into a test program.
#include <string>
#include <string_view>

#include "st/html_output/page_stream.hpp"

namespace ps = st::html_output::page_stream;

constexpr ps::page_template<ps::html_text, ps::attribute> cell = R"html(<TD title="%2">%1</TD>
)html";
constexpr ps::page_template<ps::number> count = "<TD>%1</TD>";

void write(ps::stream& s, const std::string& input, std::string_view view) {
    (void)input;
    (void)view;
#if CASE == 0  // plain text escaped by its hole, or escaped by the writer
    s.put(cell, input, view);
    s.put(cell, ps::text(input), ps::attr(view));
    s.put(count, 7);
    s.put("<BR>");
#elif CASE == 1   // input text written as it stands, as fixed text
    s.put(input);
#elif CASE == 2   // a view of input text written as it stands
    s.put(view);
#elif CASE == 3   // text escaped for another place
    s.put(cell, ps::attr(input), ps::attr(view));
#elif CASE == 4   // a template made at run time
    s.put("<B>" + input + "</B>");
#elif CASE == 5   // a hole without a place
    constexpr ps::page_template<ps::html_text> cell_2 = "<TD title=\"%2\">%1</TD>";
    s.put(cell_2, ps::text(input));
#elif CASE == 6   // a place without a hole
    constexpr ps::page_template<ps::html_text, ps::attribute, ps::number> cell_3 =
        "<TD title=\"%2\">%1</TD>";
    s.put(cell_3, ps::text(input), ps::attr(view), 7);
#elif CASE == 7   // a template from a character array that is not a constant
    const char runtime[] = {'%', '1', '\0'};
    s.put(ps::page_template<ps::html_text>(runtime), ps::text(input));
#elif CASE == 8   // a hole filled with a value of another place
    s.put(cell, ps::text(input), ps::script_attr(view));
#elif CASE == 9   // text in a number's hole
    s.put(count, input);
#elif CASE == 10  // the stream under the page stream, to write input text raw
    s.fragments().put_chars(input);
#endif
}
