#pragma once
// The browser's command-line switches that loader adds to those the user
// gave (QTWEBENGINE_CHROMIUM_FLAGS).
//
// The browser's WebAssembly trap handler leaves out-of-bounds accesses of a
// page's module to a crash handler that this browser build does not have:
// the page's process would die instead of the page seeing a RuntimeError it
// can catch. Without the handler the engine checks bounds itself.
#include <string>

// `strFlags` with the WebAssembly trap handler disabled; a "--disable-features"
// list already there is extended, not replaced.
std::string withLoaderBrowserSwitches(const std::string& strFlags);

// Whether the browser, started with `flags`, draws its pages in memory (its
// GPU or its GPU compositing switched off). Its frames then reach the screen
// best through Qt's software scene graph: the OpenGL one would run on an
// emulation on the processor (Mesa's llvmpipe), with its libraries and a few
// window-sized buffers of its own, to put a picture on screen that is
// already there in memory.
bool browserDrawsInSoftware(const std::string& flags);
