// kestavar-sign: makes the update key pair and signs update descriptions.
//
//   kestavar-sign keygen PRIVATE.pem update.pub
//   kestavar-sign sign PRIVATE.pem update.ini [update.ini.sig]
//   kestavar-sign verify update.pub update.ini [update.ini.sig]
//
// "update.pub" goes beside the programs of every installation; the private
// key stays with the publisher. Signing writes the detached signature that
// is published beside "update.ini".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "update/update_signature.h"

namespace {

// Reads the whole file as bytes; nothing only when it cannot be opened.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes a new file, never replacing one that exists.
bool writeNewFile(const std::string& path, const std::string& content, bool bPrivate) {
    // "wx" opens only a file that does not exist yet, so keygen never overwrites a key.
    std::FILE* pFile = std::fopen(path.c_str(), "wx");
    if (!pFile) return false;
    std::error_code error;
    // Only the owner may read a private key, from before it holds one.
    if (bPrivate)
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    bool bWritten =
        !error && std::fwrite(content.data(), 1, content.size(), pFile) == content.size();
    // fclose runs even after a failed fwrite, and a failed close, which flushes the buffer, also
    // makes the result false.
    bWritten = std::fclose(pFile) == 0 && bWritten;
    return bWritten;
}

// Unlike writeNewFile, this truncates and replaces an existing file, so signing again overwrites
// an earlier signature.
bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

int usage() {
    std::fprintf(stderr,
                 "usage: kestavar-sign keygen PRIVATE.pem update.pub\n"
                 "       kestavar-sign sign PRIVATE.pem update.ini [update.ini.sig]\n"
                 "       kestavar-sign verify update.pub update.ini [update.ini.sig]\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kestavar-sign: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Every command takes three or four operands after the program name; keygen allows only three.
    if (argc < 4 || argc > 5) return usage();
    const std::string command = argv[1];
    const std::string keyPath = argv[2];
    const std::string second = argv[3];

    if (command == "keygen") {
        if (argc != 4) return usage();
        const std::optional<updatesig::KeyPair> pair = updatesig::MakeKeyPair();
        if (!pair) return fail("could not make a key pair");
        // The private key is created first, then the public key; each refusal names the file that
        // already exists or cannot be made.
        if (!writeNewFile(keyPath, pair->strPrivatePem, true))
            return fail("cannot create " + keyPath + " (it must not exist yet)");
        if (!writeNewFile(second, pair->strPublicPem, false))
            return fail("cannot create " + second + " (it must not exist yet)");
        std::printf(
            "private key: %s (keep it secret)\npublic key: %s (ship it beside the programs)\n",
            keyPath.c_str(), second.c_str());
        return 0;
    }

    // Without a fourth operand the signature sits beside the message: update.ini gives
    // update.ini.sig.
    const std::string sigPath = argc == 5 ? argv[4] : second + updatesig::kSignatureSuffix;
    // keyPath holds the private key for sign and the public key for verify. Both files are read
    // before the command is checked, so an unknown command with an unreadable file reports that
    // file instead of the usage.
    const std::optional<std::string> key = readFile(keyPath);
    if (!key) return fail("cannot read " + keyPath);
    const std::optional<std::string> message = readFile(second);
    if (!message) return fail("cannot read " + second);

    if (command == "sign") {
        // The signature covers the exact bytes read, so any later change to the file makes verify
        // fail.
        const std::optional<std::string> signature = updatesig::Sign(*key, *message);
        if (!signature) return fail(keyPath + " is not an Ed25519 private key");
        if (!writeFile(sigPath, *signature)) return fail("cannot write " + sigPath);
        std::printf("signed %s: %s\n", second.c_str(), sigPath.c_str());
        return 0;
    }
    if (command == "verify") {
        const std::optional<std::string> signature = readFile(sigPath);
        if (!signature) return fail("cannot read " + sigPath);
        // A signature that does not match ends with exit code 1, the same code as an unreadable
        // file.
        if (!updatesig::VerifySignature(*key, *message, *signature))
            return fail(sigPath + " is no valid signature of " + second + " under " + keyPath);
        std::printf("good signature: %s\n", sigPath.c_str());
        return 0;
    }
    return usage();
}
