#include "helper/readable_file.h"

#include <cstdio>

namespace helper {

bool canOpenForReading(const std::string& strPath) {
    std::FILE* pFile = std::fopen(strPath.c_str(), "r");
    if (!pFile) return false;
    std::fclose(pFile);
    return true;
}

}  // namespace helper
