#pragma once
// UpdateWorker: downloads the files of the offered update (UpdateInfo), each
// into "<entry>.update" of the installation directory, and hands the new
// version to updater when all of them arrived (updater records it once the
// files are installed). On failure, and when cancelled, it deletes every
// ".update" file it created and hands nothing on.
#include <atomic>

#include "update/update_view.h"
#include "platform/env.h"

// Runs on the worker thread; `cancelled` may be set by another thread at any
// time and stops the run (a transfer in progress is aborted). Returns
// whether the update succeeded, as reported to view.updateDone.
bool UpdateWorker(IUpdateView& view, const std::atomic<bool>& cancelled,
                  platform::Env& env = platform::Env::get());
