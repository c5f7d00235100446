#pragma once
// Emptying the browser's cache folder for the clear-cache dialog. While the
// browser engine runs, it holds its HTTP cache folder open (index files,
// entries being written), and its own clearing finishes at a moment nobody
// is told about: deleting files there then would pull them from under the
// engine's feet. So the dialog lets the engine clear its cache itself and
// only asks for the folder to be emptied; the next start of loader empties
// it before the engine opens it. The request is a file beside the folder,
// "<folder>.empty-at-start".
#include <string>

namespace platform {
class Env;
}

// The request file of `cacheFolder`.
std::string CacheFolderEmptyingRequest(const std::string& cacheFolder);

// Asks for `cacheFolder` to be emptied at the next start. False when the
// folder is refused (see IsDeletableFolder) or the request cannot be written.
bool RequestCacheFolderEmptying(const std::string& cacheFolder);

// When emptying was asked for: empties `cacheFolder` with the dialog's rules
// (DeleteFolderContents, "desktop.ini" files kept) and removes the request.
// True when it emptied the folder. Call only while no browser engine uses
// the folder.
bool EmptyRequestedCacheFolder(platform::Env& env, const std::string& cacheFolder);
