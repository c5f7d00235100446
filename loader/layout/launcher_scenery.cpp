/*
 * Converts the scenery's left edge, right edge and bottom from picture pixels to the shown size,
 * then places a line `lineHeight` pixels high whose bottom sits on the scaled bottom.
 */
#include "loader/layout/launcher_scenery.h"

namespace {

// `value` picture pixels on a side of `shown` pixels out of `picture`.
int scaled(int value, int shown, int picture) {
    // Adding half of `picture` first rounds to the nearest pixel, and the long long product cannot
    // overflow. Example: 60 at 1000 of 1314 is (60000 + 657) / 1314 = 46.
    return static_cast<int>((static_cast<long long>(value) * shown + picture / 2) / picture);
}

}  // namespace

PixelRect ProgressLineRect(int width, int height, int lineHeight) {
    const int left = scaled(kLauncherScenery.x, width, kLauncherPictureWidth);
    const int right =
        scaled(kLauncherScenery.x + kLauncherScenery.width, width, kLauncherPictureWidth);
    const int bottom =
        scaled(kLauncherScenery.y + kLauncherScenery.height, height, kLauncherPictureHeight);
    return PixelRect{left, bottom - lineHeight, right - left, lineHeight};
}
