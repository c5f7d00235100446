#pragma once
// The browser profile of loader. Every page the launcher and the game window
// show runs in it, and the client's resource scheme is served on it. Unlike
// the browser engine's default profile, which keeps everything in memory, it
// keeps what a desktop browser keeps between runs, so that a player stays
// logged in and pages come from the disk cache after a restart:
//   cookies (persistent ones), local storage and the other site data in
//     $XDG_DATA_HOME/<application name>/QtWebEngine/browser
//   the HTTP cache in
//     $XDG_CACHE_HOME/<application name>/QtWebEngine/browser
// The application name is "Kestavar" in loader.
//
// One process at a time keeps them: the first loader of a player locks the
// profile (a lock file beside its data folder). A second loader of the same
// player, started while the first runs, gets a profile in memory, which
// keeps nothing after it ends, and says so in its log.
//
// One per process, created on the first call (the application object must
// exist by then) and deleted as the application object ends, before the
// browser engine shuts down. Before the engine opens the cache folder, an
// emptying the clear-cache dialog asked for is carried out
// (loader/browser/cache_folder_emptying.h). GUI thread only.
#include <QString>

class QWebEngineProfile;

// The profile's storage name.
extern const char* const kBrowserProfileName;

// The process's profile; created on the first call.
QWebEngineProfile* browserProfile();
