#pragma once
// SHA-256 of a byte stream, fed piece by piece.
#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace transfer {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* pData, std::size_t nSize);
    // Lower-case hex of the digest of everything fed so far; ends the stream.
    std::string hexDigest();

private:
    ::evp_md_ctx_st* m_pCtx;
};

// Lower-case hex of the digest of `data` as a whole.
std::string Sha256Hex(const std::string& data);

// Whether two hex texts name the same digest, ignoring letter case.
bool SameHexDigest(const std::string& strA, const std::string& strB);

}  // namespace transfer
