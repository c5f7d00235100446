/*
 * Checks the layout functions against hand-computed pixel values: the eight frame slices and page
 * area for one window, caption button rectangles and hit tests, the maximise/restore sequence on
 * several work areas, and pointer shapes over the borders.
 */
#include "loader/layout/game_window_layout.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print LayoutRect values in failure messages. Being global like LayoutRect,
// argument-dependent lookup finds it.
static std::ostream& operator<<(std::ostream& out, const LayoutRect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

namespace {

TEST(GameWindowLayoutTest, FrameSlicesForAWindowSize) {
    // A 1000 x 700 window and the 594 x 523 frame picture.
    const FrameSlice expected[] = {
        {{0, 697, 1000, 3}, {25, 520, 3, 3}},      // bottom edge
        {{975, 675, 25, 25}, {569, 498, 25, 25}},  // bottom-right corner
        {{0, 675, 25, 25}, {0, 498, 25, 25}},      // bottom-left corner
        {{0, 25, 3, 650}, {0, 25, 3, 3}},          // left edge
        {{997, 25, 3, 650}, {591, 25, 3, 3}},      // right edge
        {{0, 0, 1000, 25}, {50, 0, 5, 25}},        // caption band
        {{0, 0, 50, 25}, {0, 0, 50, 25}},          // top-left, unscaled
        {{950, 0, 50, 25}, {544, 0, 50, 25}},      // top-right, unscaled
    };
    const auto slices = FrameSlices(1000, 700, 594, 523);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].dest, expected[i].dest) << "slice " << i;
        EXPECT_EQ(slices[i].source, expected[i].source) << "slice " << i;
    }
    // 994 = 1000 - 2 * 3 and 672 = 700 - 25 - 3.
    EXPECT_EQ(PageRect(1000, 700), (LayoutRect{3, 25, 994, 672}));
}

TEST(GameWindowLayoutTest, CaptionButtonsSitAtTheRightOfTheCaption) {
    struct Case {
        int command;
        LayoutRect rect;  // for a window 1000 wide
    };
    // Each x is 1000 minus the table's leftFromRight. Example: trim memory is 1000 - 162 = 838,
    // and its width is 162 - 130 = 32.
    const Case cases[] = {
        {kCloseCommand, {974, 2, 21, 21}},
        {kMaximiseCommand, {951, 2, 21, 21}},
        {kMinimiseCommand, {928, 2, 21, 21}},
        {kHideCommand, {905, 2, 21, 21}},
        {kTrayMenuCommand, {881, 2, 22, 21}},
        {kTrimMemoryCommand, {838, 2, 32, 21}},
        {999, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptionButtonRect(c.command, 1000), c.rect) << c.command;

    struct Hit {
        int x, y;
        std::optional<int> command;
    };
    // Close ends before 995 and 23, so (994, 22) is its last pixel. Maximise ends before 972,
    // leaving 973 in the gap. The trim button ends before 870 and tray starts at 881, so 875 hits
    // nothing.
    const Hit hits[] = {
        {974, 2, kCloseCommand}, {994, 22, kCloseCommand}, {995, 10, std::nullopt},
        {973, 10, std::nullopt},  // the gap between close and maximise
        {960, 1, std::nullopt},  {960, 23, std::nullopt},  {850, 12, kTrimMemoryCommand},
        {875, 12, std::nullopt},  // between the trim and tray buttons
        {500, 12, std::nullopt},
    };
    for (const Hit& h : hits) {
        EXPECT_EQ(CaptionButtonAt(h.x, h.y, 1000), h.command) << h.x << "," << h.y;
    }
}

TEST(GameWindowLayoutTest, MaximiseAndRestoreRules) {
    struct Case {
        const char* what;
        LayoutRect workArea;
        LayoutRect restoredFirst;  // the first restore, before any maximise by hand
        LayoutRect maximised;
    };
    // Restored values are work origin + size * 15 / 100 and size * 70 / 100. Example, panel on the
    // left: 48 + 18480 / 100 = 232 and 1232 * 70 / 100 = 862.
    const Case cases[] = {
        {"plain screen", {0, 0, 1920, 1040}, {288, 156, 1344, 728}, {0, 0, 1920, 1040}},
        {"panel on top", {0, 32, 1280, 992}, {192, 180, 896, 694}, {0, 32, 1280, 992}},
        {"panel on the left", {48, 0, 1232, 1024}, {232, 153, 862, 716}, {48, 0, 1232, 1024}},
        {"odd sizes truncate", {0, 0, 1001, 333}, {150, 49, 700, 233}, {0, 0, 1001, 333}},
    };
    for (const Case& c : cases) {
        GameWindowPlacement placement = GameWindowPlacement::initial(c.workArea);
        EXPECT_TRUE(placement.maximised) << c.what;
        EXPECT_EQ(placement.afterUnminimise(c.workArea), c.maximised) << c.what;
        // Restore from the initial maximised state: the centred rectangle.
        EXPECT_EQ(placement.toggle(c.maximised, c.workArea), c.restoredFirst) << c.what;
        EXPECT_FALSE(placement.maximised) << c.what;
        EXPECT_EQ(placement.afterUnminimise(c.workArea), c.restoredFirst) << c.what;
        // Moved by hand, maximised, restored: back to where it was moved.
        const LayoutRect moved{c.workArea.x + 10, c.workArea.y + 20, 400, 300};
        // Maximising stores `moved`, so the next toggle must return it rather than the centred
        // rectangle.
        EXPECT_EQ(placement.toggle(moved, c.workArea), c.maximised) << c.what;
        EXPECT_EQ(placement.afterUnminimise(c.workArea), c.maximised) << c.what;
        EXPECT_EQ(placement.toggle(c.maximised, c.workArea), moved) << c.what;
    }
}

TEST(GameWindowLayoutTest, PointerOverTheFrame) {
    using P = FramePointer;
    const struct {
        int x, y;
        bool maximised;
        P pointer;
    } cases[] = {
        {300, 12, false, P::Game},  // caption band
        {CaptionButtonRect(kCloseCommand, 800).x + 3, 10, false, P::Game},
        {4, 300, false, P::Game},  // just inside the grip
        {3, 300, false, P::SizeHorizontal},
        {0, 300, false, P::SizeHorizontal},
        {796, 300, false, P::SizeHorizontal},
        {795, 300, false, P::Game},
        {300, 0, false, P::SizeVertical},
        {300, 599, false, P::SizeVertical},
        {0, 0, false, P::SizeDiagonal},
        {799, 599, false, P::SizeDiagonal},
        {799, 0, false, P::SizeAntiDiagonal},
        {2, 597, false, P::SizeAntiDiagonal},
        // Maximised: no borders to pull.
        {0, 0, true, P::Game},
        {0, 300, true, P::Game},
        {799, 599, true, P::Game},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FramePointerAt(c.x, c.y, 800, 600, c.maximised), c.pointer)
            << c.x << "," << c.y << (c.maximised ? " maximised" : "");
    }
}

}  // namespace
