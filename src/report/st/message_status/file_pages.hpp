// The two status pages of one source file: <nick>-status.html, a sortable,
// filterable table with one row per shown message in which the reader
// records a verdict and a comment (kept by the report window's script, never
// read back), and <nick>-msgmap.html, whose script hands the list of the
// file's shown messages to the report window.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "st/html_output/filter_boxes.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/page_files.hpp"
#include "st/run_context.hpp"
#include "utils/output/streams/files.hpp"

namespace st::message_status::html {

using severity = be::be_messages::message_severity_level;

// Whether a stored message gets a row and a map entry: exactly when the
// tables count it, a warning or check whose level after leveling is LOW to
// HIGH (an informational kind raised to such a level included), so that
// the rows of a page agree with the counts of the status overview.
bool is_shown_message(const db::message_record& msg, severity level);

// What one row and one map entry show of a message.
struct status_row {
    db::message_id_type message_id = 0;
    // The index shared by every row of the message's line; empty when the
    // source is not available.
    std::string unique_id;
    int line = 0;
    std::string procedure;  // the display name of the message's procedure
    be::be_messages::be_message_subkind kind =
        be::be_messages::be_message_subkind::PRECONDITION_CHECK;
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
    // The run's window id, which names the report's frames and windows.
    std::string window_id;
};

// One pass over both pages of a file; the files are created (replacing
// earlier ones) by the constructor and closed by finish.
class file_status_pages {
public:
    // page_dir: the directory of the file's pages; page_name: their name
    // there without suffix; nick: the file's name as the page shows it;
    // frameset: the file's frameset path from the html folder (its key in
    // the report window); prefix_back: the way back to the html folder from
    // page_dir; not_written, when given, takes a page that cannot be
    // created (st::page_files::page_file).
    file_status_pages(std::string_view page_dir, std::string_view page_name, std::string_view nick,
                      std::string_view frameset, std::string_view prefix_back,
                      page_files::pages_not_written* not_written = nullptr);
    // The pages of a file whose pages are named after its nick name.
    file_status_pages(std::string_view page_dir, std::string_view nick, std::string_view frameset,
                      std::string_view prefix_back)
        : file_status_pages(page_dir, nick, nick, frameset, prefix_back) {}

    void start(const status_heading& heading);
    // A row of a current message.
    void message_row(const status_row& row);
    // A row of a message no longer present: disabled controls, "-" in the
    // history column, no link on the id; line_text stands in the line column.
    void dropped_row(const status_row& row, std::string_view line_text);
    void map_entry(const status_row& row);
    void finish();

private:
    // The verdict and comment controls; disabled for a dropped message.
    void status_cell(const status_row& row, bool disabled_controls);

    // The texts every row repeats, escaped once per page: the readable
    // level and kind for each place they land in, made on first use (in
    // the language current then, which the page keeps).
    struct level_texts {
        html_output::page_stream::html_text text;
        html_output::page_stream::script_in_attribute in_attribute;
        html_output::page_stream::script_string in_script;
    };
    struct kind_texts {
        html_output::page_stream::html_text text;
        html_output::page_stream::script_string in_script;
    };
    const level_texts& texts_of(severity level);
    const kind_texts& texts_of(be::be_messages::be_message_subkind kind);

    std::string nick_;
    std::string frameset_;
    std::string prefix_back_;
    // The frameset path as a script string in an attribute, as an attribute
    // and as the target of the id links; the main frame's name (known once
    // the page's window id is made, by start).
    html_output::page_stream::script_in_attribute frameset_script_;
    html_output::page_stream::attribute frameset_attribute_;
    html_output::page_stream::attribute frameset_link_;
    std::optional<html_output::page_stream::attribute> main_frame_;
    std::array<std::optional<level_texts>, 6> levels_;
    std::array<std::optional<kind_texts>, be::be_messages::subkind_count> kinds_;
    page_files::page_file status_file_;
    page_files::page_file map_file_;
    html_output::page_stream::stream status_{status_file_};
    html_output::page_stream::stream map_{map_file_};
};

// Writes the status page and the message map of one source file into
// html_file_dir, replacing earlier ones; nothing for a file without any
// counted message.  A row and a map entry for every shown message of the
// file's lines with messages, in line order; every row of one line links
// with the index of the line's first message (without source text, with
// none).  For a dropped file every row is a disabled row.  With a history
// database and a valid comparison inspection a current file's messages gone
// since then follow as disabled rows: a renamed file's from the lines of the
// dropped file (in dropped_files) it took the place of, leaving out those
// still present (listed once, as current); another file's from the
// comparison inspection's messages of its source file (the run's cache), at
// their line in the comparison version.
void process_one_file_for_message_status(run_context& run, std::string_view html_file_dir,
                                         const message_tables::source_file_tables& file,
                                         const message_tables::dropped_file_mapping* dropped_files);

}  // namespace st::message_status::html
