#include "programs/trindle/trindle.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "be/be_messages/message_input_output.hpp"
#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/db.hpp"
#include "db/xml.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "programs/trindle/annotations_child.hpp"
#include "st/expected_statistics.hpp"
#include "st/html_listings/listing_driver.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "st/program_startup.hpp"
#include "st/race_post_html.hpp"
#include "st/run_context.hpp"
#include "st/source_listings.hpp"
#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/timing.hpp"

namespace trindle {

namespace {

namespace args = db::command_arguments;
namespace errors = utils::program_exit::errors;
namespace impure = std_output::impure;
namespace mio = be::be_messages::message_input_output;
namespace startup = st::program_startup;
namespace es = st::expected_statistics;
using st::inspection_configuration::inspection;
using st::inspection_configuration::is_partitioned_inspection;
using utils::spellings::intern;
using utils::spellings::is_proper_spelling;

std::string image(std::int64_t i) { return std::to_string(i); }

bool boolean_option(args::lister_boolean_options o) {
    return args::lister_args::get_opt(args::result(), o).value_or(false);
}

void log_line(std::string_view text) {
    if (inspection().logging_output) st::logging::add_to_log_file(text);
}

// The run totals.
struct totals {
    std::int64_t class_included = 0;
    std::int64_t file_skips = 0;
    std::int64_t proc_skips = 0;
    std::int64_t mem_use = 0;
    std::int64_t num_errors = 0;
    std::int64_t source_lines = 0;
    std::int64_t elapsed_time = 0;
};

utils::natural natural_of(std::int64_t v) {
    return static_cast<utils::natural>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
}

// The state of one run.
class run_state {
public:
    void run();

private:
    void pass_1();
    void open_database();
    void pass_2();
    void read_one_file(int file_number, const std::string& name);
    // Status 29, and the failure of the output of the partition (or message
    // file) of that number, or of the run's when 0, in the log or on
    // standard error.
    void output_failed(std::int64_t number, const std::string& information);
    void keep_run_settings();
    void apply_options_over_record();
    void html();
    void write_pages(std::int32_t p, const std::function<void()>& write);
    void pages_failed(std::int32_t p, std::exception_ptr failure);
    // The pages and folders of pages that the step of partition p left out
    // (st::page_files): each costs no other page, and is named.
    void pages_not_written(std::int32_t p);
    // The list folder, when the listings of partition p found something
    // the run did not make at its name: every listing is left out, and
    // the folder named once, as a page left out is.
    void listings_not_written(std::int32_t p);
    bool last_partition_failed() const;
    void finish_database();
    void check_expected_statistics();
    void closing_lines();
    // The run's report settings, built by the first page step that asks;
    // their window id goes into the inspection record the database keeps.
    const st::run_settings& report_settings();

    // Partition p's entry of partition_success, checked (CONSTRAINT_ERROR
    // outside 1 .. partition_count).
    std::vector<bool>::reference success_of(std::int32_t p);

    bool use_odbc_ = false;
    db::xml::xml_db_handle handle_;
    // The handle in use for the run, set when the database is opened.
    db::db_handle* database_ = nullptr;
    std::string message_directory_;
    std::vector<std::string> message_files_;
    std::int32_t partition_count_ = 0;
    std::int32_t first_good_partition_ = 0;
    std::int32_t last_good_partition_ = 0;
    std::vector<bool> partition_success_;
    // Unpartitioned runs: whether the last message file read in pass 2 was
    // processed without failure.
    bool last_file_succeeded_ = false;
    // Unpartitioned runs: whether the messages of the message file could not
    // be read in pass 2, so that the run has no messages to report.
    bool last_read_failed_ = false;
    totals totals_;
    // The paths of the run's text listings, chosen one message file at a
    // time in pass 2 and decided for the whole run after it.
    st::page_paths::listing_paths listing_paths_;
    // The list folder, when the listings left it out (st::page_files
    // output_folder); the HTML step leaves it out too.
    st::page_files::pages_not_written listings_not_written_;
    std::optional<st::run_settings> report_settings_;
    // What the HTML step of every partition reports from.
    std::optional<st::run_context> run_context_;
    bool database_successfully_updated_ = false;
    // Whether standard error has named a file of the pages that could not
    // be written.
    bool unwritten_page_named_ = false;
};

std::vector<bool>::reference run_state::success_of(std::int32_t p) {
    if (p < 1 || p > static_cast<std::int32_t>(partition_success_.size()))
        utils::exceptions::raise_exception<utils::constraint_error>(
            "partition " + image(p) + " not in 1 .. " + image(partition_success_.size()));
    return partition_success_[static_cast<std::size_t>(p - 1)];
}

void run_state::pass_1() {
    const auto file_count = static_cast<std::int32_t>(message_files_.size());
    startup::read_inspection_records(message_files_, [&](int) {
        auto& c = inspection();
        if (first_good_partition_ == 0) first_good_partition_ = c.partition_number;
        last_good_partition_ = c.partition_number;
        if (c.partition_count > partition_count_) {
            partition_count_ = c.partition_count;
        } else if (c.partition_count > 0 && file_count > partition_count_) {
            impure::put_line_err("More auditra msgs files than partitions. Cleanup old files.");
            utils::program_exit::update_error_status_and_exit_program(errors::fatal_internal_error);
        }
        if (partition_count_ <= 1 && c.num_class_files_included == 0) {
            impure::put_line("No output generated.");
            utils::program_exit::exit_program();
        }
    });
}

void run_state::open_database() {
    auto& c = inspection();
    if (c.logging_output) {
        st::logging::set_log_file(false);
        const std::string now = utils::timing::image(utils::timing::clock());
        st::logging::add_to_log_file(is_proper_spelling(c.database_path)
                                         ? "Generating Output and Updating Database at " + now
                                         : "Generating Output at " + now);
        st::logging::close_log_file();
    }
    if (c.partial_inspection) c.database_path = utils::spellings::no_spelling;
    const bool show = !c.minimize_screen_output && is_proper_spelling(c.database_path);
    if (show) impure::put_string("Reading/Initializing Historical Database\r");
    database_ = &db::the_handle();
    database_->init_inspection();
    if (!c.minimize_screen_output && is_proper_spelling(inspection().database_path))
        impure::put_string("\r\r");
}

// A record read (in full or in part) names its own output directory and
// logging (or none): the run's output stays in the message directory, and
// a log that -log started stays on.
void run_state::keep_run_settings() {
    startup::set_output_directory(message_directory_);
    if (boolean_option(args::lister_boolean_options::LOG_OPTION))
        inspection().logging_output = true;
}

void run_state::apply_options_over_record() {
    auto& c = inspection();
    const args::arguments& options = args::result();
    keep_run_settings();
    if (c.partial_inspection) {
        c.database_path = utils::spellings::no_spelling;
    } else if (const auto cutoff = args::lister_args::get_opt(
                   options, args::lister_natural_options::CUTOFF_OPTION)) {
        c.cutoff_id = *cutoff;
    }
    if (boolean_option(args::lister_boolean_options::ANNOTATIONS_OPTION))
        c.annotation_report = true;
    if (const auto& patterns = args::lister_args::get_opt(
            options, args::lister_string_options::MESSAGE_PATTERNS_FILE_OPTION))
        c.message_patterns_path = intern(*patterns);
    startup::apply_message_quantity_options();
    if (boolean_option(args::lister_boolean_options::DBG_DIFF_OPTION)) c.diffable_output = true;
}

void run_state::read_one_file(int file_number, const std::string& name) {
    utils::storage_management::subpools::subpool region("Current_File_Pool");
    utils::storage_management::varying_pools::within_pool in_region(region);
    utils::messages::message_pool messages(intern("Current_File_Pool"));
    bool messages_read = false;
    startup::guarded(
        [&] {
            // The file's messages are listed and in the database when the
            // call ends.
            mio::freed_at_end read;
            {
                utils::timing::timer timer("Time to read xml_file");
                read.record = mio::read_all_messages(name, &messages);
            }
            messages_read = true;
            const mio::inspection_info_record& result = read.record;
            apply_options_over_record();
            // A source file of it left out.
            for (const std::exception_ptr& refused : result.refused_files)
                output_failed(file_number, startup::exception_information(refused));
            auto& c = inspection();
            if (!mio::is_empty(result.all_messages) || c.partition_number == last_good_partition_) {
                if (result.default_lang != st::languages::all_source_language::UNDEFINED_LANGUAGE)
                    st::languages::set_current_language(result.default_lang);
                startup::init_message_patterns();
                if (c.logging_output) {
                    st::logging::add_to_log_file(is_partitioned_inspection()
                                                     ? "Generating text listings for partition  " +
                                                           image(c.partition_number)
                                                     : std::string("Generating text listings"));
                    st::logging::close_log_file();
                }
                st::source_listings::lister_all_files(*result.all_messages, listing_paths_,
                                                      &listings_not_written_);
                es::expected_stats_file_name() = c.expected_stats_file_name;
                db::reinit_partition_files();
                utils::timing::timer timer("Time to add info for the files of one partition");
                startup::add_one_file_info_to_db(*database_, *result.all_messages);
            }
            if (is_partitioned_inspection()) {
                success_of(c.partition_number) = true;
                // Made by the first partition to get here, whichever failed
                // before it.
                if (st::race_post_html::rc_summary() == nullptr)
                    st::race_post_html::initialize_error_tally(c.partition_count);
                using be::be_messages::be_message_subkind;
                st::race_post_html::rc_summary_array races;
                races[be_message_subkind::UNLOCKED_REENTRANT_UPDATE_ERROR] =
                    c.num_unlocked_reentrant_update_error;
                races[be_message_subkind::UNLOCKED_SHARED_DAEMON_UPDATE_ERROR] =
                    c.num_unlocked_shared_daemon_update_error;
                races[be_message_subkind::MISMATCHED_LOCKED_UPDATE_ERROR] =
                    c.num_mismatched_locked_update_error;
                st::race_post_html::save_error_tally(c.partition_number, races,
                                                     c.num_reentrant_entry_points,
                                                     c.num_daemon_entry_points);
            }
            totals_.class_included += c.num_class_files_included;
            totals_.file_skips += c.num_class_files_skipped;
            totals_.proc_skips += c.num_proc_skipped;
            totals_.mem_use = std::max<std::int64_t>(totals_.mem_use, c.mem_use);
            totals_.elapsed_time += c.elapsed_time;
            totals_.source_lines += c.approx_num_source_lines_total;
            last_file_succeeded_ = true;
        },
        [&](const std::string& information) {
            last_read_failed_ = !messages_read;
            keep_run_settings();
            output_failed(file_number, information);
        });
}

void run_state::output_failed(std::int64_t number, const std::string& information) {
    utils::program_exit::update_error_status(errors::recoverable_internal_error);
    const bool partitioned = is_partitioned_inspection() && number > 0;
    if (inspection().logging_output) {
        st::logging::add_to_log_file(partitioned ? "Problem in partition " + image(number) + " : " +
                                                       information
                                                 : "Problem generating output: " + information);
    } else {
        impure::put_line_err(partitioned
                                 ? "Error generating output for partition " + image(number) + "."
                                 : std::string("Error generating output."));
        impure::put_line_err(information);
    }
}

void run_state::pass_2() {
    int file_number = 0;
    for (const std::string& name : message_files_) {
        ++file_number;
        // A file that vanished since pass 1 is passed over; it says nothing
        // about any partition (its number is no partition number).
        if (!utils::files::file_exists(name)) continue;
        last_file_succeeded_ = false;
        last_read_failed_ = false;
        read_one_file(file_number, name);
        listings_not_written(inspection().partition_number);
    }
    // Every file of the run is listed: each listing takes the path the
    // history and the run's files decide for it.  One that cannot, or the
    // entry in the way of its folder, is named on standard error as a page
    // that cannot be written is (no partition failed), and the others are
    // moved all the same.
    startup::guarded(
        [&] {
            startup::name_pages_not_written(
                st::source_listings::move_listings_to_their_paths(listing_paths_),
                "Problem generating output: ");
        },
        [&](const std::string& information) { output_failed(0, information); });
}

void run_state::html() {
    // A partitioned inspection none of whose records could be read has no
    // partition to write pages for: there is no partition 0.
    if (is_partitioned_inspection() && first_good_partition_ == 0) return;
    // Counted in a wider type, so the count stops at the last partition
    // whatever its number.
    for (std::int64_t number = first_good_partition_; number <= last_good_partition_; ++number) {
        const auto p = static_cast<std::int32_t>(number);
        startup::guarded(
            [&] {
                auto& c = inspection();
                c.partition_number = p;
                if (is_partitioned_inspection() && !success_of(p)) return;
                // The report of messages that could not be read would show
                // nothing of them and fail for want of a source language.
                if (!is_partitioned_inspection() && last_read_failed_) return;
                if (c.logging_output) {
                    if (!is_partitioned_inspection() || p == c.partition_count)
                        st::logging::add_to_log_file("Generating html listings");
                    st::logging::close_log_file();
                }
                write_pages(p, [&] {
                    utils::timing::timer timer("Time to generate listings for one partition");
                    // The run's context is built by the first partition's
                    // step, when the whole inspection is in the database.
                    if (!run_context_) {
                        run_context_.emplace(*database_, database_->current_id(),
                                             db::determine_inspection_id_for_old(),
                                             &st::output_paths::current(), report_settings());
                        // What the listings left out of the list folder
                        // (the folder itself) the text overview leaves out
                        // too, without naming it again.
                        const std::string& list = st::output_paths::current().list_directory();
                        if (listings_not_written_.left_out(list))
                            run_context_->pages_not_written()->leave_out_folder(list);
                    }
                    totals_.num_errors = st::html_listings::gen_listings_from_database(
                        *run_context_, p, partition_success_, last_good_partition_);
                });
                if (run_context_) {
                    // The count stored with the inspection is the step's,
                    // whichever of its pages could be written.
                    if (const std::optional<int> counted =
                            run_context_->listing_step().total_errors)
                        totals_.num_errors = *counted;
                    pages_not_written(p);
                }
            },
            [&](const std::string& information) { output_failed(p, information); });
    }
}

// Writes pages of the report; a failure fails the partition's pages and
// the run goes on.
void run_state::write_pages(std::int32_t p, const std::function<void()>& write) {
    try {
        write();
    } catch (const utils::program_exit::exit_request&) {
        throw;
    } catch (...) {
        pages_failed(p, std::current_exception());
    }
}

// Whether the failure is a file that the system would not create or
// write (a full disk, say), a folder of the pages that it would not make
// (one it may not write into, a name too long, a file at its name), or a
// place the output refuses to write through; the failure names the file
// and the reason.
bool is_unwritten_file(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const utils::cannot_create_file&) {
        return true;
    } catch (const utils::file_already_exists&) {
        return true;
    } catch (const utils::program_error& e) {
        const std::string message = e.message();
        return message.find(": cannot write") != std::string::npos ||
               message.find(": cannot close") != std::string::npos;
    } catch (const utils::failed& e) {
        return e.message().starts_with(" mkdir ");
    } catch (...) {
    }
    return false;
}

// Status 29; the reason goes to the log, or with logging off to standard
// error.  A page that could not be written may have taken the page of an
// earlier run with it, so standard error names the first such file all
// the same.
void run_state::pages_failed(std::int32_t p, std::exception_ptr failure) {
    utils::program_exit::update_error_status(errors::recoverable_internal_error);
    // Something in the way (html/ itself, which fails every partition's
    // step and the race summaries) is named once in the run.
    if (!st::page_files::first_naming(failure)) return;
    const std::string information = startup::exception_information(failure);
    log_line("Error generating output for partition " + image(p) + " : " + information);
    impure::put_line_err(
        "A problem was encountered generating html output. The output may be malformed or "
        "incomplete.");
    if (!inspection().logging_output) {
        impure::put_line_err(information);
    } else if (!unwritten_page_named_ && is_unwritten_file(failure)) {
        unwritten_page_named_ = true;
        impure::put_line_err(information);
    }
}

void run_state::pages_not_written(std::int32_t p) {
    if (!run_context_) return;
    startup::name_pages_not_written(run_context_->take_pages_not_written(),
                                    "Error generating output for partition " + image(p) + " : ");
}

void run_state::listings_not_written(std::int32_t p) {
    if (const std::exception_ptr failure = listings_not_written_.take_output_folder_failure())
        startup::name_pages_not_written(
            {failure}, "Error generating output for partition " + image(p) + " : ");
}

bool run_state::last_partition_failed() const {
    if (!is_partitioned_inspection()) return !last_file_succeeded_;
    const std::int32_t p = last_good_partition_;
    return p < 1 || p > static_cast<std::int32_t>(partition_success_.size()) ||
           !partition_success_[static_cast<std::size_t>(p - 1)];
}

void run_state::finish_database() {
    if (last_partition_failed()) {
        log_line("Last partition failed. Database not updated");
        impure::put_line_err("Last partition failed. Database not updated");
        return;
    }
    bool reason_told = false;
    startup::guarded(
        [&] {
            try {
                database_->finish_inspection(
                    natural_of(totals_.class_included), natural_of(totals_.file_skips),
                    natural_of(totals_.mem_use), natural_of(totals_.num_errors),
                    natural_of(totals_.source_lines), natural_of(totals_.elapsed_time));
            } catch (const db::xml::database::life_cycle::not_updated_told&) {
                reason_told = true;
                throw;
            }
            database_successfully_updated_ = true;
        },
        [&](const std::string& information) {
            database_successfully_updated_ = false;
            utils::program_exit::update_error_status(errors::recoverable_internal_error);
            log_line("Database not updated: " + information);
            impure::put_line_err("Database not updated");
            // Without a log the reason (the file and the system's words)
            // would be told nowhere, unless the write said it already.
            if (!inspection().logging_output && !reason_told) impure::put_line_err(information);
        });
    // The race summaries are pages of the report like the partitions'.
    if (is_partitioned_inspection()) {
        st::page_files::pages_not_written* const not_written =
            run_context_ ? run_context_->pages_not_written() : nullptr;
        write_pages(last_good_partition_, [&] {
            st::race_post_html::gen_race_partitions_summary_file(report_settings(), not_written);
            st::race_post_html::gen_race_partitions(report_settings(), not_written);
        });
        pages_not_written(last_good_partition_);
    }
}

void run_state::check_expected_statistics() {
    std::int64_t failing_partitions = 0;
    for (std::int64_t p = 1; p <= inspection().partition_count; ++p)
        if (p > static_cast<std::int64_t>(partition_success_.size()) ||
            !partition_success_[static_cast<std::size_t>(p - 1)])
            ++failing_partitions;
    es::measured_stats_map measured{};
    auto set = [&measured](es::measured_stats_enum s, std::int64_t v) {
        es::at(measured, s) =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX));
    };
    set(es::measured_stats_enum::SECONDS, totals_.elapsed_time);
    set(es::measured_stats_enum::KBYTES, totals_.mem_use);
    set(es::measured_stats_enum::ERRORS, totals_.num_errors);
    set(es::measured_stats_enum::FILE_SKIPS, totals_.file_skips);
    set(es::measured_stats_enum::PROC_SKIPS, totals_.proc_skips);
    set(es::measured_stats_enum::INCLUDES, totals_.class_included);
    set(es::measured_stats_enum::PARTITIONS, inspection().partition_count);
    set(es::measured_stats_enum::PARTITIONS_SKIPPED, failing_partitions);
    set(es::measured_stats_enum::ESTIMATED_SOURCE_LINES, totals_.source_lines);
    try {
        es::check_expected_stats(measured);
    } catch (const utils::file_not_found&) {
    } catch (const es::measured_stats_too_good_to_be_true&) {
    } catch (const es::measured_stats_got_worse&) {
    }
}

const st::run_settings& run_state::report_settings() {
    if (!report_settings_) {
        report_settings_ = st::run_settings::of_configuration();
        // The database keeps, with the inspection, the window id its pages
        // were written with (the annotation report's pages take it up).
        const std::string& id = report_settings_->window_id;
        auto& buffer = inspection().unique_window_id_buffer;
        std::copy_n(id.begin(), std::min(id.size(), buffer.size()), buffer.begin());
    }
    return *report_settings_;
}

void run_state::closing_lines() {
    const auto& c = inspection();
    if (c.logging_output) {
        st::logging::add_to_log_file("Done at " + utils::timing::image(utils::timing::clock()));
        st::logging::add_to_log_file("Inspected approximately " + image(totals_.source_lines) +
                                     " lines");
        if (is_partitioned_inspection())
            st::logging::add_to_log_file("Processed a total of " + image(totals_.class_included) +
                                         " classes.");
        if (totals_.proc_skips > 0)
            st::logging::add_to_log_file("Skipped " + image(totals_.proc_skips) + " methods.");
        if (totals_.file_skips > 0)
            st::logging::add_to_log_file("Skipped " + image(totals_.file_skips) + " classes.");
        st::logging::close_log_file();
    }
    startup::clear_progress_line();
    if (is_partitioned_inspection()) {
        std::string line = "Processed a total of " + image(totals_.class_included) + " classes";
        if (totals_.file_skips > 0) line += "; Skipped " + image(totals_.file_skips);
        if (totals_.proc_skips > 0) line += "; Ignored " + image(totals_.proc_skips) + " methods";
        line += ".";
        impure::put_line_err(line);
    }
}

void run_state::run() {
    use_odbc_ = args::debug_flag_is_on("odbc", false);
    utils::program_exit::reset_status();
    inspection().split_output_context = true;
    utils::timing::timing_enabled = false;

    message_directory_ = startup::check_plain_arguments(startup::trindle_program);
    // Everything the run writes lies under the message directory, from the
    // first log line on, whatever the records name.
    st::output_paths::set_message_directory(message_directory_);
    message_files_ = startup::find_message_files(message_directory_);
    pass_1();

    startup::log_arguments(startup::trindle_program);
    inspection().output_only = boolean_option(args::lister_boolean_options::OUTPUT_ONLY_OPTION);
    be::be_messages::set_dbg_diff(inspection().diffable_output);
    startup::set_output_directory(message_directory_);
    startup::start_log_when_requested();
    partition_success_.assign(static_cast<std::size_t>(std::max<std::int32_t>(partition_count_, 0)),
                              false);
    startup::install_database_handle(handle_, use_odbc_);
    open_database();

    pass_2();
    html();
    finish_database();

    if (inspection().annotation_report && database_successfully_updated_) {
        if (!inspection().minimize_screen_output) impure::put_string("\r\r");
        run_annotations_subprocess();
    }
    check_expected_statistics();
    startup::check_folders_written();
    closing_lines();
    utils::program_exit::exit_program();
}

}  // namespace

void run() {
    // The run's pool and state live on the heap and are never destroyed: the
    // program ends by an exit request, and globals may still point into them.
    static auto* const lister_pool =
        new utils::storage_management::subpools::subpool("Lister_Pool");
    utils::storage_management::varying_pools::within_pool in_lister(*lister_pool);
    static auto* const state = new run_state();
    state->run();
}

}  // namespace trindle
