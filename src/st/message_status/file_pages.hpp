// The two status pages of one source file: <nick>-status.html, a sortable,
// filterable table with one row per shown message in which the reader
// records a verdict and a comment (kept by the report window's script, never
// read back), and <nick>-msgmap.html, whose script hands the list of the
// file's shown messages to the report window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "utils/output/streams/files.hpp"

namespace st::message_status::html {

using severity = be::be_messages::message_severity_level;

// Whether a stored message gets a row and a map entry: a warning or check
// that is not informational, of level LOW to HIGH, printable at that level.
bool is_shown_message(const db::message_record& msg, severity level);

// What one row and one map entry show of a message.
struct status_row {
    db::message_id_type message_id = 0;
    // The index shared by every row of the message's line; empty when the
    // source is not available.
    std::string unique_id;
    int line = 0;
    std::string procedure;  // the display name of the message's procedure
    be::be_messages::be_message_subkind kind = be::be_messages::be_message_subkind::PRECONDITION_CHECK;
    severity level = severity::LOW;
    std::string text;
    std::string first_appearance;
    bool is_new = false;  // shown with "+" in the history column
};

// The heading's inspection keys, as shown (under diffable output
// "0000-00-00" and "???").
struct status_heading {
    std::string current_date_and_time;
    std::string current_id_image;
    // The base inspection's start time and id image when a history
    // database is in use.
    std::optional<std::pair<std::string, std::string>> base;
};

// One pass over both pages of a file; the files are created (replacing
// earlier ones) by the constructor and closed by finish.
class file_status_pages {
public:
    // page_dir: the directory of the file's pages; frameset: the file's
    // frameset path from the html folder (its key in the report window);
    // prefix_back: the way back to the html folder from page_dir.
    file_status_pages(std::string_view page_dir, std::string_view nick, std::string_view frameset,
                      std::string_view prefix_back);

    void start(const status_heading& heading);
    // A row of a current message.
    void message_row(const status_row& row);
    // A row of a message no longer present: disabled controls, "-" in the
    // history column, no link on the id; line_text stands in the line column.
    void dropped_row(const status_row& row, std::string_view line_text);
    void map_entry(const status_row& row);
    void finish();

private:
    void status_field(const status_row& row, bool disabled);
    void method_field(const status_row& row);
    void last_three_fields(const status_row& row);
    void filter_checkbox(std::string_view name, std::string_view value, std::string_view title);

    std::string nick_;
    std::string frameset_;
    std::string prefix_back_;
    utils::output::streams::files::stream status_;
    utils::output::streams::files::stream map_;
};

}  // namespace st::message_status::html
