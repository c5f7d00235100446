/*
 * Table-driven checks of the two switch helpers: how the trap-handler feature joins the user's
 * flags, and which flag strings count as drawing in software.
 */
#include "loader/browser/browser_switches.h"

#include <gtest/gtest.h>

namespace {

// An existing --disable-features list is extended in place rather than a second one being added,
// and a list already naming the feature comes back unchanged.
TEST(BrowserSwitchesTest, AddsTheTrapHandlerSwitchKeepingTheUsers) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "--disable-features=WebAssemblyTrapHandler"},
        {"--disable-gpu", "--disable-gpu --disable-features=WebAssemblyTrapHandler"},
        {"--disable-features=A,B --x", "--disable-features=A,B,WebAssemblyTrapHandler --x"},
        {"--disable-features=WebAssemblyTrapHandler", "--disable-features=WebAssemblyTrapHandler"},
    };
    for (const auto& c : cases) EXPECT_EQ(withLoaderBrowserSwitches(c.in), c.out) << c.in;
}

// Only the two exact switches count; lookalikes, prefixed forms and a switch name inside another
// switch's value do not.
TEST(BrowserSwitchesTest, DrawsInSoftwareOnlyWithoutItsGpuOrGpuCompositing) {
    const struct {
        const char* flags;
        bool software;
    } cases[] = {
        {"", false},
        {"--disable-features=WebAssemblyTrapHandler", false},
        {"--disable-gpu", true},
        {"--disable-gpu-compositing", true},
        {"--disable-dev-shm-usage --disable-gpu --disable-features=X", true},
        // Raster in software still puts the frames together on the GPU.
        {"--disable-gpu-rasterization", false},
        {"--disable-gpu-sandbox", false},
        {"--no-disable-gpu", false},
        {"--disable-features=--disable-gpu", false},
    };
    for (const auto& c : cases) EXPECT_EQ(browserDrawsInSoftware(c.flags), c.software) << c.flags;
}

}  // namespace
