// The small decisions of the launcher's windows: page URLs, dialog units,
// sprite frames.
#include <gtest/gtest.h>

#include "loader/layout/dialog_units.h"
#include "loader/browser/page_url.h"
#include "loader/layout/sprite_frame.h"

namespace {

TEST(PageUrlTest, DropsByteOrderMarkAndBlanks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xEF\xBB\xBFhttp://a/b", "http://a/b"},
        {"http://a/b", "http://a/b"},
        {"  http://a/b\r\n", "http://a/b"},
        {"\xEF\xBB\xBF", ""},
        {"http://a/\xEF\xBB\xBF", "http://a/\xEF\xBB\xBF"},  // only a leading mark
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanPageUrl(c.in), c.out) << c.in;
}

TEST(DialogUnitsTest, LauncherTemplateLandsOnThePicture) {
    DialogUnits units(857, 450, 1314, 863);
    // The whole template is the whole picture.
    EXPECT_EQ(units.toPixels(0, 0, 857, 450), (PixelRect{0, 0, 1314, 863}));
    // The browser placeholder and the close button.
    EXPECT_EQ(units.toPixels(328, 209, 436, 222), (PixelRect{503, 401, 668, 426}));
    EXPECT_EQ(units.toPixels(731, 122, 23, 22), (PixelRect{1121, 234, 35, 42}));
    // Scaled to a 1366 x 768 work area the controls scale with the picture.
    DialogUnits small(857, 450, 1169, 768);
    EXPECT_EQ(small.toPixels(0, 0, 857, 450), (PixelRect{0, 0, 1169, 768}));
    EXPECT_EQ(small.toPixelsX(328), 447);
    EXPECT_EQ(small.toPixelsY(209), 357);
    // A degenerate template converts to nothing instead of dividing by 0.
    EXPECT_EQ(DialogUnits(0, 0, 10, 10).toPixelsX(5), 0);
}

TEST(SpriteFrameTest, BmpButtonFramesByState) {
    const struct {
        int state;
        bool enabled;
        int frames;
        int frame;
    } cases[] = {
        {0, true, 3, 0},  {1, true, 3, 1},  {2, true, 3, 2},
        {0, false, 3, 2}, {1, false, 4, 3},  // disabled: the last frame
        {2, true, 2, 1},                     // never beyond the strip
        {1, true, 1, 0},  {0, true, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bmpButtonFrame(c.state, c.enabled, c.frames), c.frame)
            << c.state << " " << c.enabled << " " << c.frames;
}

TEST(SpriteFrameTest, BmpButtonStates) {
    // 0 -> 1 on hover; 1 -> 2 on press (1 with two frames); 2 -> 1 on release; any -> 0 on leave.
    EXPECT_EQ(bmpButtonStateAfter(0, BmpButtonEvent::Hover, 3), 1);
    EXPECT_EQ(bmpButtonStateAfter(1, BmpButtonEvent::Press, 3), 2);
    EXPECT_EQ(bmpButtonStateAfter(1, BmpButtonEvent::Press, 2), 1);
    EXPECT_EQ(bmpButtonStateAfter(2, BmpButtonEvent::Release, 3), 1);
    EXPECT_EQ(bmpButtonStateAfter(2, BmpButtonEvent::Leave, 3), 0);
}

TEST(SpriteFrameTest, DuiButtonFramesByFlags) {
    const struct {
        bool hover, pressed, disabled;
        unsigned frames;
        int frame;
    } cases[] = {
        {false, false, false, 4, 0}, {true, false, false, 4, 1}, {true, true, false, 4, 2},
        {true, true, true, 4, 3},    {false, false, true, 3, 0}, {true, true, true, 3, 2},
        {true, true, false, 2, 1},   {true, true, true, 1, 0},   {true, true, true, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(duiButtonFrame(c.hover, c.pressed, c.disabled, c.frames), c.frame)
            << c.hover << c.pressed << c.disabled << " " << c.frames;
    EXPECT_EQ(spriteFrameWidth(333, 3), 111);
    EXPECT_EQ(spriteFrameWidth(117, 0), 117);
}

}  // namespace

#include "loader/layout/window_placement.h"

namespace {

TEST(WindowPlacementTest, CentresAndFits) {
    const struct {
        PixelRect work;
        PixelRect rect;
        double scale;
    } cases[] = {
        // Centred, halves truncated toward zero.
        {{0, 0, 1920, 1050}, {303, 93, 1314, 863}, 1.0},
        {{0, 30, 1921, 1051}, {303, 124, 1314, 863}, 1.0},
        // Exactly the picture.
        {{10, 20, 1314, 863}, {10, 20, 1314, 863}, 1.0},
        // A laptop's work area: scaled to its height.
        {{0, 0, 1366, 738}, {121, 0, 1124, 738}, 738.0 / 863},
        // Narrow and tall.
        {{0, 0, 1000, 2000}, {0, 671, 1000, 657}, 1000.0 / 1314},
        // No work area known: picture size at the origin.
        {{0, 0, 0, 0}, {0, 0, 1314, 863}, 1.0},
    };
    for (const auto& c : cases) {
        WindowPlacement placement = placeInWorkArea(c.work, 1314, 863);
        EXPECT_EQ(placement.rect, c.rect) << c.work.width << "x" << c.work.height;
        EXPECT_DOUBLE_EQ(placement.scale, c.scale);
    }
}

}  // namespace
