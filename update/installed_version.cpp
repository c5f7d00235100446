/*
 * Makes the pending version the installed one: its first line goes to cfgdata.s3db, and the
 * pending file is removed only after that write succeeds.
 */
#include "update/installed_version.h"

#include <fstream>
#include <string>

#include "common/general.h"
#include "update/update_handover.h"

bool RecordInstalledVersion(bool bAllInstalled, platform::Env& env) {
    if (!bAllInstalled) return false;
    std::ifstream in(handover::kPendingVersionFile);
    std::string strVersion;
    if (!std::getline(in, strVersion) || strVersion.empty()) return false;
    // When the write fails, the pending file stays in place.
    if (!general::setSQLiteFieldStr("cfgdata.s3db", "config", "value_s", "key='info_app_version'",
                                    strVersion))
        return false;
    return static_cast<bool>(env.deleteFile(handover::kPendingVersionFile));
}
