#include "update/update_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <memory>

namespace updatesig {

const char kPublicKeyFile[] = "update.pub";
const char kSignatureSuffix[] = ".sig";

namespace {

constexpr std::size_t kSignatureBytes = 64;

struct KeyFree {
    void operator()(EVP_PKEY* pKey) const { EVP_PKEY_free(pKey); }
};
struct BioFree {
    void operator()(BIO* pBio) const { BIO_free(pBio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* pCtx) const { EVP_MD_CTX_free(pCtx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* pCtx) const { EVP_PKEY_CTX_free(pCtx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

Bio memoryBio(const std::string& strText) {
    if (strText.size() > static_cast<std::size_t>(INT32_MAX)) return Bio();
    return Bio(BIO_new_mem_buf(strText.data(), static_cast<int>(strText.size())));
}

Key ed25519Key(Key key) {
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return Key();
    return key;
}

std::string pemOf(EVP_PKEY* pKey, bool bPrivate) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return std::string();
    const int nWritten =
        bPrivate ? PEM_write_bio_PrivateKey(bio.get(), pKey, nullptr, nullptr, 0, nullptr, nullptr)
                 : PEM_write_bio_PUBKEY(bio.get(), pKey);
    if (nWritten != 1) return std::string();
    char* pData = nullptr;
    const long nLength = BIO_get_mem_data(bio.get(), &pData);
    return nLength > 0 ? std::string(pData, static_cast<std::size_t>(nLength)) : std::string();
}

}  // namespace

std::optional<std::string> ParseSignature(const std::string& strText) {
    std::size_t nBegin = 0, nEnd = strText.size();
    while (nBegin < nEnd && isBlank(strText[nBegin])) ++nBegin;
    while (nEnd > nBegin && isBlank(strText[nEnd - 1])) --nEnd;
    const std::string strBase64 = strText.substr(nBegin, nEnd - nBegin);
    // 64 bytes are 88 characters, the last two of them padding.
    if (strBase64.size() != 88 || strBase64.compare(86, 2, "==") != 0) return std::nullopt;
    for (std::size_t i = 0; i < 86; ++i) {
        if (!isBase64(strBase64[i])) return std::nullopt;
    }
    unsigned char decoded[66];
    const int nDecoded =
        EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(strBase64.data()),
                        static_cast<int>(strBase64.size()));
    // EVP_DecodeBlock counts the padding as bytes.
    if (nDecoded != 66) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(decoded), kSignatureBytes);
}

bool IsSha256Hex(const std::string& strText) {
    if (strText.size() != 64) return false;
    for (char c : strText) {
        const bool bHex =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!bHex) return false;
    }
    return true;
}

bool VerifySignature(const std::string& strPublicKeyPem, const std::string& strMessage,
                     const std::string& strSignatureText) {
    const std::optional<std::string> signature = ParseSignature(strSignatureText);
    if (!signature) return false;
    Bio bio = memoryBio(strPublicKeyPem);
    if (!bio) return false;
    const Key key = ed25519Key(Key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            signature->size(),
                            reinterpret_cast<const unsigned char*>(strMessage.data()),
                            strMessage.size()) == 1;
}

std::optional<KeyPair> MakeKeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* pRaw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &pRaw) != 1)
        return std::nullopt;
    const Key key(pRaw);
    KeyPair pair{pemOf(key.get(), true), pemOf(key.get(), false)};
    if (pair.strPrivatePem.empty() || pair.strPublicPem.empty()) return std::nullopt;
    return pair;
}

std::optional<std::string> Sign(const std::string& strPrivatePem, const std::string& strMessage) {
    Bio bio = memoryBio(strPrivatePem);
    if (!bio) return std::nullopt;
    const Key key = ed25519Key(Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)));
    if (!key) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    unsigned char signature[kSignatureBytes];
    std::size_t nLength = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &nLength,
                       reinterpret_cast<const unsigned char*>(strMessage.data()),
                       strMessage.size()) != 1 ||
        nLength != kSignatureBytes)
        return std::nullopt;
    unsigned char encoded[89];
    EVP_EncodeBlock(encoded, signature, static_cast<int>(kSignatureBytes));
    return std::string(reinterpret_cast<const char*>(encoded), 88) + "\n";
}

}  // namespace updatesig
