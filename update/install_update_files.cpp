#include "update/install_update_files.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "update/update_handover.h"
#include "platform/env.h"
#include "update/process_control.h"
#include "update/program_file.h"

namespace {

const std::string kUpdateExtension = handover::kUpdateSuffix;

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

bool InstallUpdateFiles(platform::Env& env) {
    const std::string strDir = env.currentDirectory();
    std::vector<platform::DirectoryEntry> vecEntries;
    if (!env.listDirectory(strDir, vecEntries)) return false;
    std::sort(vecEntries.begin(), vecEntries.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
                  return a.name < b.name;
              });
    std::set<std::string> setFiles;  // the regular files present before any move
    for (const platform::DirectoryEntry& entry : vecEntries) {
        if (!entry.isDirectory) setFiles.insert(entry.name);
    }

    bool bAllInstalled = true;
    for (const platform::DirectoryEntry& entry : vecEntries) {
        if (entry.name.empty() || entry.name[0] == '.') continue;
        std::printf("%s/%s\n", strDir.c_str(), entry.name.c_str());
        std::fflush(stdout);
        if (entry.isDirectory || !HasUpdateExtension(entry.name)) continue;

        const std::string strTarget = UpdateTargetName(entry.name);
        if (setFiles.count(strTarget) != 0) {
            // A program about to be replaced is stopped first. A file the
            // update adds stops nothing: no program of ours runs from it.
            StopProcessByName(strTarget, env);
            // The new file keeps the target's permissions: a program stays
            // executable. When they cannot be carried over, both files stay.
            if (!env.copyPermissions(strTarget, entry.name)) {
                bAllInstalled = false;
                continue;
            }
        } else if (FileLooksLikeProgram(entry.name) && !env.markProgram(entry.name)) {
            // A program the update adds must run once installed; the
            // download created it without any execute permission.
            bAllInstalled = false;
            continue;
        }
        // The rename replaces the target in one step (it is never missing in
        // between) or creates it. A target that is a directory stays, and
        // so does the ".update" file.
        if (!env.renameFile(entry.name, strTarget)) bAllInstalled = false;
    }
    return bAllInstalled;
}
