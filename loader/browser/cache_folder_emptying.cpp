/*
 * Keeps a request to empty a cache folder as an empty file beside it. RequestCacheFolderEmptying
 * creates that file; EmptyRequestedCacheFolder looks for it, empties the folder through
 * DeleteFolderContents and removes it. Both first check IsDeletableFolder, so a request is never
 * made or acted on for a refused path.
 */
#include "loader/browser/cache_folder_emptying.h"

#include <cstdio>

#include "loader/browser/folder_cleaner.h"
#include "platform/env.h"
#include "platform/file_tree.h"

namespace {

// This gives "/tmp/x/" and "/tmp/x" the same request, "/tmp/x.empty-at-start"; a lone "/" is kept.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string CacheFolderEmptyingRequest(const std::string& cacheFolder) {
    return WithoutTrailingSlashes(cacheFolder) + ".empty-at-start";
}

bool RequestCacheFolderEmptying(const std::string& cacheFolder) {
    if (!IsDeletableFolder(cacheFolder)) return false;
    // The file stays empty: only whether it exists is ever checked.
    std::FILE* pFile = std::fopen(CacheFolderEmptyingRequest(cacheFolder).c_str(), "wb");
    if (!pFile) return false;
    return std::fclose(pFile) == 0;
}

bool EmptyRequestedCacheFolder(platform::Env& env, const std::string& cacheFolder) {
    if (!IsDeletableFolder(cacheFolder)) return false;
    const std::string request = CacheFolderEmptyingRequest(cacheFolder);
    if (platform::entryKind(request) == platform::EntryKind::Missing) return false;
    const bool emptied = DeleteFolderContents(cacheFolder, true);
    // Removed also when the folder is gone or unreadable: there is nothing
    // the request could still do.
    env.deleteFile(request);
    return emptied;
}
