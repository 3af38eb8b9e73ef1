// The one step every page of the report is written through, both programs'
// pages alike: each page of a source file, each annotation page, each
// overview page, the partition lists, list/overview.txt, the copies of the
// installation's files and the folders they lie in.
//
// Something the run did not make at a page's name (a folder, say), or on
// its way, keeps that one page from being written, and no other; so does a
// write that fails for that page alone (a page too large for the run's
// file size limit, an I/O error), which leaves no part of it: the page
// is left out and its failure, which names it and gives the reason, is
// kept for the program to name on standard error; every other page,
// listing and overview is written as it would be without it.  A folder of
// pages that cannot be made (a file at a package folder's name) costs only
// what lies below it: its failure is kept once, and the pages below it are
// left out without being tried; so does a folder of pages the run may not
// enter or write into (one someone else made at its name).  What a page
// writer puts into a page left out goes nowhere, so the writer runs as it
// would for a page written, and nothing it counts or stores depends on
// which pages were written.
//
// The output folders themselves (html/, list/) are the step's, not one
// page's: one that cannot be made fails the step, but only once the step
// has gone on without what lies below it (see output_folder).  A full
// disk, or a spent quota, fails the step at once: every page after it
// would fail as well.
//
// trindle and the annotation report it starts keep one account of what
// they named (first_naming): each entry in the way is named once in the
// run, with its reason, whichever program met it.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/output/streams/files.hpp"

namespace st::page_files {

// The pages and folders of pages a run left out, with their failures.
class pages_not_written {
public:
    // The page or folder `name` was not written: the failure, which names
    // it and gives the reason, is kept to be named (once for each name).
    void add(std::string_view name, std::exception_ptr failure);
    // Nothing at or below `folder` is written any more; a failure is kept
    // only by `add`.
    void leave_out_folder(std::string_view folder);
    // Whether the page or folder at `name` is left out: it was not written
    // before, or it lies at or below a folder left out.
    bool left_out(std::string_view name) const;

    // The failures kept since the last call, in the order met.
    std::vector<std::exception_ptr> take() { return std::exchange(failures_, {}); }

    // The failure of an output folder (see output_folder) kept for the step
    // that met it, or null; the step raises it once it is done.
    std::exception_ptr take_output_folder_failure() {
        return std::exchange(output_folder_failure_, nullptr);
    }
    void output_folder_failed(std::exception_ptr failure) {
        if (!output_folder_failure_) output_folder_failure_ = std::move(failure);
    }

private:
    std::vector<std::exception_ptr> failures_;
    // The names of the pages and folders left out.
    std::vector<std::string> names_;
    std::exception_ptr output_folder_failure_;
};

// Makes the folder of pages `folder`, and those above it, when missing.
// Whether it is there: when something the run did not make keeps it (or
// the first folder on its way that is missing or no folder) from being
// made, that folder is left out, its failure kept in `not_written` (with
// its name and the reason), and false; a folder left out before gives
// false at once.  Without `not_written` the failure is raised.
bool page_folder(std::string_view folder, pages_not_written* not_written);

// Makes the output folder `folder` (html/ or list/), when missing; a folder
// there that the run may not enter or write into is as much in the way as
// a file there ("Permission denied").  When it cannot be made, its failure
// is raised, unless `not_written` is given: then the failure is kept there
// for the step to raise at its end
// (pages_not_written::take_output_folder_failure), nothing below the folder
// is written meanwhile, and false.
bool output_folder(std::string_view folder, pages_not_written* not_written);

// Whether the failure of an entry in the way (a page, a folder of pages, an
// output folder that could not be made or written through) is named for
// the first time in the run, by this program or the other: from now on it
// counts as named (utils::output::guarded_folders::first_naming).  A
// failure of another kind is always to be named.
bool first_naming(std::exception_ptr failure);

// A page created at `name` (the file replaced).  When the system will not
// create it there (UTILS.CANNOT_CREATE_FILE: a folder at its name, a file
// or a link on its way) and `not_written` is given, the failure is kept
// there and what the page writer puts is dropped; without `not_written`
// the failure is raised.  When the page's folder is one the run may not
// enter or write into, that folder is kept as the failure instead, and
// left out with every page below it.  A page whose name not_written leaves
// out is not tried.  The page is closed with
// utils::output::streams::files::close.  A write or the close that fails
// for the page alone (utils::output::files::write_failure, not disk_full)
// is kept in `not_written` the same way, the page removed and the rest of
// what the writer puts dropped; a full disk, and any failure without
// `not_written`, is raised as for any file.
class page_file final : public utils::output::streams::files::stream {
public:
    page_file(std::string_view name, pages_not_written* not_written);
    page_file(const page_file&) = delete;
    page_file& operator=(const page_file&) = delete;
    ~page_file() override;

    void flush() override;
    void close_file() override;

private:
    // Keeps the failure of a write or close that is the page's alone, and
    // drops the page.
    void leave_out(std::exception_ptr failure);

    pages_not_written* not_written_;
};

}  // namespace st::page_files
