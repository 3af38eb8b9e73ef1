// The race-condition summaries of a partitioned inspection: the numbers of
// reentrant and daemon entry points and of possible race conditions of each
// kind, collected partition by partition during the run, and the two pages
// written from them at its end into the html folder: partitions.html, the
// list of partitions shown in the partition-list frame, and
// race_part_summary.html, a table of the numbers per partition.  The pages
// link to race_cond_frameset_N.html and race_objs_N.html of partition N,
// which nothing here writes.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "be/be_messages.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"
#include "utils/utils.hpp"

namespace st::race_post_html {

// The numbers of possible race conditions of each race-condition subkind
// (UNLOCKED_REENTRANT_UPDATE_ERROR .. MISMATCHED_LOCKED_UPDATE_ERROR) in one
// partition.  Any other subkind is a CONSTRAINT_ERROR.
struct rc_summary_array {
    std::array<utils::natural, 3> counts{};
    utils::natural& operator[](be::be_messages::be_message_subkind s);
    utils::natural operator[](be::be_messages::be_message_subkind s) const;
};

// The race-condition subkinds in enumeration order.
inline constexpr std::array<be::be_messages::be_message_subkind, 3> race_subkinds = {
    be::be_messages::be_message_subkind::UNLOCKED_REENTRANT_UPDATE_ERROR,
    be::be_messages::be_message_subkind::UNLOCKED_SHARED_DAEMON_UPDATE_ERROR,
    be::be_messages::be_message_subkind::MISMATCHED_LOCKED_UPDATE_ERROR,
};

// The numbers of partitions 1 .. num_partitions; a partition that was not
// saved keeps zero counts and success false.  Element 0 of each vector
// stands for partition 1; use the accessors, which check the number.
struct error_tally_record {
    explicit error_tally_record(utils::natural partition_count);

    utils::natural num_partitions;
    std::vector<rc_summary_array> each_partition;
    std::vector<utils::natural> daemon_count;
    std::vector<utils::natural> reent_count;
    std::vector<bool> success;

    // Index of partition part_num; CONSTRAINT_ERROR outside 1 .. num_partitions.
    std::size_t slot(utils::natural part_num) const;
};

inline constexpr std::string_view race_part_summary_file_name =
    page_paths::report_page_name(page_paths::report_page::RACE_PART_SUMMARY);
// The element id of the summary link in the partition list.
inline constexpr std::string_view id_for_race_part_summary = "E9999";
inline constexpr std::string_view blank_file_name = "about:blank";
inline constexpr std::string_view race_partitions_file_name =
    page_paths::report_page_name(page_paths::report_page::RACE_PARTITIONS);

// The run's tally; null until initialize_error_tally.
const error_tally_record* rc_summary();

// Makes the tally for partition_count partitions, every count 0 and every
// success flag false (replacing an earlier one).
void initialize_error_tally(utils::natural partition_count);

// Records the numbers of partition part_num and marks it successful.  A
// part_num outside 1 .. num_partitions, or no tally yet, is a
// CONSTRAINT_ERROR and changes nothing.
void save_error_tally(utils::natural part_num, const rc_summary_array& part_sum,
                      utils::natural num_reent, utils::natural num_daemon);

// Writes html/race_part_summary.html (making the html
// folder when missing): a row per successful partition with any non-zero
// number, or a line saying that no partition has race conditions, with
// the run's window id.  No tally yet is a CONSTRAINT_ERROR.  Each page goes
// through the page step: one that cannot be created goes to `not_written`
// when given (st::page_files::page_file).
void gen_race_partitions_summary_file(const run_settings& settings,
                                      page_files::pages_not_written* not_written = nullptr);

// Writes html/partitions.html: the summary link, then a
// link per successful partition and a "(skipped)" line per other one.  The
// html folder must exist.  No tally yet is a CONSTRAINT_ERROR.
void gen_race_partitions(const run_settings& settings,
                         page_files::pages_not_written* not_written = nullptr);

// Forgets the tally (tests).
void reset();

}  // namespace st::race_post_html
