/*
 * Fits a picture into the work area: it scales down to fit while keeping the aspect ratio, never
 * scales up, and centres the result.
 */
#include "loader/layout/window_placement.h"

#include <algorithm>
#include <cmath>

WindowPlacement placeInWorkArea(const PixelRect& workArea, int nPictureWidth, int nPictureHeight) {
    WindowPlacement placement;
    // A picture without a positive size returns the default placement at scale 1.
    if (nPictureWidth <= 0 || nPictureHeight <= 0) return placement;
    placement.rect.width = nPictureWidth;
    placement.rect.height = nPictureHeight;
    // No work area known: the picture's size at the area's corner.
    if (workArea.width <= 0 || workArea.height <= 0) {
        placement.rect.x = workArea.x;
        placement.rect.y = workArea.y;
        return placement;
    }
    // Example: a 1314 x 863 picture in a 1366 x 728 area scales by 728/863, giving 1108 x 728
    // placed 129 pixels from the area's left.
    double scale = std::min(
        {1.0, double(workArea.width) / nPictureWidth, double(workArea.height) / nPictureHeight});
    placement.scale = scale;
    placement.rect.width = int(std::lround(nPictureWidth * scale));
    placement.rect.height = int(std::lround(nPictureHeight * scale));
    // A negative difference cannot occur, because the scale already makes the rectangle fit.
    placement.rect.x = workArea.x + (workArea.width - placement.rect.width) / 2;
    placement.rect.y = workArea.y + (workArea.height - placement.rect.height) / 2;
    return placement;
}
