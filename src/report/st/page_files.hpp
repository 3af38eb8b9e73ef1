// The files of a source file's pages.  Something the run did not make at a
// page's name (a folder, say) keeps that one page from being written, and
// no other: the run names the page and writes every other page, listing
// and overview as it would without it.
#pragma once

#include <exception>
#include <string_view>
#include <vector>

#include "utils/output/streams/files.hpp"

namespace st::page_files {

// The failures of the pages that could not be created, each naming the
// page and giving the reason, in the order met.
using pages_not_written = std::vector<std::exception_ptr>;

// A page created at `name` (the file replaced).  When the system will not
// create it there (UTILS.CANNOT_CREATE_FILE: a folder at its name, a file
// or a link on its way) and `not_written` is given, the failure is added
// to it and what the page writer puts is dropped; without `not_written`
// the failure is raised.  The page is closed with
// utils::output::streams::files::close, whose failures (a full disk) are
// raised as for any file.
class page_file final : public utils::output::streams::files::stream {
public:
    page_file(std::string_view name, pages_not_written* not_written);
    page_file(const page_file&) = delete;
    page_file& operator=(const page_file&) = delete;
    ~page_file() override;

    void flush() override;
};

}  // namespace st::page_files
