#pragma once
// How the browser's frames reach the screen: chosen once, before the
// application object exists, from the browser's switches.
#include <string>

// The software scene graph when the browser started with `flags` draws in
// memory (loader/browser/browser_switches.h) and the user chose no scene
// graph of their own (QT_QUICK_BACKEND); Qt's default otherwise.
void choosePageDrawing(const std::string& flags);
