#pragma once
// Authenticated updates. An installation that holds an update public key
// (Ed25519, PEM, the file "update.pub") takes "update.ini" only with a
// detached signature of its exact bytes ("update.ini.sig": the 64-byte
// signature in base64 on one line) that the key verifies. The same key
// pair is made and used by the operators' signing tool.
#include <optional>
#include <string>

namespace updatesig {

extern const char kPublicKeyFile[];    // "update.pub"
extern const char kSignatureSuffix[];  // ".sig"

// The signature in a signature file's text: base64 of exactly 64 bytes,
// surrounding blanks and line ends allowed; nothing for anything else.
std::optional<std::string> ParseSignature(const std::string& strText);

// Whether a checksum text is a SHA-256 digest: exactly 64 hex digits.
bool IsSha256Hex(const std::string& strText);

// Whether `strSignatureText` is a valid signature of `strMessage` under the
// Ed25519 public key in `strPublicKeyPem`. False for a key that is not an
// Ed25519 public key and for a malformed signature.
bool VerifySignature(const std::string& strPublicKeyPem, const std::string& strMessage,
                     const std::string& strSignatureText);

struct KeyPair {
    std::string strPrivatePem;
    std::string strPublicPem;
};

// A new Ed25519 key pair in PEM.
std::optional<KeyPair> MakeKeyPair();

// The signature file text ("<base64>\n") of `strMessage` under the private
// key in `strPrivatePem`; nothing when the key is not an Ed25519 private key.
std::optional<std::string> Sign(const std::string& strPrivatePem, const std::string& strMessage);

}  // namespace updatesig
