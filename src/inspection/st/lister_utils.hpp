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

// Walks the lines of a source text: a line ends at LF, CR, CR LF or LF CR.
class line_reader {
public:
    explicit line_reader(std::string_view source) : text_(source) {}
    bool exhausted() const { return pos_ >= text_.size(); }
    // The next line without its end; `ended` tells whether a line end
    // followed it.
    std::string_view next(bool& ended) {
        const std::size_t start = pos_;
        const char* data = text_.data();
        const std::size_t size = text_.size();
        std::size_t i = start;
        while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
        const std::string_view line = text_.substr(start, i - start);
        ended = i < size;
        if (ended) {
            const char first = data[i++];
            if (i < size && (data[i] == '\n' || data[i] == '\r') && data[i] != first) ++i;
        }
        pos_ = i;
        return line;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace st::lister_utils
