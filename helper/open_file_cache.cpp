/*
 * Maps each path to a held OpenFile, rechecked against the path's current stamp on every open.
 * Each entry keeps its iterator into m_useOrder, so a hit moves it to the front in constant time
 * and forget drops both together.
 */
#include "helper/open_file_cache.h"

#include <utility>

namespace helper {

std::shared_ptr<const OpenFile> OpenFileCache::open(const std::string& strPath) {
    platform::FileStamp stamp;
    const bool bThere = platform::stampInTree(strPath, stamp);
    auto it = m_map.find(strPath);
    if (it != m_map.end()) {
        // A hit needs the path still present with the same stamp; anything else forgets the entry,
        // then reopens it or returns null.
        if (bThere && it->second.file->file().stamp() == stamp) {
            m_useOrder.splice(m_useOrder.begin(), m_useOrder, it->second.itUse);
            return it->second.file;
        }
        forget(it);
    }
    if (!bThere) return nullptr;

    platform::ReadableFile file = platform::ReadableFile::openInTree(strPath);
    if (!file.isOpen()) return nullptr;
    std::string content;
    const bool bSmall = file.size() <= kMaxContentFileSize;
    // A file that shrank since it was opened is not served from here.
    if (bSmall && !file.readStart(file.size(), content)) return nullptr;
    auto opened = std::make_shared<const OpenFile>(std::move(file), std::move(content), bSmall);
    remember(strPath, opened);
    return opened;
}

void OpenFileCache::forget(std::unordered_map<std::string, Entry>::iterator it) {
    if (const std::string* content = it->second.file->content()) {
        m_contentBytes -= content->size();
    }
    m_useOrder.erase(it->second.itUse);
    m_map.erase(it);
}

void OpenFileCache::remember(const std::string& strPath, std::shared_ptr<const OpenFile> file) {
    const std::size_t nBytes = file->content() ? file->content()->size() : 0;
    if (nBytes > kMaxContentBytes) return;
    while (!m_useOrder.empty() &&
           (m_map.size() >= kMaxFiles || m_contentBytes + nBytes > kMaxContentBytes)) {
        forget(m_map.find(m_useOrder.back()));
    }
    m_useOrder.push_front(strPath);
    m_map.emplace(strPath, Entry{std::move(file), m_useOrder.begin()});
    m_contentBytes += nBytes;
}

}  // namespace helper
