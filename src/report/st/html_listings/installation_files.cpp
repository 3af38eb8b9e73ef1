#include "st/html_listings/installation_files.hpp"

#include <algorithm>

#include "st/html_output/page_stream.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/files/wildcards.hpp"
#include "utils/input/whole.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings {

namespace {

namespace ps = html_output::page_stream;
namespace files = utils::output::streams::files;

constexpr std::string_view console_help_file_name =
    page_paths::report_page_name(page_paths::report_page::CONSOLE_HELP);
constexpr std::string_view console_help_folder_name = "AuditraConsoleHelp_files";

// The user guide's place holder when the installation has none.
constexpr ps::section missing_help_page =
    R"html(Error : UserGuide.html was missing from installation directory when the Auditra was run.
)html";
static_assert(missing_help_page.text().find(help_file_name) != std::string_view::npos);

}  // namespace

void copy_in_files_from_release_area(const run_context& run, const std::string& html_dir) {
    const auto page = [&](std::string_view name) { return html_dir + "/" + std::string(name); };
    const std::string& installation = run.settings().installation_directory;
    // The installation's file folder/name; built by appending, as g++ 12
    // warns of a false overlap on concatenation here.
    const auto installed = [&](std::string_view folder, std::string_view name) {
        std::string path = installation;
        path += folder;
        path += name;
        return path;
    };
    page_files::pages_not_written* const not_written = run.pages_not_written();
    // A copy is a page of the report: written through the page step, after
    // its original was read.
    const auto copy_to = [&](const std::string& from, const std::string& to) {
        const std::string contents = utils::input::whole::read_file(from);
        page_files::page_file file(to, not_written);
        file.put_chars(contents);
        files::close(file);
    };
    const auto copy = [&](std::string_view folder, std::string_view name) {
        copy_to(installed(folder, name), page(name));
    };
    if (utils::files::file_exists(installed("/doc/", help_file_name))) {
        copy("/doc/", help_file_name);
    } else {
        page_files::page_file file(page(help_file_name), not_written);
        ps::stream(file).put(missing_help_page);
        files::close(file);
    }
    // The console help page, then every regular file of its folder in
    // name order; a missing page or folder ends this copy.
    try {
        copy("/doc/", console_help_file_name);
        const std::string folder = page(console_help_folder_name);
        const std::string to = folder + "/";
        const std::string from = installed("/doc/", console_help_folder_name) + "/";
        page_files::page_folder(folder, not_written);
        utils::files::name_list entries;
        utils::files::unordered_expand_wildcard(from, "*", false, false, entries);
        std::sort(entries.begin(), entries.end());
        for (const std::string& e : entries)
            if (!utils::files::is_directory(from + e)) copy_to(from + e, to + e);
    } catch (const utils::file_not_found&) {
    }
    copy("/javascript/", "index.js");
    copy("/javascript/", "style.css");
    copy("/doc/", "seal.gif");
    if (run.settings().gen_message_status) copy("/doc/", "editicon.gif");
}

}  // namespace st::html_listings
