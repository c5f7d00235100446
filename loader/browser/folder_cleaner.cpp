#include "loader/browser/folder_cleaner.h"

#include "platform/file_tree.h"

namespace {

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

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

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

// Both walks go through platform::deleteInTree: by descriptor, so that a
// folder swapped for a link while they run (the browser and other programs
// write into these folders) never leads them outside.

bool DeleteFolderContents(const std::string& folder, bool keepDesktopIni) {
    if (!IsDeletableFolder(folder)) return false;
    platform::TreeDeletion rule;
    rule.deletesFile = [keepDesktopIni](const std::string& name) {
        return !(keepDesktopIni && EqualsIgnoringCase(name, "desktop.ini"));
    };
    rule.removesTheRest = true;
    return platform::deleteInTree(WithoutTrailingSlashes(folder), rule);
}

bool DeleteFilesWithSuffix(const std::string& folder, const std::string& suffix) {
    if (!IsDeletableFolder(folder) || suffix.empty()) return false;
    platform::TreeDeletion rule;
    rule.deletesFile = [suffix](const std::string& name) {
        return EndsWithIgnoringCase(name, suffix);
    };
    return platform::deleteInTree(WithoutTrailingSlashes(folder), rule);
}
