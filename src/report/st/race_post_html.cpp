#include "st/race_post_html.hpp"

#include <string>

#include "st/html_output.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings/html.hpp"

namespace st::race_post_html {

namespace {

using be::be_messages::be_message_subkind;
using utils::natural;
using utils::messages::format;
namespace files = utils::output::streams::files;
namespace html = utils::strings::html;

error_tally_record*& tally() {
    static error_tally_record* the_tally = nullptr;  // never destroyed
    return the_tally;
}

error_tally_record& existing_tally() {
    error_tally_record* t = tally();
    if (t == nullptr) utils::exceptions::raise_exception<utils::constraint_error>("no race-condition tally yet");
    return *t;
}

std::size_t race_slot(be_message_subkind s) {
    if (!be::be_messages::is_race_condition_subkind(s))
        utils::exceptions::raise_exception<utils::constraint_error>("not a race-condition subkind");
    return static_cast<std::size_t>(s) - static_cast<std::size_t>(race_subkinds[0]);
}

const std::string& html_dir() { return output_paths::current().html_directory(); }

// The frame names, each ending in the window id.
std::string race_obj_frame_name() { return "race_obj_frame_" + html_output::unique_window_id(); }
std::string race_summary_frame_name() { return "race_summary_frame_" + html_output::unique_window_id(); }

// The summary page, one pass.
class summary_page {
public:
    summary_page(const error_tally_record& tally, const std::string& name) : tally_(tally), s_(name) {}

    void write() {
        format(s_, html_output::page_start("<TITLE>Race Condition Partition Summary</TITLE>%n"));
        gen_partition_summary_click();
        format(s_, "</HEAD><BODY BGCOLOR=\"#FFFFFF\">%n");
        format(s_, "<CENTER><H2>Race Condition Partition Summary</H2>%n<BR></CENTER>%n");
        gen_race_part_summary_table();
        format(s_, "</BODY></HTML>%n");
        files::close(s_);
    }

private:
    void gen_partition_summary_click() {
        format(s_,
               "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function part_sum_click(obj_file, which_elem, part_list_anchor)%n"
               "  {%n    top.%1.location.href = obj_file;%n    top.%2.location.hash = %n      '#' + part_list_anchor;%n"
               "    top.opener.top.highlight_window_element(%n      top.%2, which_elem);%n  }%n//-->%n</SCRIPT>%n",
               race_obj_frame_name(), html_output::part_list_frame_name());
    }

    void gen_race_part_summary_table() {
        if (all_zero()) {
            format(s_, "<CENTER><H3>No race conditions detected in any partitions.</H3></CENTER>%n");
            return;
        }
        format(s_, "<TABLE WIDTH=\"90%%\" BORDER=\"1\">%n");
        format(s_, "<TR>%n<TH ROWSPAN='2'>Partition</TH>%n");
        format(s_,
               "<TH ROWSPAN='2'>reentrant entry points</TH>%n<TH ROWSPAN='2'>daemon entry points</TH>"
               "<TH ROWSPAN='2'></TH>%n");
        format(s_, "<TH COLSPAN='3'>possible race conditions</TH>%n</TR><TR>%n");
        for (be_message_subkind k : race_subkinds)
            format(s_, "<TH>%1</TH>%n", html::escape_html_meta_chars(be::be_messages::readable_subkind(k)));
        format(s_, "%n</TR>%n");
        for (natural n = 1; n <= tally_.num_partitions; ++n) {
            const std::size_t i = tally_.slot(n);
            if (!tally_.success[i] || partition_total(i) == 0) continue;
            const std::string number = utils::image(n);
            format(s_,
                   "<TR>%n  <TD align=\"center\"><A HREF=\"race_cond_frameset_%1.html\" TARGET=\"%2\" "
                   "onClick=\"part_sum_click('race_objs_%1.html','E%1', %1)\"> Partition %1</A></TD>%n",
                   number, html::escape_html_meta_chars(race_summary_frame_name()));
            format(s_, "  <TD align=\"center\">%1</TD>%n", utils::image(tally_.reent_count[i]));
            format(s_, "  <TD align=\"center\">%1</TD><TD></TD>%n", utils::image(tally_.daemon_count[i]));
            for (be_message_subkind k : race_subkinds)
                format(s_, "  <TD align=\"center\">%1</TD>%n", utils::image(tally_.each_partition[i][k]));
            format(s_, "</TR>%n");
        }
        format(s_, "</TABLE>%n");
    }

    // The five numbers of partition slot i added up (wide, so large counts
    // cannot wrap round to zero).
    long long partition_total(std::size_t i) const {
        long long total = static_cast<long long>(tally_.reent_count[i]) + tally_.daemon_count[i];
        for (natural c : tally_.each_partition[i].counts) total += c;
        return total;
    }

    bool all_zero() const {
        for (natural n = 1; n <= tally_.num_partitions; ++n)
            if (partition_total(tally_.slot(n)) != 0) return false;
        return true;
    }

    const error_tally_record& tally_;
    files::stream s_;
};

// The partition list, one pass.
class partitions_page {
public:
    partitions_page(const error_tally_record& tally, const std::string& name) : tally_(tally), s_(name) {}

    void write() {
        format(s_, html_output::page_start("<TITLE>Partitions</TITLE>%n"));
        format(s_,
               "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function partition_onload()%n  {%n"
               "    top.opener.top.highlight_window_element(window, \"%1\");%n  }%n//-->%n</SCRIPT>%n",
               id_for_race_part_summary);
        format(s_,
               "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function partition_click(summary_file, which_elem)%n  {%n"
               "    top.%1.location.href = summary_file;%n    top.opener.top.highlight_window_element(%n"
               "      window, which_elem);%n  }%n//-->%n</SCRIPT>%n",
               race_summary_frame_name());
        format(s_, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"partition_onload();\">%n");
        format(s_, "<H3>Partitions</H3>%n<TABLE BORDER=\"0\">%n");
        gen_link_for_race_part_summary();
        for (natural n = 1; n <= tally_.num_partitions; ++n) {
            const std::string number = utils::image(n);
            if (tally_.success[tally_.slot(n)])
                format(s_,
                       "%n<TR><TD><A NAME=\"%1\" ID=\"ID_E%1\" HREF=\"%2\" TARGET=\"%3\" "
                       "onClick=\"partition_click('%4', 'E%1')\">Partition %1</A></TD></TR>",
                       number, "race_objs_" + number + ".html", html::escape_html_meta_chars(race_obj_frame_name()),
                       "race_cond_frameset_" + number + ".html");
            else
                format(s_, "%n<TR><TD>Partition %1 (skipped)</TD></TR>", number);
        }
        format(s_, "%n</TABLE></BODY></HTML>%n");
        files::close(s_);
    }

private:
    void gen_link_for_race_part_summary() {
        format(s_,
               "<TR><TD><A ID=\"ID_%3\" HREF=\"%2\" TARGET=\"%1\" "
               "onClick=\"partition_click('%4','%3')\">Partitions&nbsp;Summary</A></TD></TR>%n",
               html::escape_html_meta_chars(race_obj_frame_name()), blank_file_name, id_for_race_part_summary,
               race_part_summary_file_name);
    }

    const error_tally_record& tally_;
    files::stream s_;
};

}  // namespace

natural& rc_summary_array::operator[](be_message_subkind s) { return counts[race_slot(s)]; }
natural rc_summary_array::operator[](be_message_subkind s) const { return counts[race_slot(s)]; }

error_tally_record::error_tally_record(natural partition_count)
    : num_partitions(partition_count < 0 ? 0 : partition_count),
      each_partition(static_cast<std::size_t>(num_partitions)),
      daemon_count(static_cast<std::size_t>(num_partitions), 0),
      reent_count(static_cast<std::size_t>(num_partitions), 0),
      success(static_cast<std::size_t>(num_partitions), false) {}

std::size_t error_tally_record::slot(natural part_num) const {
    if (part_num < 1 || part_num > num_partitions)
        utils::exceptions::raise_exception<utils::constraint_error>("partition " + utils::image(part_num) +
                                                                    " outside 1 .. " + utils::image(num_partitions));
    return static_cast<std::size_t>(part_num - 1);
}

const error_tally_record* rc_summary() { return tally(); }

void initialize_error_tally(natural partition_count) {
    error_tally_record* fresh = new error_tally_record(partition_count);
    delete tally();
    tally() = fresh;
}

void save_error_tally(natural part_num, const rc_summary_array& part_sum, natural num_reent, natural num_daemon) {
    error_tally_record& t = existing_tally();
    const std::size_t i = t.slot(part_num);
    t.each_partition[i] = part_sum;
    t.daemon_count[i] = num_daemon;
    t.reent_count[i] = num_reent;
    t.success[i] = true;
}

void gen_race_partitions_summary_file() {
    const error_tally_record& t = existing_tally();
    html_output::gen_unique_window_id();
    const std::string dir = html_dir();
    utils::files::make_directory_if_nonexistent(dir);
    summary_page(t, dir + "/" + std::string(race_part_summary_file_name)).write();
}

void gen_race_partitions() {
    const error_tally_record& t = existing_tally();
    html_output::gen_unique_window_id();
    partitions_page(t, html_dir() + "/" + std::string(race_partitions_file_name)).write();
}

void reset() {
    delete tally();
    tally() = nullptr;
}

}  // namespace st::race_post_html
