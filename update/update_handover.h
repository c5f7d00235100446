#pragma once
// What loader hands to updater in the installation directory once an update
// has arrived whole: the new files as "<target>.update", and the offered
// version in the file kPendingVersionFile. The version becomes the installed
// one (info_app_version of cfgdata.s3db) only when updater has put every
// file in place; until then the installation never claims files it does
// not have.

namespace handover {

// Ends the name of a downloaded file; the rest of the name is its target.
inline constexpr char kUpdateSuffix[] = ".update";
// One line: the version that the ".update" files make up. Its name does not
// end in kUpdateSuffix, so updater never takes it for a file to install.
inline constexpr char kPendingVersionFile[] = "update.version";

}  // namespace handover
