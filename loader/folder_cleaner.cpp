/*
 * Deletes either everything inside a folder or only the files whose names end in a suffix, walking
 * subfolders recursively. Both public calls first check the path shape with IsDeletableFolder,
 * strip trailing slashes, require the folder to be a real directory and require that it can be
 * listed. Only then does the walk start. Failures inside the walk are ignored, so a true result
 * means only that the walk ran. Permission is granted with makeWritable before listing or
 * deleting. Symbolic links are removed as entries or skipped, never followed.
 */
#include "loader/folder_cleaner.h"

#include <vector>

#include "platform/env.h"
#include "platform/file_tree.h"

namespace {

// Only ASCII A-Z are folded; every other byte must match exactly.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// A lone "/" is kept; "/a//" becomes "/a".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The entries of `folder` other than "." and ".."; false when unlistable.
bool ListEntries(platform::Env& env, const std::string& folder, std::vector<std::string>& names) {
    std::vector<platform::DirectoryEntry> entries;
    if (!env.listDirectory(folder, entries)) {
        // A folder without read or search permission for its owner: grant
        // it and try once more.
        if (!platform::makeWritable(folder) || !env.listDirectory(folder, entries)) return false;
    }
    names.clear();
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
    }
    return true;
}

// With keepDesktopIni, files named desktop.ini in any letter case stay. The folders holding them
// then stay too, because removeDirectory fails on them.
void DeleteContents(platform::Env& env, const std::string& folder, bool keepDesktopIni) {
    // Removing entries needs write permission on the folder that holds them.
    platform::makeWritable(folder);
    std::vector<std::string> names;
    if (!ListEntries(env, folder, names)) return;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        switch (platform::entryKind(path)) {
            case platform::EntryKind::Directory:
                DeleteContents(env, path, keepDesktopIni);
                platform::removeDirectory(path);  // fails while a kept file is inside
                break;
            case platform::EntryKind::File:
                // Only regular files are spared; a link or other entry with this name is still
                // deleted below.
                if (keepDesktopIni && EqualsIgnoringCase(name, "desktop.ini")) break;
                platform::makeWritable(path);
                env.deleteFile(path);
                break;
            case platform::EntryKind::SymbolicLink:
            case platform::EntryKind::Other:
                env.deleteFile(path);  // the link itself, never what it points to
                break;
            case platform::EntryKind::Missing: break;
        }
    }
}

void DeleteMatching(platform::Env& env, const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    if (!ListEntries(env, folder, names)) return;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const platform::EntryKind kind = platform::entryKind(path);
        // Symbolic links report their own kind, so linked folders are not entered. Links whose
        // names match the suffix are left alone, because only File entries are deleted.
        if (kind == platform::EntryKind::Directory) {
            DeleteMatching(env, path, suffix);
        } else if (kind == platform::EntryKind::File && EndsWithIgnoringCase(name, suffix)) {
            // Removing a file needs write permission on the folder that holds it, not on the file.
            platform::makeWritable(folder);
            env.deleteFile(path);
        }
    }
}

}  // namespace

// Only absolute paths pass. Examples: "/" and "//" have no named piece and give false; "/a/../b"
// and "/a/." give false; "/tmp/cache/" gives true.
bool IsDeletableFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return false;
    // The root, and paths whose "." or ".." pieces could lead back to it.
    bool hasName = false;
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        const std::string piece = folder.substr(start, end - start);
        if (piece == "." || piece == "..") return false;
        if (!piece.empty()) hasName = true;
        start = end + 1;
    }
    return hasName;
}

bool DeleteFolderContents(platform::Env& env, const std::string& folder, bool keepDesktopIni) {
    if (!IsDeletableFolder(folder)) return false;
    const std::string root = WithoutTrailingSlashes(folder);
    // The folder itself must be a real directory: a link named like the
    // cache folder would lead the walk somewhere else.
    if (platform::entryKind(root) != platform::EntryKind::Directory) return false;
    std::vector<std::string> names;
    // Listing here first makes an unlistable root return false; DeleteContents would only return
    // quietly.
    if (!ListEntries(env, root, names)) return false;
    DeleteContents(env, root, keepDesktopIni);
    return true;
}

bool DeleteFilesWithSuffix(platform::Env& env, const std::string& folder,
                           const std::string& suffix) {
    // An empty suffix would match every file, so it is refused.
    if (!IsDeletableFolder(folder) || suffix.empty()) return false;
    const std::string root = WithoutTrailingSlashes(folder);
    if (platform::entryKind(root) != platform::EntryKind::Directory) return false;
    std::vector<std::string> names;
    if (!ListEntries(env, root, names)) return false;
    DeleteMatching(env, root, suffix);
    return true;
}
