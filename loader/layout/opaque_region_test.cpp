/*
 * Checks opaqueBands against small pictures written as text, each case giving the expected
 * rectangles in band order. Picture turns the strings into pixels with a row stride two wider than
 * the width. Those padding pixels are opaque, so they would appear as extra rectangles if the
 * function read past `width`. The cases cover empty and fully transparent pictures, alpha 1,
 * frames, gaps between bands, and a band that recurs.
 */
#include "loader/layout/opaque_region.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A picture drawn in text: '#' an opaque pixel, '.' alpha 1 (still part of
// the window), ' ' alpha 0. Each row ends with two pixels of padding that
// are opaque, past the width the bands are asked for.
struct Picture {
    explicit Picture(const std::vector<std::string>& rows) {
        // An empty list gives a zero-by-zero picture with an empty buffer. All rows are taken to
        // be as long as the first.
        width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        height = static_cast<int>(rows.size());
        // The two extra pixels per row are the opaque padding pushed below.
        rowPixels = width + 2;
        for (const std::string& row : rows) {
            for (char c : row)
                pixels.push_back(c == '#' ? 0xff102030u : c == '.' ? 0x01000000u : 0x00ffffffu);
            pixels.push_back(0xffffffffu);
            pixels.push_back(0xffffffffu);
        }
    }
    std::vector<PixelRect> bands() const {
        return opaqueBands(pixels.data(), width, height, rowPixels);
    }
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0, rowPixels = 0;
};

TEST(OpaqueRegionTest, BandsOfRepeatedRowsOneRectanglePerRun) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        std::vector<PixelRect> bands;
    } cases[] = {
        {"nothing opaque", {"    ", "    "}, {}},
        {"all opaque, one band", {"####", "####", "####"}, {{0, 0, 4, 3}}},
        {"alpha 1 belongs to the window", {" .. "}, {{1, 0, 2, 1}}},
        {"a frame: top, sides, bottom",
         {"#####", "#   #", "#   #", "#####"},
         {{0, 0, 5, 1}, {0, 1, 1, 2}, {4, 1, 1, 2}, {0, 3, 5, 1}}},
        {"transparent rows between bands",
         {" ## ", "    ", "    ", "#  #"},
         {{1, 0, 2, 1}, {0, 3, 1, 1}, {3, 3, 1, 1}}},
        {"runs touching both edges", {"## ##", "## ##"}, {{0, 0, 2, 2}, {3, 0, 2, 2}}},
        {"a band that returns is a band of its own",
         {"##  ", "  ##", "##  "},
         {{0, 0, 2, 1}, {2, 1, 2, 1}, {0, 2, 2, 1}}},
        {"empty picture", {}, {}},
    };
    // Each case builds its own Picture and reports the case's name on a mismatch.
    for (const auto& c : cases) EXPECT_EQ(Picture(c.rows).bands(), c.bands) << c.name;
}

}  // namespace
