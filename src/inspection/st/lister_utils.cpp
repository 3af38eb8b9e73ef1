#include "st/lister_utils.hpp"

#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/whole.hpp"
#include "utils/zip_files.hpp"

namespace st::lister_utils {

static_assert(empty_orig_source_file.size() == 48 && empty_orig_source_file.back() == '\0');

std::string read_source_file(std::string_view fn) {
    const utils::files::zip_location where = utils::files::check_in_zip_archive(fn);
    if (where.is_zip) {
        const auto slash = static_cast<std::size_t>(where.slash_loc);
        const std::string_view archive = fn.substr(0, slash);
        const std::string_view member = fn.substr(slash + 1);
        return utils::zip_files::get_zip_file(archive).extract_file(member, true);
    }
    // Read at once: a source that is there costs no look before its read.
    // Only when the read fails is the file looked for, so a missing one still
    // gives the placeholder and one that is there but cannot be read still
    // fails as its read says.
    try {
        return utils::input::whole::read_file(fn, true);
    } catch (const utils::file_not_found&) {
        if (utils::files::file_exists(fn)) throw;
    }
    return std::string(empty_orig_source_file);
}

}  // namespace st::lister_utils
