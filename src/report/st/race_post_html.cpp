/*
 * Keeps one process-wide tally of race-condition numbers per partition and writes two HTML pages
 * from it. The tally must be made first with a partition count. Each partition's numbers are then
 * saved into its slot, and the page functions read the slots at the end. Both page classes follow
 * the same path: the constructor sets up the page file, and a single write() pushes fixed text and
 * filled-in templates through a stream in page order, then closes the file. Asking for a page or
 * saving numbers before the tally exists raises a constraint_error.
 */
#include "st/race_post_html.hpp"

#include <string>

#include "st/html_output/page_stream.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"

namespace st::race_post_html {

namespace {

using be::be_messages::be_message_subkind;
using utils::natural;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using namespace ps::writing;

// Constexpr so that the static_asserts below can search the page texts at compile time.
constexpr bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The fixed text of the two pages in page order.  The frames the pages
// load into are named by the window id: "race_obj_frame_" and
// "race_summary_frame_" followed by it here, the partition list's frame as
// html_output names it.  Lines longer than the source allows are split
// into adjacent literals.

// ---- race_part_summary.html: the numbers per partition

constexpr section summary_title = R"html(<TITLE>Race Condition Partition Summary</TITLE>
)html";

// %1 the window id, %2 the partition list's frame.
constexpr page_template<script_string, script_string> summary_script =
    R"html(<SCRIPT TYPE="text/javascript">
<!--
  function part_sum_click(obj_file, which_elem, part_list_anchor)
  {
    top.race_obj_frame_%1.location.href = obj_file;
    top.%2.location.hash = )html"
    "\n"
    R"html(      '#' + part_list_anchor;
    top.opener.top.highlight_window_element(
      top.%2, which_elem);
  }
//-->
</SCRIPT>
)html";

// Closes the head element, so the title and the script have to be put before it.
constexpr section summary_body = R"html(</HEAD><BODY BGCOLOR="#FFFFFF">
<CENTER><H2>Race Condition Partition Summary</H2>
<BR></CENTER>
)html";

constexpr section no_race_conditions =
    R"html(<CENTER><H3>No race conditions detected in any partitions.</H3></CENTER>
)html";

// The first four headings span both header rows, the fourth being an empty spacer column. The last
// heading spans three columns, which the subkind headings of the second row fill. Every data row
// therefore needs seven cells: three, the spacer, and three counts.
constexpr section summary_table_head = R"html(<TABLE WIDTH="90%" BORDER="1">
<TR>
<TH ROWSPAN='2'>Partition</TH>
<TH ROWSPAN='2'>reentrant entry points</TH>
<TH ROWSPAN='2'>daemon entry points</TH><TH ROWSPAN='2'></TH>
<TH COLSPAN='3'>possible race conditions</TH>
</TR><TR>
)html";

// %1 a race-condition subkind as the reader knows it.
constexpr page_template<html_text> subkind_heading = R"html(<TH>%1</TH>
)html";

constexpr section summary_table_head_end = R"html(
</TR>
)html";

// %1 the partition's number, %2 the window id, %3 and %4 its reentrant and
// daemon entry points.
constexpr page_template<number, attribute, number, number> partition_summary_row =
    R"html(<TR>
  <TD align="center"><A HREF="race_cond_frameset_%1.html" TARGET="race_summary_frame_%2" )html"
    R"html(onClick="part_sum_click('race_objs_%1.html','E%1', %1)"> Partition %1</A></TD>
  <TD align="center">%3</TD>
  <TD align="center">%4</TD><TD></TD>
)html";

// %1 the partition's possible race conditions of one subkind.
constexpr page_template<number> race_condition_count = R"html(  <TD align="center">%1</TD>
)html";

// Ends the row that partition_summary_row leaves open so that the counts can be added to it.
constexpr section partition_summary_row_end = R"html(</TR>
)html";

constexpr section summary_table_end = R"html(</TABLE>
)html";

constexpr section summary_end = R"html(</BODY></HTML>
)html";

// ---- partitions.html: the list of partitions

constexpr section partitions_title = R"html(<TITLE>Partitions</TITLE>
)html";

// %1 the window id.
constexpr page_template<script_string> partitions_scripts = R"html(<SCRIPT TYPE="text/javascript">
<!--
  function partition_onload()
  {
    top.opener.top.highlight_window_element(window, "E9999");
  }
//-->
</SCRIPT>
<SCRIPT TYPE="text/javascript">
<!--
  function partition_click(summary_file, which_elem)
  {
    top.race_summary_frame_%1.location.href = summary_file;
    top.opener.top.highlight_window_element(
      window, which_elem);
  }
//-->
</SCRIPT>
</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="partition_onload();">
<H3>Partitions</H3>
<TABLE BORDER="0">
)html";
// The script spells the element id out as a literal. This stops the build when the constant
// changes and the text does not.
static_assert(contains(partitions_scripts.text(), id_for_race_part_summary));

// %1 the window id.
constexpr page_template<attribute> partitions_summary_link =
    R"html(<TR><TD><A ID="ID_E9999" )html"
    R"html(HREF="about:blank" TARGET="race_obj_frame_%1" )html"
    R"html(onClick="partition_click('race_part_summary.html','E9999')">)html"
    R"html(Partitions&nbsp;Summary</A></TD></TR>
)html";
// The same guard for the link, whose id, blank target and summary page name are all literals in
// the template.
static_assert(contains(partitions_summary_link.text(), id_for_race_part_summary));
static_assert(contains(partitions_summary_link.text(), blank_file_name));
static_assert(contains(partitions_summary_link.text(), race_part_summary_file_name));

// %1 the partition's number, %2 the window id.
constexpr page_template<number, attribute> partition_link =
    R"html(
<TR><TD><A NAME="%1" ID="ID_E%1" HREF="race_objs_%1.html" TARGET="race_obj_frame_%2" )html"
    R"html(onClick="partition_click('race_cond_frameset_%1.html', 'E%1')">)html"
    R"html(Partition %1</A></TD></TR>)html";

// %1 the partition's number.
constexpr page_template<number> skipped_partition = R"html(
<TR><TD>Partition %1 (skipped)</TD></TR>)html";

constexpr section partitions_end = R"html(
</TABLE></BODY></HTML>
)html";

// Gives the pointer by reference, so that initialize_error_tally and reset can replace it through
// this one function.
error_tally_record*& tally() {
    static error_tally_record* the_tally = nullptr;  // never destroyed
    return the_tally;
}

error_tally_record& existing_tally() {
    error_tally_record* t = tally();
    if (t == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("no race-condition tally yet");
    return *t;
}

// The distance from the first race subkind is the index into counts, so the three subkinds must
// stay adjacent in the enumeration and in the order of race_subkinds: the first gives 0, the third
// 2. The check comes first because a subkind before the first would make the unsigned subtraction
// wrap round.
std::size_t race_slot(be_message_subkind s) {
    if (!be::be_messages::is_race_condition_subkind(s))
        utils::exceptions::raise_exception<utils::constraint_error>("not a race-condition subkind");
    return static_cast<std::size_t>(s) - static_cast<std::size_t>(race_subkinds[0]);
}

const std::string& html_dir() { return output_paths::current().html_directory(); }

// The summary page, one pass.
class summary_page {
public:
    // Keeps references to the tally and the settings, so both must outlive the page object, and
    // the tally must not be replaced or reset while it is in use.
    summary_page(const error_tally_record& tally, const run_settings& settings,
                 const std::string& name, page_files::pages_not_written* not_written)
        : tally_(tally), settings_(settings), file_(name, not_written) {}

    void write() {
        const std::string& id = settings_.window_id;
        s_.put(ps::page_opening);
        s_.put(summary_title);
        s_.put(summary_script, id, settings_.part_list_frame_name());
        s_.put(summary_body);
        gen_race_part_summary_table(id);
        s_.put(summary_end);
        files::close(file_);
    }

private:
    void gen_race_part_summary_table(std::string_view id) {
        // Decided before the table head is put, so the page has either the sentence or a whole
        // table. Entry points count too: a partition with 2 reentrant entry points and no race
        // conditions still brings up the table.
        if (all_zero()) {
            s_.put(no_race_conditions);
            return;
        }
        s_.put(summary_table_head);
        for (be_message_subkind k : race_subkinds)
            s_.put(subkind_heading, be::be_messages::readable_subkind(k));
        s_.put(summary_table_head_end);
        for (natural n = 1; n <= tally_.num_partitions; ++n) {
            const std::size_t i = tally_.slot(n);
            // Partitions that were not saved or have only zeros get no row, so the numbers shown
            // may have gaps, such as 1 followed by 4.
            if (!tally_.success[i] || partition_total(i) == 0) continue;
            s_.put(partition_summary_row, n, id, tally_.reent_count[i], tally_.daemon_count[i]);
            for (be_message_subkind k : race_subkinds)
                s_.put(race_condition_count, tally_.each_partition[i][k]);
            s_.put(partition_summary_row_end);
        }
        s_.put(summary_table_end);
    }

    // The five numbers of partition slot i added up (wide, so large counts
    // cannot wrap round to zero).
    long long partition_total(std::size_t i) const {
        // The cast on the first operand makes the whole addition long long; casting only the
        // result would be too late.
        long long total = static_cast<long long>(tally_.reent_count[i]) + tally_.daemon_count[i];
        for (natural c : tally_.each_partition[i].counts) total += c;
        return total;
    }

    // Does not look at success, since an unsaved partition holds zeros. With no partitions the
    // loop does not run and the answer is true.
    bool all_zero() const {
        for (natural n = 1; n <= tally_.num_partitions; ++n)
            if (partition_total(tally_.slot(n)) != 0) return false;
        return true;
    }

    const error_tally_record& tally_;
    const run_settings& settings_;
    // Declared before s_, which is built on it; members are initialized in declaration order.
    page_files::page_file file_;
    ps::stream s_{file_};
};

// The partition list, one pass.
class partitions_page {
public:
    partitions_page(const error_tally_record& tally, const run_settings& settings,
                    const std::string& name, page_files::pages_not_written* not_written)
        : tally_(tally), settings_(settings), file_(name, not_written) {}

    void write() {
        const std::string& id = settings_.window_id;
        s_.put(ps::page_opening);
        s_.put(partitions_title);
        s_.put(partitions_scripts, id);
        s_.put(partitions_summary_link, id);
        for (natural n = 1; n <= tally_.num_partitions; ++n) {
            // The link for partition 3 carries NAME="3". The summary page's row for partition 3
            // sets this frame's hash to '#3', so the two templates must keep the same numbering.
            if (tally_.success[tally_.slot(n)])
                s_.put(partition_link, n, id);
            else
                s_.put(skipped_partition, n);
        }
        s_.put(partitions_end);
        files::close(file_);
    }

private:
    const error_tally_record& tally_;
    const run_settings& settings_;
    page_files::page_file file_;
    ps::stream s_{file_};
};

}  // namespace

natural& rc_summary_array::operator[](be_message_subkind s) { return counts[race_slot(s)]; }
natural rc_summary_array::operator[](be_message_subkind s) const { return counts[race_slot(s)]; }

// A negative count becomes 0. The vectors take their size from the num_partitions member, not from
// the parameter, so it must stay the first member declared.
error_tally_record::error_tally_record(natural partition_count)
    : num_partitions(partition_count < 0 ? 0 : partition_count),
      each_partition(static_cast<std::size_t>(num_partitions)),
      daemon_count(static_cast<std::size_t>(num_partitions), 0),
      reent_count(static_cast<std::size_t>(num_partitions), 0),
      success(static_cast<std::size_t>(num_partitions), false) {}

// With 4 partitions, 1 gives index 0 and 4 gives index 3, while 0 and 5 raise.
std::size_t error_tally_record::slot(natural part_num) const {
    if (part_num < 1 || part_num > num_partitions)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "partition " + utils::image(part_num) + " outside 1 .. " +
            utils::image(num_partitions));
    return static_cast<std::size_t>(part_num - 1);
}

// The pointer is valid only until the next initialize_error_tally or reset, both of which delete
// the record.
const error_tally_record* rc_summary() { return tally(); }

void initialize_error_tally(natural partition_count) {
    // Built before the old tally is deleted, so if memory runs out here the earlier tally stays in
    // place.
    error_tally_record* fresh = new error_tally_record(partition_count);
    delete tally();
    tally() = fresh;
}

void save_error_tally(natural part_num, const rc_summary_array& part_sum, natural num_reent,
                      natural num_daemon) {
    error_tally_record& t = existing_tally();
    // Both checks, for a tally and for the number, are done before the first assignment. Saving
    // the same partition again replaces its earlier numbers.
    const std::size_t i = t.slot(part_num);
    t.each_partition[i] = part_sum;
    t.daemon_count[i] = num_daemon;
    t.reent_count[i] = num_reent;
    t.success[i] = true;
}

void gen_race_partitions_summary_file(const run_settings& settings,
                                      page_files::pages_not_written* not_written) {
    const error_tally_record& t = existing_tally();
    const std::string dir = html_dir();
    // Done before the page object is made, because its file goes into this folder.
    // gen_race_partitions does not make the folder, so running this function first provides it.
    utils::files::make_directory_if_nonexistent(dir);
    summary_page(t, settings, dir + "/" + std::string(race_part_summary_file_name), not_written)
        .write();
}

void gen_race_partitions(const run_settings& settings, page_files::pages_not_written* not_written) {
    const error_tally_record& t = existing_tally();
    partitions_page(t, settings, html_dir() + "/" + std::string(race_partitions_file_name),
                    not_written)
        .write();
}

// Deleting a null pointer does nothing, so this may be called without a tally or twice in a row.
// Afterwards a new initialize_error_tally is needed before numbers can be saved.
void reset() {
    delete tally();
    tally() = nullptr;
}

}  // namespace st::race_post_html
