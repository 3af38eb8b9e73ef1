#include "utils/gdchart.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utils/exceptions.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams.hpp"

// This translation unit is the one that includes the chart library's header
// without GDC_LIB: the library leaves its option variables to the program,
// so including it here defines every one of them with the library's default.
// The library was built with FreeType, so its font options exist too; its
// shared object also refers to the pie-chart options, defined the same way.
extern "C" {
#define HAVE_LIBFREETYPE 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wwrite-strings"
#include <gdchart.h>
#include <gdcpie.h>
#pragma GCC diagnostic pop
}
#undef ABS
#undef MAX
#undef MIN

namespace utils::gdchart {

static_assert(static_cast<int>(chart_type::GDC_3DLINE) == GDC_3DLINE);
static_assert(static_cast<int>(chart_type::GDC_3DBAR) == GDC_3DBAR);
static_assert(static_cast<int>(stack_type::GDC_STACK_LAYER) == GDC_STACK_LAYER);

namespace {

// Raises CONSTRAINT_ERROR, naming `what`, for spans too short or a size out
// of range, before anything is drawn.
void check_chart(std::string_view what, int width, int height, std::span<unsigned long> colors,
                 int number_of_points, int number_of_data, std::span<char*> labels,
                 std::span<float> data) {
    if (number_of_points < 0 || number_of_data < 0 ||
        colors.size() < static_cast<std::size_t>(number_of_data) ||
        labels.size() < static_cast<std::size_t>(number_of_points) ||
        data.size() <
            static_cast<std::size_t>(number_of_points) * static_cast<std::size_t>(number_of_data))
        exceptions::raise_exception<constraint_error>(std::string(what) +
                                                      ": chart arrays too short");
    // The library takes the size as 16-bit values.
    if (width < 0 || width >= 32768 || height < 0 || height >= 32768)
        exceptions::raise_exception<constraint_error>(std::string(what) +
                                                      ": chart size out of range");
}

// Draws the checked chart as a GIF into `file`.
void draw(std::FILE* file, int width, int height, chart_type type_of_graph,
          std::span<unsigned long> colors, int number_of_points, int number_of_data,
          std::span<char*> labels, std::span<float> data) {
    GDC_SetColor = colors.data();
    GDC_image_type = GDC_GIF;
    GDC_out_graph(static_cast<short>(width), static_cast<short>(height), file,
                  static_cast<GDC_CHART_T>(type_of_graph), number_of_points, labels.data(),
                  number_of_data, data.data(), nullptr);
}

}  // namespace

void write_graph(int width, int height, std::string_view output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data) {
    const std::string file_name(output);
    check_chart(file_name, width, height, colors, number_of_points, number_of_data, labels, data);
    const output::files::opened_file opened =
        output::files::open_for_writing(file_name, output::files::opening::REPLACE);
    std::FILE* file = opened.fd == -1 ? nullptr : ::fdopen(opened.fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        if (opened.fd != -1) ::close(opened.fd);
        exceptions::raise_exception<cannot_create_file>(file_name + ": cannot create, " +
                                                        std::strerror(error));
    }
    // What a failure may remove: the regular file made here, no device.
    struct stat made {};
    const bool regular =
        opened.made && ::fstat(::fileno(file), &made) == 0 && S_ISREG(made.st_mode);
    errno = 0;
    draw(file, width, height, type_of_graph, colors, number_of_points, number_of_data, labels,
         data);
    // A write that failed inside the library shows in the stream's error
    // flag; the close reports what was still buffered.  A chart that was
    // not written whole is removed rather than left cut off.
    const bool write_failed = std::ferror(file) != 0;
    int error = write_failed ? errno : 0;
    const bool close_failed = std::fclose(file) != 0;
    if (close_failed) error = errno;
    if (write_failed || close_failed) {
        if (regular)
            output::guarded_folders::remove_if_same(file_name,
                                                    static_cast<unsigned long long>(made.st_dev),
                                                    static_cast<unsigned long long>(made.st_ino));
        exceptions::raise_exception<cannot_create_file>(
            file_name + ": cannot write" + (error != 0 ? exceptions::system_reason(error) : ""));
    }
}

void write_graph(int width, int height, output::streams::stream& output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data) {
    check_chart("chart", width, height, colors, number_of_points, number_of_data, labels, data);
    // Drawn into memory first: the library writes to a C stream.
    char* drawn = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&drawn, &size);
    if (memory == nullptr) exceptions::raise_exception<storage_error>("chart: no memory");
    draw(memory, width, height, type_of_graph, colors, number_of_points, number_of_data, labels,
         data);
    const bool failed = std::ferror(memory) != 0;
    const bool close_failed = std::fclose(memory) != 0;
    const std::string image =
        drawn != nullptr && !failed && !close_failed ? std::string(drawn, size) : std::string();
    std::free(drawn);
    if (failed || close_failed) exceptions::raise_exception<storage_error>("chart: no memory");
    output.put_chars(image);
}

void write_graph(int width, int height, spellings::spelling output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data) {
    write_graph(width, height, spellings::to_string(output), type_of_graph, colors,
                number_of_points, number_of_data, labels, data);
}

}  // namespace utils::gdchart
