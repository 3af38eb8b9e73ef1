/*
 * Writes the base inspection's date cell and the table of source time stamps as HTML, and orders
 * generated files by root name. put_all_source_timestamps keeps the order of the sequence it is
 * given, so a caller that wants sorted rows runs sort_root_source_files first. The diffable_output
 * setting is read at each use and passed on to the functions that render dates and ids.
 */
#include "st/html_listings/timestamps.hpp"

#include <algorithm>
#include <vector>

#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "utils/files.hpp"
#include "utils/messages/format.hpp"
#include "utils/strings.hpp"
#include "utils/strings/html.hpp"

namespace st::html_listings {

namespace {
using utils::messages::format;
namespace html = utils::strings::html;

// Shortens the name to its nick name before escaping it; escaping first would let the shortening
// work on entities instead of the real name.
void put_source_timestamp(out_stream& s, std::string_view name, std::string_view timestamp) {
    format(s, "  <TR>%n");
    format(s, "    <TD><FONT COLOR=\"navy\">%1</FONT></TD>%n",
           html::escape_html_meta_chars(html_output::nick_name(name)));
    format(s, "    <TD><FONT COLOR = \"navy\">%1</FONT></TD>%n",
           html::escape_html_meta_chars(
               db::timestamp_string(timestamp, inspection_configuration::inspection().diffable_output)));
    format(s, "  </TR>%n");
}

// A file with the nick name "Foo.C" gets the key "foo", so names that differ just in case or
// extension compare equal.
std::string root_key(const db::gen_file_record& g) {
    std::string key = utils::files::get_file_root(html_output::nick_name(db::text(g.file_name)));
    for (char& c : key) c = utils::strings::to_lower(c);
    return key;
}
}  // namespace

// Writes one table cell without row tags; the caller opens and closes the row around it.
void gen_key_for_old_new(out_stream& s, db::inspection_id_type old_inspection_id) {
    const bool diffable = inspection_configuration::inspection().diffable_output;
    format(s, "  <TD align=\"right\"><FONT SIZE=\"-1\"><B>base = </B>");
    format(s, "%1  (id #%2)</FONT></TD>%n",
           db::the_handle().date_and_time_of_inspection(old_inspection_id, diffable),
           db::image(old_inspection_id, diffable));
}

void put_all_source_timestamps(out_stream& s, const db::source_history_record& file_rec,
                               db::gen_file_seqs::seq generated_source_list) {
    format(s, "<TABLE>%n");
    put_source_timestamp(s, db::text(db::the_handle().source_file_name(file_rec)), db::text(file_rec.file_timestamp));
    for (const db::gen_file_record& g : db::gen_file_seqs::view(generated_source_list))
        put_source_timestamp(s, db::text(g.file_name), db::text(g.file_timestamp));
    format(s, "</TABLE>%n");
}

db::gen_file_seqs::seq sort_root_source_files(db::gen_file_seqs::seq s) {
    std::vector<db::gen_file_record> v = db::gen_file_seqs::elements(s);
    std::stable_sort(v.begin(), v.end(),
                     [](const db::gen_file_record& a, const db::gen_file_record& b) { return root_key(a) < root_key(b); });
    return db::gen_file_seqs::to_seq(std::span<const db::gen_file_record>(v));
}

}  // namespace st::html_listings
