// Another folder in place of one removed, with the same device and inode
// number: the file system hands a freed number out again, so folders are
// made beside the removed one until one gets it, and that one is moved to
// its name.  A run that tells its folders by their numbers alone takes it
// for the folder it wrote into.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// Removes the folder at `folder` with everything in it and puts at its name
// an empty folder that has the number the removed one had.  Whether one
// got it within `tries` folders made (the other folders made are removed
// again; when none got it, nothing is at the name).  Runs in the process
// that calls it, with its user's rights: the folder above must be one it
// may write in.
inline bool replace_with_folder_of_the_same_number(const std::filesystem::path& folder,
                                                   int tries = 2000) {
    namespace fs = std::filesystem;
    struct stat was {};
    if (::lstat(folder.c_str(), &was) != 0 || !S_ISDIR(was.st_mode)) return false;
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) return false;
    std::vector<fs::path> made;
    bool got = false;
    for (int n = 1; n <= tries && !got; ++n) {
        const fs::path candidate = folder.string() + ".same" + std::to_string(n);
        if (::mkdir(candidate.c_str(), 0777) != 0) break;
        struct stat now {};
        if (::lstat(candidate.c_str(), &now) == 0 && now.st_dev == was.st_dev &&
            now.st_ino == was.st_ino) {
            got = ::rename(candidate.c_str(), folder.c_str()) == 0;
            if (got) continue;
        }
        made.push_back(candidate);
    }
    for (const fs::path& other : made) ::rmdir(other.c_str());
    return got;
}

}  // namespace test_support
