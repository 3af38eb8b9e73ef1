// Source files read from an archive: the input is the archive, and each of
// its first members is read as a source named "<archive>/<member>".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "st/lister_utils.hpp"
#include "utils/zip_files.hpp"

namespace {
// Enough to reach a damaged member behind good ones.
constexpr std::size_t members_read = 8;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive = fuzz_support::write_input("sources.jar", data, size);
    std::vector<std::string> members;
    fuzz_support::refusal_allowed([&] {
        utils::zip_files::get_zip_file(archive).expand_wildcard("*", true, false, false, members);
    });
    // A member that is not there, and then those that are.
    fuzz_support::refusal_allowed(
        [&] { (void)st::lister_utils::read_source_file(archive + "/absent.java"); });
    for (std::size_t i = 0; i < members.size() && i < members_read; ++i) {
        fuzz_support::refusal_allowed(
            [&] { (void)st::lister_utils::read_source_file(members[i]); });
    }
    // The next input is a new archive under the same name.
    utils::zip_files::close_all();
    return 0;
}
