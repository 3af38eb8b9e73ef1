// Reading the text of a source file for the listings, also from inside a
// Java archive.
#pragma once

#include <string>
#include <string_view>

namespace st::lister_utils {

// The text given for a source file that cannot be found, with its final NUL.
inline constexpr std::string_view empty_orig_source_file =
    std::string_view(" Quillmark Auditra: No source file available. \n\0", 48);

// The whole text of the source file followed by one NUL that is not part of
// the file.  A name that leads through a ".jar/", ".zip/", ".war/" or
// ".sar/" segment names a member of that archive: an archive that cannot be
// read, or a missing member, is a failure.  Otherwise the plain file is
// read; when there is no such file the text is empty_orig_source_file.
std::string read_source_file(std::string_view fn);

}  // namespace st::lister_utils
