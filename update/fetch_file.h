#pragma once
// The loader's small downloads (the platform settings file, "update.ini",
// the resource manifest): one URL into one file of the installation
// directory. The file appears only when the whole answer arrived. A
// transfer ends early when loader is asked to stop, when its caller gives
// up, and when the server stays silent: no answer within `silenceSeconds`
// of asking, or less than a byte a second for that long once it answers.
#include <atomic>
#include <string>

#include "platform/env.h"

enum class FetchOutcome {
    cannotCreate,  // the file could not be created; nothing was sent
    failed,        // the transfer failed; no file is left
    fetched,
};

// How long a server may stay silent, by default.
constexpr long kFetchSilenceSeconds = 30;

// `pGiveUp`: the caller gives up once it holds true (null: never).
FetchOutcome FetchUntilStopped(const std::string& strUrl, const std::string& strFile,
                               platform::Env& env = platform::Env::get(),
                               const std::atomic<bool>* pGiveUp = nullptr,
                               long silenceSeconds = kFetchSilenceSeconds);
