/*
 * Finds the opaque shape of a picture in one pass. Each row is split into runs of nonzero alpha.
 * Consecutive rows with identical runs share a band, and when a band ends each of its runs becomes
 * one rectangle as tall as the band.
 */
#include "loader/layout/opaque_region.h"

#include <cstddef>

namespace {

struct Run {
    int begin;
    int end;
    bool operator==(const Run& other) const { return begin == other.begin && end == other.end; }
};

// Runs are half-open: `end` is the first transparent pixel or `width`. A fully transparent row
// gives an empty list.
void runsOf(const std::uint32_t* row, int width, std::vector<Run>& runs) {
    runs.clear();
    int x = 0;
    while (x < width) {
        while (x < width && (row[x] >> 24) == 0) ++x;
        if (x == width) break;
        const int begin = x;
        while (x < width && (row[x] >> 24) != 0) ++x;
        runs.push_back(Run{begin, x});
    }
}

}  // namespace

std::vector<PixelRect> opaqueBands(const std::uint32_t* pixels, int width, int height,
                                   int rowPixels) {
    std::vector<PixelRect> rects;
    std::vector<Run> band, row;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const Run& run : band)
            rects.push_back(PixelRect{run.begin, bandTop, run.end - run.begin, bottom - bandTop});
    };
    for (int y = 0; y < height; ++y) {
        runsOf(pixels + static_cast<std::ptrdiff_t>(y) * rowPixels, width, row);
        // Row 0 always starts a band. When the first row is transparent, closing the empty initial
        // band emits nothing.
        if (y > 0 && row == band) continue;
        closeBand(y);
        // Swapping reuses both buffers: `row` now holds the old band, which runsOf clears before
        // refilling.
        band.swap(row);
        bandTop = y;
    }
    // The last band ends at the picture's bottom. With no rows, no band was ever opened.
    if (height > 0) closeBand(height);
    return rects;
}
