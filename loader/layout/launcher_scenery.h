#pragma once
// The scenery of the launcher picture (moon and mountains, left of the
// page), in the picture's own pixels: the artwork draws it there, and the
// warm start's progress line lies along its bottom, exactly as wide, so
// that it reads as part of the picture.
#include "loader/layout/dialog_units.h"

constexpr int kLauncherPictureWidth = 1314;
constexpr int kLauncherPictureHeight = 863;
constexpr PixelRect kLauncherScenery{60, 200, 410, 600};

// The progress line, `lineHeight` pixels high, on a window that shows the
// launcher picture at `width` x `height` pixels (smaller on a small work
// area): the scenery's left and right edges scaled, its bottom on the
// scenery's bottom.
PixelRect ProgressLineRect(int width, int height, int lineHeight);
