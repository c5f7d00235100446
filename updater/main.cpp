// updater: installs a downloaded update. Started by loader in the
// installation directory; stops the running programs of this installation,
// moves the ".update" files to their targets, records the new version once
// all of them are in place, and starts loader again.
#include "platform/broken_pipe.h"
#include "platform/env.h"
#include "update/install_update_files.h"
#include "update/installed_version.h"
#include "update/process_control.h"

int main() {
    // updater writes only files and logs, but a write to a pipe whose reader
    // has gone (a log piped to a closed terminal) must not end it halfway
    // through moving the update's files into place.
    platform::ignoreBrokenPipe();
    StopProcessByName("vornhelper");
    StopProcessByName("loader");
    RecordInstalledVersion(InstallUpdateFiles());
    platform::Env::get().startProgram("loader");
    return 1;
}
