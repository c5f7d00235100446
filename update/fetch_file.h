#pragma once
// The loader's small downloads (the platform settings file, "update.ini"):
// one URL into one file of the installation directory. The file appears only
// when the whole answer arrived; a request to stop loader ends a transfer
// that hangs.
#include <string>

#include "platform/env.h"

enum class FetchOutcome {
    cannotCreate,  // the file could not be created; nothing was sent
    failed,        // the transfer failed; no file is left
    fetched,
};

FetchOutcome FetchUntilStopped(const std::string& strUrl, const std::string& strFile,
                               platform::Env& env = platform::Env::get());
