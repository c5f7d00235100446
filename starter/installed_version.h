#pragma once
// The client version an installation records: the text value of
// "info_app_version" in its cfgdata.s3db, the row loader writes after it
// installed an update.
#include <string>

namespace starter {

// The recorded version, "" when the database or the row cannot be read.
std::string readInstalledVersion(const std::string& cfgdataPath);

// Sets the recorded version (adding the row when it is missing). Empty
// text on success, otherwise why it failed.
std::string writeInstalledVersion(const std::string& cfgdataPath, const std::string& version);

}  // namespace starter
