#include "updater/install_update_files.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/env.h"
#include "updater/process_control.h"

namespace {

const std::string kUpdateExtension = ".update";

}  // namespace

std::string UpdateTargetName(const std::string& strFileName) {
    std::string strTarget = strFileName;
    std::size_t nPos;
    while ((nPos = strTarget.find(kUpdateExtension)) != std::string::npos)
        strTarget.erase(nPos, kUpdateExtension.size());
    return strTarget;
}

bool HasUpdateExtension(const std::string& strFileName) {
    const std::size_t nDot = strFileName.rfind('.');
    return nDot != std::string::npos &&
           strFileName.compare(nDot, std::string::npos, kUpdateExtension) == 0;
}

void InstallUpdateFiles(platform::Env& env) {
    const std::string strDir = env.currentDirectory();
    std::vector<platform::DirectoryEntry> vecEntries;
    if (!env.listDirectory(strDir, vecEntries)) return;
    std::sort(vecEntries.begin(), vecEntries.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
                  return a.name < b.name;
              });
    std::set<std::string> setFiles;  // the regular files present before any move
    for (const platform::DirectoryEntry& entry : vecEntries) {
        if (!entry.isDirectory) setFiles.insert(entry.name);
    }

    for (const platform::DirectoryEntry& entry : vecEntries) {
        if (entry.name.empty() || entry.name[0] == '.') continue;
        std::printf("%s/%s\n", strDir.c_str(), entry.name.c_str());
        std::fflush(stdout);
        if (entry.isDirectory || !HasUpdateExtension(entry.name)) continue;

        const std::string strTarget = UpdateTargetName(entry.name);
        // An update replaces files, it never adds one; a file without a
        // target stops no program that merely shares its name.
        if (setFiles.count(strTarget) == 0) continue;
        // A program about to be replaced is stopped first. The rename
        // replaces the target in one step: it is never missing in between.
        StopProcessByName(strTarget, env);
        // The new file keeps the target's permissions: a program stays
        // executable. When they cannot be carried over, both files stay.
        if (!env.copyPermissions(strTarget, entry.name)) continue;
        env.renameFile(entry.name, strTarget);
    }
}
