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
