#pragma once
// Where a picture-sized window goes in the desktop's work area: centred,
// each halving truncated toward zero. A work area smaller than the picture
// (a 1366 x 768 laptop) shows it scaled down to fit, keeping its aspect;
// it is never scaled up.
#include "loader/layout/dialog_units.h"

struct WindowPlacement {
    PixelRect rect;
    double scale = 1.0;
};

WindowPlacement placeInWorkArea(const PixelRect& workArea, int nPictureWidth, int nPictureHeight);
