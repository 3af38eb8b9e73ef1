#include "st/page_files.hpp"

#include "utils/exceptions.hpp"

namespace st::page_files {

namespace files = utils::output::streams::files;

page_file::page_file(std::string_view name, pages_not_written* not_written) {
    try {
        files::create(*this, name);
    } catch (const utils::cannot_create_file&) {
        if (not_written == nullptr) throw;
        not_written->push_back(std::current_exception());
    }
}

page_file::~page_file() {
    // What a page that was never created holds goes nowhere, also at the
    // end of its scope.
    if (f.fd == -1) empty_buffer();
}

void page_file::flush() {
    if (f.fd == -1) {
        empty_buffer();
        return;
    }
    files::stream::flush();
}

}  // namespace st::page_files
