// The message history of the inspections kept in the history database: for
// every inspection, the number of countable messages of each level, in total
// and per source directory, and the chart of the totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "utils/output/streams.hpp"

namespace st {
class run_context;
}

namespace st::error_history {

using severity = be::be_messages::message_severity_level;

// Counts indexed by inspection id (from .. to) and by level (LOW .. HIGH),
// all starting at zero.  An id or level outside the bounds is
// CONSTRAINT_ERROR.
class inspections_error_counts {
public:
    inspections_error_counts() = default;
    inspections_error_counts(db::inspection_id_type from, db::inspection_id_type to);

    db::inspection_id_type from() const { return from_; }
    db::inspection_id_type to() const { return to_; }
    int operator()(db::inspection_id_type id, severity level) const;
    void add_one(db::inspection_id_type id, severity level);

private:
    std::size_t index(db::inspection_id_type id, severity level) const;
    db::inspection_id_type from_ = 1;
    db::inspection_id_type to_ = 0;
    std::vector<std::int32_t> counts_;
};

struct directory_info {
    std::string dir;  // the directory part of a source file's name, with its last separator
    inspections_error_counts errors;
};
using directory_info_seqs = std::vector<directory_info>;

struct error_history_result {
    directory_info_seqs directories;  // sorted bytewise by directory
    inspections_error_counts total;
};

// Counts stored messages one by one.  A directory is listed from its first
// message on, whether that message counts or not.
class error_history_counter {
public:
    error_history_counter(db::inspection_id_type from, db::inspection_id_type to);

    // One stored message: its source file's name, whether it is a countable
    // error at its level, and the inspection ids it is present in.  Each
    // range of ids with both ends at least 1 adds one to each of its ids; a
    // range reaching below 1 is skipped whole.
    void add_message(std::string_view source_file_name, bool countable, severity level,
                     db::int_set inspection_range);

    // The counts, with the directories sorted bytewise (upper-case letters
    // before lower-case ones, a prefix first).
    error_history_result finish() &&;

private:
    error_history_result result_;
    std::unordered_map<std::string, std::size_t> directory_index_;
};

// Every stored inspection id: as `from` the first stored one, as `to` the
// current one.
inline constexpr db::inspection_id_type every_stored_inspection = 2147483647;

// Counts the stored error messages of the run's database for the
// inspections from .. to, each at the level the message patterns give it;
// the current language follows each message's file.
error_history_result gen_error_history(const run_context& run, db::inspection_id_type from,
                                       db::inspection_id_type to);

// The chart's levels, top to bottom of each bar: data set 1 HIGH, 2 MEDIUM,
// 3 LOW, with their colours.
inline constexpr severity chart_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};
inline constexpr unsigned long chart_colors[] = {0xCC3333, 0xFFFF66, 0x009966};

// Draws the totals into the GIF file output_file: one stacked 3D bar per
// inspection from total.from() to total.to(), labelled with its id, with
// "Messages" up and "Inspections" across; the title when one is given.
void total_error_count_output(const inspections_error_counts& total, std::string_view output_file,
                              int width, int length,
                              const std::optional<std::string>& title = std::nullopt);
// The same chart put into the stream `output` (a page of the report).
void total_error_count_output(const inspections_error_counts& total,
                              utils::output::streams::stream& output, int width, int length,
                              const std::optional<std::string>& title = std::nullopt);

}  // namespace st::error_history
