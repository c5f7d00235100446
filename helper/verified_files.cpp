#include "helper/verified_files.h"

#include "transfer/sha256.h"

namespace helper {

namespace {

// The digest of the file's bytes; empty when they cannot be read as the
// file that was opened (a large file is read through a descriptor of its
// own, which must still be that file).
std::string digestOf(const std::string& strPath, const OpenFile& file) {
    if (const std::string* pContent = file.content()) return transfer::Sha256Hex(*pContent);
    platform::ReadableFile again = platform::ReadableFile::openInTree(strPath);
    if (!again.isOpen() || again.stamp() != file.file().stamp()) return std::string();
    std::string strBytes;
    if (!again.readStart(again.size(), strBytes)) return std::string();
    return transfer::Sha256Hex(strBytes);
}

}  // namespace

bool VerifiedFiles::matches(const std::string& strPath, const OpenFile& file,
                            const std::string& strSha256) {
    const platform::FileStamp& stamp = file.file().stamp();
    auto it = m_map.find(strPath);
    if (it != m_map.end() && it->second.stamp == stamp && it->second.strSha256 == strSha256)
        return true;
    const std::string strDigest = digestOf(strPath, file);
    if (strDigest.empty() || !transfer::SameHexDigest(strDigest, strSha256)) return false;
    if (m_map.size() >= kMaxRemembered && it == m_map.end()) m_map.clear();
    m_map[strPath] = Verified{stamp, strDigest};
    return true;
}

}  // namespace helper
