#include "st/html_listings/listing_driver.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/error_history.hpp"
#include "st/html_listings/dir_lists.hpp"
#include "st/html_listings/error_history_page.hpp"
#include "st/html_listings/overview_pages.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_listings/source_pages.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_status/file_pages.hpp"
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "st/page_names.hpp"
#include "st/program_startup.hpp"
#include "st/text_listing.hpp"
#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/program_exit.hpp"
#include "utils/files/operations.hpp"
#include "utils/strings.hpp"
#include "utils/timing.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace st::html_listings {

namespace {

namespace mt = st::message_tables;
using utils::spellings::spelling;
using within_pool = utils::storage_management::varying_pools::within_pool;
using subpool = utils::storage_management::subpools::subpool;

// Progress lines on standard output: the previous line blanked out, then
// the text, ended by a carriage return without a line feed.
void progress_line(std::string_view text) {
    std::string line = "\r";
    line.append(79, ' ');
    line += '\r';
    line += text;
    line += '\r';
    std_output::impure::put_string(line);
}

std::string file_progress_text(int i, std::string_view file_name) {
    std::string number = std::to_string(i);
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    return number + ". Generating " + utils::strings::shorten(file_name, -40);
}

// The current language from the file's extension for the extent of a scope.
class language_of_file {
public:
    explicit language_of_file(std::string_view file_name) {
        st::languages::set_current_language(utils::files::get_file_ext(file_name));
    }
    language_of_file(const language_of_file&) = delete;
    language_of_file& operator=(const language_of_file&) = delete;
    ~language_of_file() { st::languages::unset_current_language(); }
};

// The leveling of one file's messages, started and finished around it.
class leveling_for_file {
public:
    leveling_for_file() { st::db_message_leveling_and_suppression::init_for_file(); }
    leveling_for_file(const leveling_for_file&) = delete;
    leveling_for_file& operator=(const leveling_for_file&) = delete;
    ~leveling_for_file() { st::db_message_leveling_and_suppression::finish_for_file(); }
};

// The per-call lists of files and directories (their records live in the
// message tables' long-lived pool).
struct file_lists {
    mt::var_file_info_seq all_files;
    mt::var_dir_seq all_dirs;
    mt::dir_to_dir_info_mapping dir_mapping;
};

// The tables of one source file (counted into its file and directory
// records) and, in the last good partition's call and while `pages`, its
// pages (gen_html_listing_from_database).  A named failure while the pages
// are written (a full disk, a source that cannot be read) is returned
// rather than raised: the file's tables are counted whatever became of its
// pages.
std::exception_ptr file_tables_and_pages(run_context& run,
                                         const db::source_history_record& file_rec,
                                         mt::file_info_ptr current_file_info,
                                         mt::dir_ptr current_dir_info,
                                         const file_messages& messages,
                                         mt::dropped_file_mapping* dropped_files, bool pages) {
    if (current_file_info == nullptr) throw utils::constraint_error("null file record");
    const bool is_dropped_file = mt::is_dropped(current_file_info->presence);
    const std::string html_file_dir = page_names::page_folder(run, file_rec);
    // A current file's line and age mappings live for the file only.
    std::optional<subpool> per_file;
    std::optional<within_pool> in_per_file;
    if (!is_dropped_file) {
        per_file.emplace("Local_Pool_Gen_Html_Listing_From_Database_Per_File");
        in_per_file.emplace(*per_file);
    }
    leveling_for_file leveling;
    const mt::file_tables tables = mt::build_message_representation_for_file(
        run, file_rec, current_file_info, current_dir_info, messages, dropped_files);
    if (is_dropped_file)
        mt::update_dropped_file_mapping(run, dropped_files, file_rec, current_file_info,
                                        tables.module_list, tables.module_mapping, tables.line_seq);
    if (!pages || !run.listing_step().is_last_good_partition()) return nullptr;
    try {
        // gen_html_listing makes html_file_dir before its first page.
        source_file_tables file_pages;
        file_pages.file_rec = &file_rec;
        file_pages.line_seq = tables.line_seq;
        file_pages.modules_in_file = tables.module_list;
        file_pages.current_file_info = current_file_info;
        file_pages.is_dropped_file = is_dropped_file;
        file_pages.message_age_mapping = tables.message_age_mapping;
        file_pages.module_mapping = tables.module_mapping;
        file_pages.dropped_messages = tables.dropped_messages;
        gen_html_listing(run, html_file_dir, file_pages);
        if (run.settings().gen_message_status) {
            // Whether the listing found the file's text.
            file_pages.source_exists =
                current_file_info->file_available != mt::availability_enum::NOT_AVAILABLE;
            st::message_status::html::process_one_file_for_message_status(
                run, html_file_dir, file_pages, dropped_files);
        }
    } catch (const utils::storage_error&) {
        throw;
    } catch (const utils::exceptions::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

// One call of the listing step.
class listing_call {
public:
    explicit listing_call(run_context& run)
        : run_(run),
          state_(run.listing_step()),
          current_id_(run.current_id()),
          comparison_id_(run.comparison_id()) {}

    int run(const std::vector<bool>& partition_success);

private:
    // The tables, pages and overviews of a call that does not repeat an
    // earlier one; the total error count.
    int write(const std::vector<bool>& partition_success);
    // Whether this call writes what an earlier call of the run already
    // wrote, its tables built from the same stored messages: a call that is
    // not the last good partition's after another such call.
    bool repeats_earlier_call() const;
    // Whether the call shows progress lines: the debug flag "progress_bar"
    // on and the run's screen output not minimized.
    bool progress_shown() const { return progress_bar_ && !run_.settings().minimize_screen_output; }
    // The rest of such a call: the progress lines of the files and the
    // partition's lists; the earlier call's total error count.
    int repeat_earlier_call();
    void handle_dropped_files();
    void generate_current_files();
    // The file versions of the inspection, in the call's pool: the list
    // goes with the call.
    db::source_history_seqs::seq files_in_call_pool(db::inspection_id_type id);
    // The tables and pages of one file, in its directory's and the run's
    // lists; once the pages of a file have failed, the tables alone.  The
    // failure of its pages, or null.
    std::exception_ptr one_file(const db::source_history_record& file_rec, spelling file_name,
                                const file_messages& messages, bool is_dropped_file);

    run_context& run_;
    listing_step_state& state_;
    const db::inspection_id_type current_id_;
    const db::inspection_id_type comparison_id_;
    bool progress_bar_ = true;
    // "Error_Msg_Pool" holds the message mappings of the call; the mappings
    // are declared after it so that they go first.
    subpool error_msg_pool_{"Error_Msg_Pool"};
    db::files_to_messages::mapping error_messages_mapping_;
    db::files_to_messages::mapping subp_annotations_mapping_;
    db::locator_to_messages::mapping annotations_mapping_;
    db::files_to_messages::mapping old_error_messages_mapping_;
    db::files_to_messages::mapping old_subp_annotations_mapping_;
    db::locator_to_messages::mapping old_annotations_mapping_;
    mt::dropped_file_mapping* the_dropped_file_mapping_ = nullptr;
    file_lists lists_;
    // The current files, in order, as generate_current_files met them.
    std::vector<spelling> current_file_names_;
    // The first failure while the pages of a file were written that is not
    // the page's alone (st::page_files): the call ends with it, but only
    // once every file's tables are counted, so that the count the run
    // stores is the same whichever page could not be written.
    std::exception_ptr pages_failure_;
};

db::source_history_seqs::seq listing_call::files_in_call_pool(db::inspection_id_type id) {
    within_pool in_error_msg_pool(error_msg_pool_);
    return run_.database().source_files_in_inspection(id);
}

std::exception_ptr listing_call::one_file(const db::source_history_record& file_rec,
                                          spelling file_name, const file_messages& messages,
                                          bool is_dropped_file) {
    const mt::dir_ptr dir_info = mt::get_dir_info(file_name, lists_.all_dirs, lists_.dir_mapping);
    const mt::file_info_ptr file_info = mt::create_new_file_info(
        run_, file_rec, dir_info, lists_.all_files,
        is_dropped_file ? mt::dropped_enum::IS_DROPPED : mt::dropped_enum::IN_CURRENT);
    language_of_file language(db::text(file_name));
    return file_tables_and_pages(run_, file_rec, file_info, dir_info, messages,
                                 the_dropped_file_mapping_, !pages_failure_);
}

// Files of the comparison inspection that are gone from the current one get
// pages from the comparison inspection's messages, before the current
// files, so that a current file taking a dropped file's page path (its
// rename) finds it.
void listing_call::handle_dropped_files() {
    if (!run_.settings().has_history_database || !db::is_valid_inspection_id(comparison_id_))
        return;
    db::db_handle& handle = run_.database();
    {
        within_pool in_error_msg_pool(error_msg_pool_);
        handle.error_messages_for_files(comparison_id_, old_error_messages_mapping_);
        handle.subp_annotations_for_files(comparison_id_, old_subp_annotations_mapping_);
        handle.annotations_for_procedures(comparison_id_, old_annotations_mapping_);
    }
    const file_messages old_messages{&old_error_messages_mapping_, &old_subp_annotations_mapping_,
                                     &old_annotations_mapping_};
    const db::source_history_seqs::seq old_files = files_in_call_pool(comparison_id_);
    for (const db::source_history_record& file_rec : db::source_history_seqs::view(old_files)) {
        if (db::is_in_range(current_id_, handle.source_file_inspection_range(file_rec))) continue;
        // A dropped file's tables stay for its rename: they live in the
        // call's pool, not in a per-file one.
        within_pool in_error_msg_pool(error_msg_pool_);
        if (std::exception_ptr failure =
                one_file(file_rec, handle.source_file_name(file_rec), old_messages, true))
            pages_failure_ = std::move(failure);
    }
}

void listing_call::generate_current_files() {
    db::db_handle& handle = run_.database();
    const file_messages messages{&error_messages_mapping_, &subp_annotations_mapping_,
                                 &annotations_mapping_};
    const db::source_history_seqs::seq files = files_in_call_pool(current_id_);
    int i = 0;
    for (const db::source_history_record& file_rec : db::source_history_seqs::view(files)) {
        ++i;
        const spelling file_name = handle.source_file_name(file_rec);
        current_file_names_.push_back(file_name);
        const auto log_failure = [&](std::exception_ptr failure) {
            if (run_.settings().logging_output)
                st::logging::add_to_log_file(
                    "Tool limitation " + st::program_startup::exception_information(failure) +
                    " encountered generating web output for " + std::string(db::text(file_name)));
        };
        try {
            if (progress_shown()) progress_line(file_progress_text(i, db::text(file_name)));
            if (std::exception_ptr failure = one_file(file_rec, file_name, messages, false)) {
                log_failure(failure);
                pages_failure_ = std::move(failure);
            }
        } catch (const utils::program_exit::exit_request&) {
            throw;
        } catch (...) {
            log_failure(std::current_exception());
            throw;
        }
    }
}

bool listing_call::repeats_earlier_call() const {
    return !state_.is_last_good_partition() && state_.earlier.written;
}

int listing_call::repeat_earlier_call() {
    if (progress_shown()) {
        int i = 0;
        for (const spelling file_name : state_.earlier.file_names)
            progress_line(file_progress_text(++i, db::text(file_name)));
    }
    if (run_.settings().partitioned) gen_partition_description(run_, state_.dropped_files);
    return state_.earlier.total_errors;
}

int listing_call::run(const std::vector<bool>& partition_success) {
    progress_bar_ = db::command_arguments::debug_flag_is_on("progress_bar", true);
    page_files::pages_not_written* const not_written = run_.pages_not_written();
    // The html folder (and the list folder, for the text overview) is the
    // call's: one that cannot be made fails the call, but only once the
    // call has gone on without what lies below it, so that its tables,
    // counts and every other file are as they would be.
    (void)not_written->take_output_folder_failure();
    page_files::output_folder(run_.paths().html_directory(), not_written);
    if (state_.first_call) {
        // Every page of the run takes its file's path from here.
        page_names::decide_page_paths(run_);
        set_up_dropped_files_set(state_.dropped_files, run_);
        state_.first_call = false;
    }
    const int total_errors =
        repeats_earlier_call() ? repeat_earlier_call() : write(partition_success);
    if (const std::exception_ptr failure = not_written->take_output_folder_failure())
        std::rethrow_exception(failure);
    return total_errors;
}

int listing_call::write(const std::vector<bool>& partition_success) {
    the_dropped_file_mapping_ = mt::new_empty_dropped_file_mapping();

    {
        utils::timing::timer t("Time to handle dropped files");
        handle_dropped_files();
    }
    // Every call builds every file's tables from the stored messages, so
    // that the overviews any call writes count every message; only the last
    // good partition's call writes the pages of single files.
    {
        db::db_handle& handle = run_.database();
        within_pool in_error_msg_pool(error_msg_pool_);
        handle.error_messages_for_files(current_id_, error_messages_mapping_);
        handle.subp_annotations_for_files(current_id_, subp_annotations_mapping_);
        handle.annotations_for_procedures(current_id_, annotations_mapping_);
    }
    {
        utils::timing::timer t("Time to generate listings");
        generate_current_files();
    }
    mt::overview_lists lists;
    {
        utils::timing::timer t("Time to generate html overviews");
        lists = mt::finish_overview_preparation(lists_.all_files, lists_.all_dirs);
        // Counted before any overview is written: what the run stores with
        // the inspection does not depend on which pages could be written.
        state_.total_errors = st::text_listing::total_now_count(lists.all_files);
        if (pages_failure_) std::rethrow_exception(pages_failure_);
        if (run_.settings().partitioned) gen_partition_description(run_, state_.dropped_files);
        if (state_.is_last_good_partition()) {
            if (progress_shown()) progress_line("Generating Overview Output");
            // In the default language; no language is current after it.
            st::languages::language_scope language(st::languages::default_language());
            gen_html_overview_listings(run_, partition_success, lists.all_dirs, lists.all_files,
                                       the_dropped_file_mapping_);
        }
    }
    int total_errors = 0;
    {
        utils::timing::timer t("Time to generate overview.lst");
        total_errors =
            st::text_listing::gen_overview_listing(run_, lists.all_dirs, lists.all_files);
    }
    if (run_.settings().gen_message_status)
        st::message_status::html::gen_html_message_status_overview(run_, lists.all_files);
    if (run_.settings().annotation_report) gen_html_annotation_report(run_.pages_not_written());
    if (run_.settings().gen_error_history && run_.settings().has_history_database &&
        state_.is_last_good_partition()) {
        utils::timing::timer t("Time to generate error_history");
        if (progress_shown()) progress_line("Generating Message History");
        const st::error_history::error_history_result history =
            st::error_history::gen_error_history(run_, st::error_history::every_stored_inspection,
                                                 st::error_history::every_stored_inspection);
        st::languages::unset_current_language();
        gen_html_error_history_summary(run_, history.directories, history.total);
    }
    if (!state_.is_last_good_partition() && !state_.earlier.written)
        state_.earlier = {true, total_errors, std::move(current_file_names_)};
    return total_errors;
}

}  // namespace

int gen_listings_from_database(run_context& run, int partition,
                               const std::vector<bool>& partition_success,
                               int last_good_partition) {
    run.listing_step().partition = partition;
    run.listing_step().last_good_partition = last_good_partition;
    listing_call call(run);
    return call.run(partition_success);
}

void gen_html_listing_from_database(run_context& run, const db::source_history_record& file_rec,
                                    mt::file_info_ptr current_file_info,
                                    mt::dir_ptr current_dir_info, const file_messages& messages,
                                    mt::dropped_file_mapping* dropped_files) {
    if (const std::exception_ptr failure = file_tables_and_pages(
            run, file_rec, current_file_info, current_dir_info, messages, dropped_files, true))
        std::rethrow_exception(failure);
}

}  // namespace st::html_listings
