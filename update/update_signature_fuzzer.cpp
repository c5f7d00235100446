// Signature files and checksum texts come from the update server: their
// parsing and the check must hold for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update/update_signature.h"

namespace {

// The public key of the first Ed25519 test vector of RFC 8032.
const char kPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    updatesig::ParseSignature(text);
    updatesig::IsSha256Hex(text);
    // The input as the signature of a fixed text, and split into a
    // signature and the text it would sign.
    updatesig::VerifySignature(kPublicKey, "[Version]\nversion=1.0.1\n", text);
    const std::size_t half = size / 2;
    updatesig::VerifySignature(kPublicKey, text.substr(half), text.substr(0, half));
    // The input as a key.
    updatesig::VerifySignature(text, "x", std::string(88, 'A'));
    return 0;
}
