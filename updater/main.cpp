// updater: installs a downloaded update. Started by loader in the
// installation directory; stops the running programs, moves the ".update"
// files over their targets and starts loader again.
#include "platform/env.h"
#include "updater/install_update_files.h"
#include "updater/process_control.h"

int main() {
    StopProcessByName("vornhelper");
    StopProcessByName("loader");
    InstallUpdateFiles();
    platform::Env::get().startProgram("loader");
    return 1;
}
