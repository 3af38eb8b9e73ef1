// Writes a synthetic inspection: a message directory with one message file
// per partition and, unless told otherwise, the source files it names.
//
//   generate_messages --out DIR [--sources DIR] [--source-prefix TEXT]
//                     [--files N] [--lines N] [--messages N_PER_FILE] [--partitions N]
//                     [--languages java,ada] [--seed N] [--shift N]
//                     [--jar-every N] [--il-lines N] [--copies N] [--no-sources]
//                     [--record NAME=VALUE]...   (an empty VALUE leaves NAME out)
//
// --messages is the count of each source file, not of the inspection:
// --files 1563 --messages 51 writes 79,713 messages.  Each file's messages
// come from the seed and the file's number alone, so one seed gives the
// same files and messages whatever --partitions says (without --jar-every:
// which Java files lie in the archive follows the order the partitions
// meet them); the files are dealt round the partitions' message files in
// turn.  --copies N writes the first N files again, with the same package,
// name and messages, under "copy/" of the source root: one class in two
// source roots.  A message file is built in memory before it is written.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "support/message_directory.hpp"

namespace {

int usage() {
    std::cerr
        << "usage: generate_messages --out DIR [--sources DIR] [--source-prefix TEXT] [--files N]\n"
           "         [--lines N] [--messages N_PER_FILE] [--partitions N] [--languages java,ada] "
           "[--seed "
           "N]\n"
           "         [--shift N] [--jar-every N] [--il-lines N] [--copies N] [--no-sources]\n"
           "         [--record NAME=VALUE]...\n";
    return 2;
}

bool number(const char* text, std::int32_t& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 2147483647L) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    test_support::inspection_description d;
    bool have_out = false;
    bool have_sources = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--no-sources") {
            d.write_sources = false;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        std::int32_t n = 0;
        if (arg == "--out") {
            d.directory = v;
            have_out = true;
        } else if (arg == "--sources") {
            d.source_root = v;
            have_sources = true;
        } else if (arg == "--source-prefix") {
            d.source_prefix = v;
        } else if (arg == "--record") {
            std::string_view item = v;
            auto eq = item.find('=');
            if (eq == std::string_view::npos || eq == 0) return usage();
            d.record_overrides.emplace_back(std::string(item.substr(0, eq)),
                                            std::string(item.substr(eq + 1)));
        } else if (arg == "--languages") {
            d.languages.clear();
            std::string_view list = v;
            while (!list.empty()) {
                std::string_view item = list.substr(0, list.find(','));
                list.remove_prefix(item.size() == list.size() ? item.size() : item.size() + 1);
                if (item == "java")
                    d.languages.push_back(st::languages::all_source_language::JAVA_LANGUAGE);
                else if (item == "ada")
                    d.languages.push_back(st::languages::all_source_language::ADA_LANGUAGE);
                else
                    return usage();
            }
            if (d.languages.empty()) return usage();
        } else if (!number(v, n)) {
            return usage();
        } else if (arg == "--files") {
            d.files = n;
        } else if (arg == "--lines") {
            d.lines_per_file = n;
        } else if (arg == "--messages") {
            d.messages_per_file = n;
        } else if (arg == "--partitions") {
            d.partitions = n;
        } else if (arg == "--seed") {
            d.seed = static_cast<std::uint32_t>(n);
        } else if (arg == "--shift") {
            d.line_shift = n;
        } else if (arg == "--jar-every") {
            d.jar_every = n;
        } else if (arg == "--il-lines") {
            d.il_lines = n;
        } else if (arg == "--copies") {
            d.copies = n;
        } else {
            return usage();
        }
    }
    if (!have_out) return usage();
    if (!have_sources) d.source_root = d.directory / "src";
    try {
        test_support::written_inspection w = test_support::write_message_directory(d);
        std::cout << w.message_files.size() << " message files, " << w.source_file_names.size()
                  << " source files, " << w.message_count << " messages, " << w.message_file_bytes
                  << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "generate_messages: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
