/*
 * Computes the game window's geometry from its size: frame picture slices, the page area, caption
 * button rectangles, resize edges and pointer shapes, and maximise/restore rectangles.
 * CaptionButtonRect and CaptionButtonAt read the same table, so drawing and hit testing agree.
 * GameWindowPlacement carries the maximised flag and the rectangle to restore to. Its toggle and
 * afterUnminimise calls read and update that state.
 */
#include "loader/layout/game_window_layout.h"

namespace {

// Width of the unscaled top-left and top-right pieces, and where the
// one-column caption band texture starts in the picture.
constexpr int kCornerWidth = 50;
constexpr int kBandSourceX = 50;
// The caption band is this five-pixel-wide strip stretched across the whole window width.
constexpr int kBandSourceWidth = 5;
constexpr int kButtonTop = 2;
constexpr int kButtonBottom = 23;

}  // namespace

std::array<FrameSlice, 8> FrameSlices(int width, int height, int pictureWidth, int pictureHeight) {
    const int W = width, H = height, IW = pictureWidth, IH = pictureHeight;
    // Corners use T x T pieces copied at the same size. Edges stretch a B x B square of the
    // picture. The top-left and top-right pieces come last, so they cover the ends of the
    // stretched band.
    const int T = kCaptionHeight, B = kBorderWidth;
    return {{
        {{0, H - B, W, B}, {T, IH - B, B, B}},                   // bottom edge
        {{W - T, H - T, T, T}, {IW - T, IH - T, T, T}},          // bottom-right
        {{0, H - T, T, T}, {0, IH - T, T, T}},                   // bottom-left
        {{0, T, B, H - 2 * T}, {0, T, B, B}},                    // left edge
        {{W - B, T, B, H - 2 * T}, {IW - B, T, B, B}},           // right edge
        {{0, 0, W, T}, {kBandSourceX, 0, kBandSourceWidth, T}},  // caption band
        {{0, 0, kCornerWidth, T}, {0, 0, kCornerWidth, T}},      // top-left
        {{W - kCornerWidth, 0, kCornerWidth, T}, {IW - kCornerWidth, 0, kCornerWidth, T}},
    }};
}

// Example: 1000 x 700 gives {3, 25, 994, 672}, the window minus the caption and the three thin
// borders.
LayoutRect PageRect(int width, int height) {
    return {kBorderWidth, kCaptionHeight, width - 2 * kBorderWidth,
            height - kCaptionHeight - kBorderWidth};
}

const std::array<CaptionButtonInfo, 6>& CaptionButtons() {
    // Columns: command, sprite index, sprite width, sprite height, left and right edge measured
    // back from the window's right edge. For width 1000, close spans x 974 up to 995.
    static const std::array<CaptionButtonInfo, 6> buttons = {{
        {kCloseCommand, 5, 61, 21, 26, 5},
        {kMaximiseCommand, 4, 61, 21, 49, 28},
        {kMinimiseCommand, 3, 61, 21, 72, 51},
        {kHideCommand, 2, 61, 21, 95, 74},
        {kTrayMenuCommand, 1, 63, 21, 119, 97},
        {kTrimMemoryCommand, 0, 97, 21, 162, 130},
    }};
    return buttons;
}

LayoutRect CaptionButtonRect(int command, int width) {
    for (const CaptionButtonInfo& button : CaptionButtons()) {
        if (button.command != command) continue;
        const int left = width - button.leftFromRight;
        const int right = width - button.rightFromRight;
        // Rectangles are half-open, so buttons cover y 2 to 22 and a press at y 23 misses.
        return {left, kButtonTop, right - left, kButtonBottom - kButtonTop};
    }
    // An unknown command gets an all-zero rectangle, which contains no point.
    return {};
}

std::optional<int> CaptionButtonAt(int x, int y, int width) {
    for (const CaptionButtonInfo& button : CaptionButtons()) {
        if (CaptionButtonRect(button.command, width).contains(x, y)) return button.command;
    }
    return std::nullopt;
}

unsigned FrameEdgesAt(int x, int y, int width, int height, bool maximised) {
    // A maximised window has no borders to pull.
    if (maximised) return 0;
    unsigned edges = 0;
    if (x < kResizeGrip) edges |= kLeftEdge;
    // With width 800, x 796 to 799 is the right grip. A window narrower than 8 pixels can report
    // both left and right.
    if (x >= width - kResizeGrip) edges |= kRightEdge;
    if (y < kResizeGrip) edges |= kTopEdge;
    if (y >= height - kResizeGrip) edges |= kBottomEdge;
    return edges;
}

FramePointer FramePointerAt(int x, int y, int width, int height, bool maximised) {
    const unsigned edges = FrameEdgesAt(x, y, width, height, maximised);
    const bool left = edges & kLeftEdge, right = edges & kRightEdge;
    const bool top = edges & kTopEdge, bottom = edges & kBottomEdge;
    // Corners are tested before single edges, so a corner press never shows a one-way arrow.
    if ((left && top) || (right && bottom)) return FramePointer::SizeDiagonal;
    if ((right && top) || (left && bottom)) return FramePointer::SizeAntiDiagonal;
    if (left || right) return FramePointer::SizeHorizontal;
    if (top || bottom) return FramePointer::SizeVertical;
    return FramePointer::Game;
}

LayoutRect InitialRestoredRect(const LayoutRect& workArea) {
    // Products truncated to whole pixels; 15 % on each side centres 70 %.
    return {workArea.x + workArea.width * 15 / 100, workArea.y + workArea.height * 15 / 100,
            workArea.width * 70 / 100, workArea.height * 70 / 100};
}

LayoutRect MaximisedRect(const LayoutRect& workArea) {
    return workArea;
}

GameWindowPlacement GameWindowPlacement::initial(const LayoutRect& workArea) {
    GameWindowPlacement placement;
    placement.maximised = true;
    placement.restored = InitialRestoredRect(workArea);
    return placement;
}

// Restoring ignores `current` and returns the remembered rectangle. Only maximising updates
// `restored`.
LayoutRect GameWindowPlacement::toggle(const LayoutRect& current, const LayoutRect& workArea) {
    if (maximised) {
        maximised = false;
        return restored;
    }
    restored = current;
    maximised = true;
    return MaximisedRect(workArea);
}

LayoutRect GameWindowPlacement::afterUnminimise(const LayoutRect& workArea) const {
    return maximised ? MaximisedRect(workArea) : restored;
}
