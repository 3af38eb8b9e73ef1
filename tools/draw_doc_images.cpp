// Draws the two small images of the installation's doc folder with gd:
//   draw_doc_images DIR   writes DIR/seal.gif and DIR/editicon.gif
// seal.gif (48x48) is the round seal beside the check totals of the title
// bar; editicon.gif (16x16) is the pencil that opens a file's message
// status page.  The images are committed; run this only to redraw them.

#include <gd.h>

#include <cstdio>
#include <string>

namespace {

bool write_gif(gdImagePtr image, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    gdImageGif(image, out);
    return std::fclose(out) == 0;
}

gdImagePtr draw_seal() {
    gdImagePtr im = gdImageCreate(48, 48);
    const int white = gdImageColorAllocate(im, 255, 255, 255);
    const int red = gdImageColorAllocate(im, 0x99, 0x00, 0x00);
    const int gold = gdImageColorAllocate(im, 0xE8, 0xB8, 0x30);
    gdImageColorTransparent(im, white);
    gdImageFilledEllipse(im, 24, 24, 46, 46, red);
    gdImageFilledEllipse(im, 24, 24, 36, 36, gold);
    gdImageFilledEllipse(im, 24, 24, 30, 30, red);
    // A check mark across the middle.
    gdImageSetThickness(im, 4);
    gdImageLine(im, 15, 25, 21, 31, gold);
    gdImageLine(im, 21, 31, 33, 17, gold);
    return im;
}

gdImagePtr draw_edit_icon() {
    gdImagePtr im = gdImageCreate(16, 16);
    const int white = gdImageColorAllocate(im, 255, 255, 255);
    const int yellow = gdImageColorAllocate(im, 0xF2, 0xC1, 0x2E);
    const int dark = gdImageColorAllocate(im, 0x33, 0x33, 0x33);
    const int pink = gdImageColorAllocate(im, 0xE8, 0x8A, 0x8A);
    gdImageColorTransparent(im, white);
    // A pencil from the lower left to the upper right.
    gdPoint body[] = {{3, 10}, {10, 3}, {13, 6}, {6, 13}};
    gdImageFilledPolygon(im, body, 4, yellow);
    gdImagePolygon(im, body, 4, dark);
    gdPoint tip[] = {{3, 10}, {6, 13}, {1, 15}};
    gdImageFilledPolygon(im, tip, 3, dark);
    gdPoint eraser[] = {{10, 3}, {12, 1}, {15, 4}, {13, 6}};
    gdImageFilledPolygon(im, eraser, 4, pink);
    gdImagePolygon(im, eraser, 4, dark);
    return im;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_doc_images DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    gdImagePtr seal = draw_seal();
    gdImagePtr edit = draw_edit_icon();
    const bool ok = write_gif(seal, dir + "/seal.gif") && write_gif(edit, dir + "/editicon.gif");
    gdImageDestroy(seal);
    gdImageDestroy(edit);
    return ok ? 0 : 1;
}
