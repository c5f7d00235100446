#pragma once
// VerifiedFiles: whether a cached file's bytes have the SHA-256 a request
// names, remembered by the file's stamp (device, inode, size, modification
// and change times) so that a file is hashed once per state instead of on
// every request. Any change of the file (replaced by a download, written in
// place, touched) changes its stamp and has it hashed again.
//
// Bounded: at most kMaxRemembered paths; beyond that the memory starts
// afresh. Main thread only.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "helper/open_file_cache.h"
#include "platform/readable_file.h"

namespace helper {

class VerifiedFiles {
public:
    static constexpr std::size_t kMaxRemembered = 4096;

    // Whether `file`, opened at strPath, holds bytes whose SHA-256 is
    // strSha256 (64 lower-case hex digits).
    bool matches(const std::string& strPath, const OpenFile& file, const std::string& strSha256);

    std::size_t rememberedCount() const { return m_map.size(); }

private:
    struct Verified {
        platform::FileStamp stamp;
        std::string strSha256;
    };
    std::unordered_map<std::string, Verified> m_map;
};

}  // namespace helper
