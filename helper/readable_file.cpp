/*
 * Opens the path under the tree rules and reports only whether that succeeded.
 */
#include "helper/readable_file.h"

#include "platform/readable_file.h"

namespace helper {

bool canOpenForReading(const std::string& strPath) {
    return platform::ReadableFile::openInTree(strPath).isOpen();
}

}  // namespace helper
