#pragma once
// RecordInstalledVersion: the last step of an installation. loader leaves
// the version that its downloaded files make up in the pending-version file
// (update/update_handover.h); only once every file is in place does that
// version become the installed one.
#include "platform/env.h"

// With bAllInstalled, writes the pending version to info_app_version of
// cfgdata.s3db in the current directory and removes the pending file; true
// when the version was recorded. Without it, records nothing and leaves the
// pending file, which tells the next loader that this installation did not
// complete. False as well when there is no pending version or it cannot be
// recorded.
bool RecordInstalledVersion(bool bAllInstalled, platform::Env& env = platform::Env::get());
