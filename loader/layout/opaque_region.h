#pragma once
// The part of a picture that belongs to its window: every pixel whose alpha
// is above 0, as rectangles a window's shape takes as they are.
//
// The rectangles are in bands: the rows of a band share their runs of
// opaque pixels, each rectangle is one run over the band's height, bands go
// top to bottom and the runs of a band left to right without touching. A
// picture whose rows repeat (a panel's straight edges) gives a few hundred
// rectangles, found in one pass over its pixels.
#include <cstdint>
#include <vector>

#include "loader/layout/dialog_units.h"

// `pixels`: `height` rows of `width` 32-bit pixels (alpha in the top byte),
// a row starting every `rowPixels` pixels.
std::vector<PixelRect> opaqueBands(const std::uint32_t* pixels, int width, int height,
                                   int rowPixels);
