// The pages of one source file that show its messages: the message tables
// of the messages page (one table per line with messages, one per method
// header for the method's annotations) and the file summary page (check
// statistics, the method hot spots, all methods by name, and one table per
// method with messages).
//
// One writer object holds what every table of a file needs: the run (its
// current and comparison inspections, its database), the file's version and
// tables, and whether the source text was found.  The pages are written
// through the page stream, so names that come from the input (method
// names, message texts, kinds, source lines) reach a page only escaped
// for the place they land in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/lister_utils.hpp"
#include "st/message_tables.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"

namespace st::html_listings {

using message_tables::source_file_tables;
using severity = be::be_messages::message_severity_level;

// The anchor a precondition gets in its method's annotation table, which
// the precondition checks of its callers link to: the method's line and
// the precondition's index.
struct precondition_anchor {
    int method_line = 0;
    int index = 0;
};

class source_pages {
public:
    // The stream of the page a writer writes.
    using stream = html_output::page_stream::stream;

    source_pages(const run_context& run, source_file_tables tables);

    // What the pages show of the file (its nick name, with what tells it
    // from another file of that nick name: reader_name), the name of its
    // pages in their folder without suffix (the nick name unless the file
    // meets another) and the names of its pages (without directory).
    const std::string& nick() const { return nick_; }
    const std::string& page_name() const { return page_name_; }
    std::string listing_name() const {
        return page_paths::page_of(page_name_, page_paths::listing_page_suffix);
    }
    std::string summary_name() const {
        return page_paths::page_of(page_name_, page_paths::summary_page_suffix);
    }
    std::string messages_name() const {
        return page_paths::page_of(page_name_, page_paths::messages_page_suffix);
    }
    std::string frameset_name() const;
    std::string status_name() const;

    // The messages of a line, grouped by level HIGH, MEDIUM, LOW,
    // INFORMATIONAL, each group in list order; annotations and messages not
    // shown at their level are left out.  With source text the rows are
    // enclosed in a table written to `messages_page`; without it the rows
    // stand alone and carry the line.
    void print_message_block(stream& s, const message_tables::line_with_messages_rec& line_info,
                             bool source_exists);
    // The table of a method's annotations: its procedure annotation, then
    // the method's other annotations; suppressed ones are left out.
    void print_annotation_block(stream& messages_page, const db::message_record& msg,
                                const message_tables::proc_rec& this_method);
    // One message row; a precondition in an annotation table gets its
    // anchor before its kind.
    void print_entry_source_error_msg_tbl(stream& s, const db::message_record& m,
                                          bool display_line_number, int line,
                                          std::optional<precondition_anchor> anchor = std::nullopt);

    // The file summary page.
    void write_summary_page(stream& s);

    // The listing page and the messages page, in one pass over the lines
    // with messages.  With source text, `source_text` is the file's text:
    // every line is copied, a line with messages linked to its table on the
    // messages page, and a line with messages past the end of the text
    // added as a row of its own ("Other Messages") with that line's number
    // and anchor; without it the listing page holds the message tables.
    void write_listing_and_messages(stream& listing, stream& messages,
                                    std::string_view source_text);

private:
    struct line_state;
    // Where a link to the messages page leads: a source line's message
    // table, or a method's annotation table.  It names the element the
    // link is ("ID_E" or "ID_P" and the line).
    enum class link_kind { SOURCE_LINE, ANNOTATIONS };

    const message_tables::proc_rec* find_proc(const db::message_record& m) const;
    void handle_messages_for_line(stream& L, stream& M,
                                  const message_tables::line_with_messages_rec& rec,
                                  line_state& st);
    void print_header_for_method(stream& L, int n, const message_tables::proc_rec& proc,
                                 std::string_view link_to);
    // Copies the next line of the text (its number the next line's); past
    // the end of the text, an empty row numbered line_past_end when that
    // is given (a line with messages that the text does not reach).
    void copy_line(stream& L, std::string_view link_to, severity sev, bool emit_annotation_link,
                   bool is_new, bool has_informational_msg, int line_past_end = 0);
    void gen_link_to_msgfile(stream& L, std::string_view text, std::string_view link_to,
                             severity sev, int line, bool has_informational_msg, link_kind kind);
    void print_annotations_as_comments(stream& L, const message_tables::proc_rec& proc,
                                       std::string_view line_prefix, std::string_view link_to);
    // The first countable error of the records from `start_from` on, and
    // its line; false when there is none.
    bool check_error_msgs_to_print(std::size_t start_from, int& error_line) const;
    bool has_countable_error(const message_tables::line_with_messages_rec& rec, bool backwards,
                             int& error_line) const;
    void navigation(stream& M, bool before_table) const;

    // State of the listing pass.
    lister_utils::line_reader reader_{""};
    int next_source_line_ = 1;
    int error_number_ = 0;
    int prev_error_line_ = message_tables::max_line;
    int next_error_line_ = 0;
    bool is_more_errors_ = false;
    int curr_error_line_ = 0;
    const message_tables::proc_rec* current_method_ = nullptr;
    bool show_annotations_ = true;
    std::string window_id_;

private:
    // The methods of the file in module order, each module's in its order.
    message_tables::proc_seq all_procs() const;
    std::string method_name(const message_tables::proc_rec& p, bool include_profile) const;
    // The first message of the line record for `line`, or null.
    const db::message_record* first_message_of_line(int line) const;
    // The files generated from this file in the current inspection, in
    // root order: the foot of the listing page and of the summary page.
    // Looked up once, in the pool current at the first call.
    db::gen_file_seqs::seq generated_files();

    int heading_for_summary_file(stream& s);
    void build_proc_hot_spots_table(stream& s, int file_errors_that_are_checks,
                                    int total_errors_in_file);
    void heading_for_class_and_method_table(stream& s, std::string_view which, bool is_hot_spot);
    void display_proc_error_counts(stream& s, const message_tables::proc_rec& p, int proc_index);
    void put_all_procs_table(stream& s, int total_errors_in_file);
    void print_method_summaries(stream& s);
    void print_method_summary_table(stream& s, const message_tables::proc_rec& this_method,
                                    int proc_index);

    const run_context& run_;
    source_file_tables t_;
    bool with_database_;
    bool is_valid_baseline_;
    std::string nick_;
    std::string page_name_;
    std::string back_to_html_;
    std::vector<message_tables::proc_rec*> procs_;
    std::optional<db::gen_file_seqs::seq> generated_files_;
};

// Whether the method gets a summary table: it has messages, does not
// return, or fails on every call.
bool should_print_method_summary_table(const message_tables::proc_rec& p);

// Writes the pages of one source file into html_file_dir: unless the file
// is dropped, the frameset, the listing page and the messages page; the
// summary page for every file.
void gen_html_listing_for_source(const run_context& run, std::string_view source_text,
                                 std::string_view html_file_dir, const source_file_tables& tables);
// Finds the file's text (a plain file, or a member of a .jar, .zip, .war or
// .sar archive), records whether it was found, and writes the pages; a
// source that is missing, or that disappears while it is read, gives the
// pages of a file without source text.
void gen_html_listing(const run_context& run, std::string_view html_file_dir,
                      source_file_tables tables);

}  // namespace st::html_listings
