#include "loader/layout/launcher_scenery.h"

#include <gtest/gtest.h>

namespace {

// The line covers the scenery's width exactly and ends on its bottom, at
// the picture's size and scaled down for a small work area.
TEST(LauncherSceneryTest, TheProgressLineLiesAlongTheSceneryBottom) {
    const struct {
        int width, height, lineHeight;
        PixelRect expected;
    } cases[] = {
        {1314, 863, 20, {60, 780, 410, 20}},
        {657, 432, 20, {30, 380, 205, 20}},
        {1000, 657, 16, {46, 593, 312, 16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLineRect(c.width, c.height, c.lineHeight), c.expected)
            << c.width << " x " << c.height;
    }
}

}  // namespace
