#pragma once
// The resource manifest the operator names in its platform INI file
// ([URL] url_manifest): fetched with its detached signature ("<URL>.sig")
// when the installation holds the update key "update.pub", and used only
// when manifest::accept takes it. A manifest that is ignored leaves a line
// in log/loader.log saying why. The fetched files are gone again
// afterwards. Runs in the installation directory, on any thread but the
// GUI's (the transfers block until done or until loader is asked to stop).
#include <atomic>
#include <optional>
#include <string>

#include "manifest/manifest.h"
#include "platform/env.h"

namespace loader {

// Where the fetched text waits while it is checked.
extern const char kManifestFile[];  // "manifest.txt"

// The manifest at strUrl; nothing when strUrl is empty, the fetch fails
// (also when the caller gives up: `pGiveUp` holds true), or the manifest is
// not accepted.
std::optional<manifest::Manifest> FetchManifest(const std::string& strUrl,
                                                platform::Env& env = platform::Env::get(),
                                                const std::atomic<bool>* pGiveUp = nullptr);

}  // namespace loader
