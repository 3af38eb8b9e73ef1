/*
 * Exercises the text, hash and set behaviour of file locations, each an interned file name paired
 * with a source position. One set grows from empty to three members through the test, and its
 * image is checked along the way, at the end also through display_set into an in-memory stream.
 */
#include "utils/file_locations.hpp"

#include <gtest/gtest.h>

#include "utils/output/streams/storage.hpp"

namespace loc = utils::file_locations;
using utils::messages::source_position;
using utils::spellings::intern;

namespace {

using sets = loc::file_location_sets;

TEST(FileLocations, ImagesAndSets) {
    loc::initialize();
    const loc::file_location a3{intern("a.adb"),
                                source_position(3, utils::messages::unknown_column_number)};
    const loc::file_location a12{intern("a.adb"), source_position(12, 5)};
    const loc::file_location b1{intern("dir/b.ads"), source_position(1, 1)};

    EXPECT_EQ(loc::full_location_image(a12), "a.adb:12:5");
    // With the unknown column the image stops after the line number.
    EXPECT_EQ(loc::full_location_image(a3), "a.adb:3");
    // The position takes no part in the hash.
    EXPECT_EQ(loc::hash(a3), loc::hash(a12));
    EXPECT_NE(loc::hash(a3), loc::hash(b1));

    loc::file_location_set set;
    EXPECT_EQ(loc::set_image(set), "{}");
    sets::include(set, a3);
    EXPECT_EQ(loc::set_image(set), "{a.adb:3}");
    sets::include(set, a12);
    sets::include(set, a3);  // already there
    EXPECT_EQ(sets::count(set), 2u);
    EXPECT_TRUE(sets::is_present(set, a12));
    EXPECT_FALSE(sets::is_present(set, b1));

    // display_set writes what set_image gives, in the set's own order.
    sets::include(set, b1);
    utils::output::streams::storage::stream out;
    loc::display_set(out, set);
    const std::string image = loc::set_image(set);
    EXPECT_EQ(out.contents(), image);
    // The order of members is left open, so the length and the separate parts are compared instead
    // of the whole text; the length rules out extra or repeated items.
    EXPECT_EQ(image.size(), std::string("{a.adb:3, a.adb:12:5, dir/b.ads:1:1}").size());
    for (const char* part : {"a.adb:3", "a.adb:12:5", "dir/b.ads:1:1", ", "})
        EXPECT_NE(image.find(part), std::string::npos) << part;
    sets::remove_all(set);
}

}  // namespace
