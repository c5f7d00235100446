#pragma once
// OpenFileCache: cached files the server has served lately, held open, with
// the bytes of the small ones in memory, so a request for a hot file costs
// one look at its path instead of opening and reading it again. Every use
// looks at the path first: a file replaced there (a new download is moved
// over it), changed in place or removed is seen at once and opened afresh,
// or reported missing. A held file stays open, so its identity cannot pass
// to another file while it is remembered.
//
// Bounded: at most kMaxFiles files held, at most kMaxContentBytes of
// content in memory; the least recently used go first.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/readable_file.h"

namespace helper {

// One cached file as it was opened.
class OpenFile {
public:
    OpenFile(platform::ReadableFile file, std::string content, bool bHasContent)
        : m_file(std::move(file)), m_content(std::move(content)), m_hasContent(bHasContent) {}

    std::uint64_t size() const { return m_file.size(); }
    // All its bytes, or null for a file too large to be kept in memory.
    const std::string* content() const { return m_hasContent ? &m_content : nullptr; }
    const platform::ReadableFile& file() const { return m_file; }

private:
    platform::ReadableFile m_file;
    std::string m_content;
    bool m_hasContent;
};

class OpenFileCache {
public:
    static constexpr std::size_t kMaxFiles = 256;
    static constexpr std::size_t kMaxContentBytes = 4 * 1024 * 1024;
    // Files up to this size are kept in memory.
    static constexpr std::uint64_t kMaxContentFileSize = 64 * 1024;

    // The regular file at strPath (below the working directory, reached
    // without links, see cache_tree.h) as it stands now; null when there is
    // none or it cannot be read.
    std::shared_ptr<const OpenFile> open(const std::string& strPath);

    std::size_t heldCount() const { return m_map.size(); }
    std::size_t contentBytes() const { return m_contentBytes; }

private:
    struct Entry {
        std::shared_ptr<const OpenFile> file;
        std::list<std::string>::iterator itUse;
    };

    void forget(std::unordered_map<std::string, Entry>::iterator it);
    void remember(const std::string& strPath, std::shared_ptr<const OpenFile> file);

    std::unordered_map<std::string, Entry> m_map;
    std::list<std::string> m_useOrder;  // most recently used first
    std::size_t m_contentBytes = 0;
};

}  // namespace helper
