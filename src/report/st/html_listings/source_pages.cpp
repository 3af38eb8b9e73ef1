/*
 * Prepares the object that writes one source file's pages and drives the writing of the whole set.
 * gen_html_listing looks for the file's text, records in the tables whether it was found, and
 * hands both to gen_html_listing_for_source. That function builds one source_pages object, opens
 * the page files and lets the object fill them. The object takes its own copy of the tables, so
 * source_exists must be set before it is built. The listing and messages pages are open together
 * because one pass writes both.
 */
#include "st/html_listings/source_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"
#include "st/html_listings/source_pages_detail.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;

}  // namespace

// ------------------------------------------------------------ writer

source_pages::source_pages(const run_context& run, source_file_tables tables)
    : run_(run),
      t_(std::move(tables)),
      with_database_(run.settings().has_history_database),
      is_valid_baseline_(db::is_valid_inspection_id(run_.comparison_id())) {
    // The lines below dereference file_rec, so a null has to end the construction here.
    if (t_.file_rec == nullptr || t_.current_file_info == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("source pages without a file");
    nick_ = page_names::reader_name(run_, db::text(run_.database().source_file_name(*t_.file_rec)));
    page_name_ = page_names::page_name(run_, *t_.file_rec);
    back_to_html_ = file_prefix_back_to_html_dir(run_, *t_.file_rec);
    // Flattens the modules' method lists into one vector, which find_proc scans in this order when
    // there is no module mapping. The records are not owned and must outlive this object.
    for (message_tables::module_rec* mod : message_tables::module_seqs::view(t_.modules_in_file))
        for (proc_rec* p : message_tables::proc_seqs::view(mod->list_of_procs)) procs_.push_back(p);
}

std::string source_pages::frameset_name() const {
    return html_output::html_frameset_file_name(page_name_);
}
std::string source_pages::status_name() const {
    return html_output::html_status_file_name(page_name_);
}

std::string source_pages::method_name(const proc_rec& p, bool include_profile) const {
    // The plain form is asked for because the page stream escapes the name when it is written.
    return bm::procedure_name(
        p.proc_name, "",
        {.include_module = false, .include_profile = include_profile, .for_html_display = false});
}

const db::message_record* source_pages::first_message_of_line(int line) const {
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    const auto it = std::lower_bound(lines.begin(), lines.end(), line,
                                     [](const message_tables::line_with_messages_rec* r, int l) {
                                         return static_cast<int>(r->line) < l;
                                     });
    if (it == lines.end() || static_cast<int>((*it)->line) != line) return nullptr;
    const auto msgs = db::message_seqs::view((*it)->messages);
    return msgs.empty() ? nullptr : msgs.front();
}

db::gen_file_seqs::seq source_pages::generated_files() {
    // An empty result is kept as well: the optional tells "not looked up yet" from "no generated
    // files".
    if (!generated_files_) {
        const db::db_handle& h = run_.database();
        generated_files_ = sort_root_source_files(
            h.get_generated_files(run_.current_id(), h.source_file_name(*t_.file_rec)));
    }
    return *generated_files_;
}

// ------------------------------------------------------------ page set

void gen_html_listing_for_source(const run_context& run, std::string_view source_text,
                                 std::string_view html_file_dir, const source_file_tables& tables) {
    namespace files = utils::output::streams::files;
    // A page directory inside the HTML folder is made with its parents, so
    // the folder itself needs a look of its own only when it is elsewhere.
    const std::string& html_root = run.paths().html_directory();
    // The "/" test keeps a sibling from passing as a subfolder: with root "out/html", "out/html/a"
    // is inside, while "out/html2" only shares the prefix. The size test must come before the
    // index.
    if (!(html_file_dir == html_root ||
          (html_file_dir.starts_with(html_root) && html_file_dir.size() > html_root.size() &&
           html_file_dir[html_root.size()] == '/')))
        utils::files::make_directory_if_nonexistent(html_root);
    // A page, or a page folder, that cannot be created is written nowhere
    // and costs no other.
    page_files::pages_not_written* const not_written = run.pages_not_written();
    page_files::page_folder(html_file_dir, not_written);
    source_pages pages(run, tables);
    const std::string dir = std::string(html_file_dir) + "/";
    if (!tables.is_dropped_file) {
        // The frameset builds its two frame targets from page_name with the suffixes that
        // listing_name and messages_name use, so these must stay in step.
        gen_frameset_page(html_file_dir, pages.page_name(), pages.nick(), run.settings().window_id,
                          not_written);
        page_files::page_file listing(dir + pages.listing_name(), not_written);
        page_files::page_file messages(dir + pages.messages_name(), not_written);
        ps::stream listing_page(listing);
        ps::stream messages_page(messages);
        // The tables' source_exists, not the text itself, decides whether source_text is read.
        pages.write_listing_and_messages(listing_page, messages_page, source_text);
        files::close(listing);
        files::close(messages);
    }
    page_files::page_file summary(dir + pages.summary_name(), not_written);
    ps::stream summary_page(summary);
    pages.write_summary_page(summary_page);
    files::close(summary);
}

// The tables are taken by value, so source_exists changes only in this copy, while the
// availability is set through a pointer shared with the caller.
void gen_html_listing(const run_context& run, std::string_view html_file_dir,
                      source_file_tables tables) {
    const std::string name(db::text(db::source_file_long_name(run.current_id(), *tables.file_rec)));
    auto without_source = [&] {
        message_tables::set_file_availability(tables.current_file_info,
                                              message_tables::availability_enum::NOT_AVAILABLE);
        tables.source_exists = false;
        gen_html_listing_for_source(run, html_output::get_empty_orig_source_file(), html_file_dir,
                                    tables);
    };
    // A name inside an archive skips the plain file test.
    if (!utils::files::check_in_zip_archive(name).is_zip && !utils::files::file_exists(name)) {
        without_source();
        return;
    }
    try {
        std::string text = lister_utils::read_source_file(name);
        // The reader ends the text with one NUL that is not part of it.
        if (!text.empty()) text.pop_back();
        message_tables::set_file_availability(tables.current_file_info,
                                              message_tables::availability_enum::AVAILABLE);
        tables.source_exists = true;
        gen_html_listing_for_source(run, text, html_file_dir, tables);
    } catch (const utils::file_not_found&) {
        // Covers a file that passed the test above but was gone when read. The lambda sets both
        // marks itself, so nothing needs undoing first.
        without_source();
    }
}

}  // namespace st::html_listings
