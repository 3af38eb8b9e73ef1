/*
 * Counts stored messages per inspection, level and source directory, and charts the totals.
 * gen_error_history walks the error table, levels each message and feeds an error_history_counter,
 * whose finish hands over the sorted result. The counts lie in one flat vector per directory plus
 * one for the total, all with the same id bounds. Drawing copies the totals into the arrays the
 * chart library expects and sets that library's global options, so two charts must not be drawn at
 * the same time.
 */
#include "st/error_history.hpp"

#include <algorithm>
#include <span>

#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/gdc_defaults.hpp"
#include "st/languages.hpp"
#include "st/message_tables.hpp"
#include "st/run_context.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/gdchart.hpp"
#include "utils/gdchart_options.hpp"

namespace st::error_history {

namespace {

constexpr std::size_t level_count = 3;  // LOW .. HIGH

}  // namespace

// Bounds with to below from give an empty vector, and index then rejects every id. Bounds 3 to 5
// give 3 * 3 = 9 counters.
inspections_error_counts::inspections_error_counts(db::inspection_id_type from,
                                                   db::inspection_id_type to)
    : from_(from), to_(to), counts_(to >= from ? std::size_t(to - from + 1) * level_count : 0, 0) {}

std::size_t inspections_error_counts::index(db::inspection_id_type id, severity level) const {
    if (id < from_ || id > to_ || level < severity::LOW || level > severity::HIGH)
        throw utils::constraint_error("inspection " + std::to_string(id) + " outside the counts");
    // Levels of one inspection are adjacent. With from_ = 3, inspection 5 at HIGH lands on (5 - 3)
    // * 3 + 2 = 8, the last of the nine counters for 3 to 5.
    return std::size_t(id - from_) * level_count + std::size_t(level) - std::size_t(severity::LOW);
}

int inspections_error_counts::operator()(db::inspection_id_type id, severity level) const {
    return counts_[index(id, level)];
}

void inspections_error_counts::add_one(db::inspection_id_type id, severity level) {
    ++counts_[index(id, level)];
}

error_history_counter::error_history_counter(db::inspection_id_type from,
                                             db::inspection_id_type to) {
    result_.total = inspections_error_counts(from, to);
}

void error_history_counter::add_message(std::string_view source_file_name, bool countable,
                                        severity level, db::int_set inspection_range) {
    namespace sb = utils::arithmetic::saturating_big_ints;
    std::string dir = utils::files::folder_part(source_file_name);
    // The mapped value is the list's size before the push, which is the position the new entry
    // gets. The key is a copy of dir, so dir can still be moved into the list.
    auto [it, is_new] = directory_index_.try_emplace(dir, result_.directories.size());
    if (is_new)
        result_.directories.push_back(
            {std::move(dir), inspections_error_counts(result_.total.from(), result_.total.to())});
    if (!countable) return;
    inspections_error_counts& in_directory = result_.directories[it->second].errors;
    const sb::big_int one = sb::integer_to_big_int(1);
    utils::arithmetic::number_sets::range_walk(
        inspection_range, [&](sb::big_int first, sb::big_int last) {
            if (first < one || last < one) return;
            // The end is tested after counting instead of in the loop condition, so id is not
            // incremented past the last value, which would overflow if that were the largest
            // 32-bit integer.
            for (std::int32_t id = sb::big_int_to_signed(first), end = sb::big_int_to_signed(last);;
                 ++id) {
                result_.total.add_one(id, level);
                in_directory.add_one(id, level);
                if (id == end) break;
            }
        });
}

error_history_result error_history_counter::finish() && {
    // Sorting moves the entries, which makes the positions in directory_index_ stale; the index is
    // therefore dropped and the counter is used up by this call.
    std::sort(result_.directories.begin(), result_.directories.end(),
              [](const directory_info& a, const directory_info& b) { return a.dir < b.dir; });
    directory_index_.clear();
    return std::move(result_);
}

error_history_result gen_error_history(const run_context& run, db::inspection_id_type from,
                                       db::inspection_id_type to) {
    const db::db_handle& handle = run.database();
    // The placeholder ids are resolved before the counter is built, since its vectors are sized
    // from these bounds.
    if (from == every_stored_inspection) from = handle.first_stored_id();
    if (to == every_stored_inspection) to = handle.current_id();
    error_history_counter counter(from, to);
    const std::unique_ptr<db::message_iterator> messages =
        handle.new_message_iterator(db::message_table_enum::ERROR);
    db::message_record m;
    while (messages->more()) {
        messages->get_next(m);
        const std::string_view file = db::text(handle.message_source_file(m));
        // Rules may test the current language, so it is set before the level is computed. It stays
        // at the last message's language after the loop.
        languages::set_current_language(utils::files::get_file_ext(file));
        const severity level =
            db_message_leveling_and_suppression::calculate_message_probability_level(m);
        counter.add_message(file, html_messages::message_is_countable_error(m, level), level,
                            m.inspection_range);
    }
    return std::move(counter).finish();
}

namespace {

// Draws the chart of the totals with `write`, which takes the chart
// library's arguments after the size.
template <class Write>
void draw_totals(const inspections_error_counts& total, const std::optional<std::string>& title,
                 Write write) {
    // Has to precede the assignments below, which it would otherwise overwrite.
    gdc_defaults::set_gdc_defaults();
    const int points = total.to() >= total.from() ? total.to() - total.from() + 1 : 0;

    // The library takes titles as writable char pointers and keeps them in globals after this
    // function returns; static arrays keep those pointers valid.
    static char messages[] = "Messages";
    static char inspections[] = "Inspections";
    std::string title_text = title.value_or("");
    GDC_BGColor = 0xFFFFFF;
    GDC_LineColor = 0x000000;
    GDC_GridColor = 0xFFFFFF;
    GDC_ytitle = messages;
    GDC_xtitle = inspections;
    if (title) GDC_title = title_text.data();
    GDC_requested_yinterval = 1.0f;
    GDC_stack_type = GDC_STACK_LAYER;

    std::vector<std::string> label_texts;
    std::vector<char*> labels;
    // labels points into these strings. Without the reservation a growing vector could move them,
    // and the characters of short strings with them, leaving earlier labels dangling.
    label_texts.reserve(std::size_t(points));
    // One block of points per level, in chart_levels order. With 4 inspections, MEDIUM (set 1) of
    // the third (k = 2) is at 1 * 4 + 2 = 6.
    std::vector<float> data(std::size(chart_levels) * std::size_t(points));
    for (int k = 0; k < points; ++k) {
        const db::inspection_id_type id = total.from() + k;
        label_texts.push_back(db::image(id, false));
        labels.push_back(label_texts.back().data());
        for (std::size_t set = 0; set < std::size(chart_levels); ++set)
            data[set * std::size_t(points) + std::size_t(k)] = float(total(id, chart_levels[set]));
    }
    // Copied because the chart call takes a span of mutable colours and chart_colors is constant.
    std::vector<unsigned long> colors(std::begin(chart_colors), std::end(chart_colors));
    // The title's text lives only in this call.
    struct title_reset {
        bool set;
        // Being a destructor, this also clears the global when the write throws, so it does not
        // keep pointing into title_text.
        ~title_reset() {
            if (set) GDC_title = nullptr;
        }
    } reset{title.has_value()};
    write(utils::gdchart::chart_type::GDC_3DBAR, std::span<unsigned long>(colors), points,
          int(std::size(chart_levels)), std::span<char*>(labels), std::span<float>(data));
}

}  // namespace

void total_error_count_output(const inspections_error_counts& total, std::string_view output_file,
                              int width, int length, const std::optional<std::string>& title) {
    draw_totals(total, title, [&](auto... chart) {
        utils::gdchart::write_graph(width, length, output_file, chart...);
    });
}

void total_error_count_output(const inspections_error_counts& total,
                              utils::output::streams::stream& output, int width, int length,
                              const std::optional<std::string>& title) {
    draw_totals(total, title, [&](auto... chart) {
        utils::gdchart::write_graph(width, length, output, chart...);
    });
}

}  // namespace st::error_history
