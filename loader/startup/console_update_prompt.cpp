/*
 * Runs the update dialog modally and closes it on a stop request; true only when it ends with
 * IDOK.
 */
#include "loader/startup/console_update_prompt.h"

#include "platform/stop_signal.h"
#include "update/update_run.h"

bool ConsoleUpdatePrompt::runUpdate() {
    UpdateRun run;
    ScopedStopHandler closeOnStop([&run] { run.close(); });
    return run.DoModal() == IDOK;
}
