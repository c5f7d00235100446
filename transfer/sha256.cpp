/*
 * Computes SHA-256 through the OpenSSL EVP digest interface and compares hex digests. A context
 * that cannot be created, initialised or fed is freed and set to null. After that, update does
 * nothing and hexDigest returns an empty text.
 */
#include "transfer/sha256.h"

#include <openssl/evp.h>

namespace transfer {

Sha256::Sha256() : m_pCtx(EVP_MD_CTX_new()) {
    if (m_pCtx && EVP_DigestInit_ex(m_pCtx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_pCtx);
        m_pCtx = nullptr;
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_pCtx);
}

void Sha256::update(const void* pData, std::size_t nSize) {
    if (m_pCtx && EVP_DigestUpdate(m_pCtx, pData, nSize) != 1) {
        EVP_MD_CTX_free(m_pCtx);
        m_pCtx = nullptr;
    }
}

std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLength = 0;
    // A failed digest is empty and matches no expected value.
    if (!m_pCtx || EVP_DigestFinal_ex(m_pCtx, digest, &nLength) != 1) return std::string();
    // Freeing the context here ends the stream, so a second hexDigest call returns an empty text.
    EVP_MD_CTX_free(m_pCtx);
    m_pCtx = nullptr;
    static const char kHex[] = "0123456789abcdef";
    std::string strHex;
    for (unsigned int i = 0; i < nLength; ++i) {
        // Each byte gives two digits, high nibble first: 0xA7 becomes "a7".
        strHex.push_back(kHex[digest[i] >> 4]);
        strHex.push_back(kHex[digest[i] & 0x0f]);
    }
    return strHex;
}

std::string Sha256Hex(const std::string& data) {
    Sha256 digest;
    digest.update(data.data(), data.size());
    return digest.hexDigest();
}

bool SameHexDigest(const std::string& strA, const std::string& strB) {
    // An empty first text never matches, so two failed, empty digests are not taken as equal.
    if (strA.empty() || strA.size() != strB.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < strA.size(); ++i) {
        if (lower(strA[i]) != lower(strB[i])) return false;
    }
    return true;
}

}  // namespace transfer
