#include "helper/verified_files.h"

#include <algorithm>
#include <cstdint>

#include "transfer/sha256.h"

namespace helper {

namespace {

// The digest of the file's bytes, read from the file that was opened, a
// piece at a time; empty when they cannot all be read.
std::string digestOf(const OpenFile& file) {
    if (const std::string* pContent = file.content()) return transfer::Sha256Hex(*pContent);
    static constexpr std::uint64_t kPiece = 1024 * 1024;
    transfer::Sha256 digest;
    std::string strPiece;
    for (std::uint64_t offset = 0; offset < file.size(); offset += kPiece) {
        strPiece.clear();
        const std::uint64_t length = std::min(kPiece, file.size() - offset);
        if (!file.file().readAt(offset, length, strPiece)) return std::string();
        digest.update(strPiece.data(), strPiece.size());
    }
    return digest.hexDigest();
}

}  // namespace

bool VerifiedFiles::matches(const std::string& strPath, const OpenFile& file,
                            const std::string& strSha256) {
    const platform::FileStamp& stamp = file.file().stamp();
    auto it = m_map.find(strPath);
    if (it != m_map.end() && it->second.stamp == stamp && it->second.strSha256 == strSha256)
        return true;
    const std::string strDigest = digestOf(file);
    if (strDigest.empty() || !transfer::SameHexDigest(strDigest, strSha256)) return false;
    if (m_map.size() >= kMaxRemembered && it == m_map.end()) m_map.clear();
    m_map[strPath] = Verified{stamp, strDigest};
    return true;
}

}  // namespace helper
