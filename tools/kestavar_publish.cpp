// kestavar-publish: writes the resource manifest of one resource version
// from the folder that holds its files, and signs it.
//
//   kestavar-publish FOLDER BASE_URL MANIFEST [PRIVATE.pem]
//
// Every regular file below FOLDER becomes one entry (its path below FOLDER
// with "/" between folders, its size and its SHA-256), in name order.
// BASE_URL is where the files are served (the folder's contents under it),
// ending in "/". With PRIVATE.pem (the update key made by
// "kestavar-sign keygen") the detached signature is written to
// MANIFEST.sig; publish both beside each other and name MANIFEST's URL as
// url_manifest in the platform INI file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "update/update_signature.h"
#include "manifest/manifest.h"
#include "transfer/sha256.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// The SHA-256 of a file read piece by piece; nothing when it cannot be read.
std::optional<std::string> digestOfFile(const fs::path& path, std::uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    transfer::Sha256 digest;
    char buf[65536];
    size = 0;
    while (in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        digest.update(buf, static_cast<std::size_t>(n));
        size += static_cast<std::uint64_t>(n);
    }
    if (in.bad()) return std::nullopt;
    return digest.hexDigest();
}

int usage() {
    std::fprintf(stderr, "usage: kestavar-publish FOLDER BASE_URL MANIFEST [PRIVATE.pem]\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kestavar-publish: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return usage();
    const fs::path folder = argv[1];
    manifest::Manifest written;
    written.baseUrl = argv[2];
    const std::string manifestPath = argv[3];
    if (!manifest::isBaseUrl(written.baseUrl))
        return fail("the base URL must be http:// or https://, a host and a path ending in \"/\"");

    std::optional<std::string> privatePem;
    if (argc == 5) {
        privatePem = readFile(argv[4]);
        if (!privatePem) return fail(std::string("cannot read ") + argv[4]);
    }

    std::error_code error;
    if (!fs::is_directory(folder, error)) return fail(folder.string() + " is not a folder");
    // The manifest and its signature, when written inside the folder, are
    // not resources.
    const fs::path manifestFile = fs::weakly_canonical(manifestPath, error);
    const fs::path signatureFile =
        fs::weakly_canonical(manifestPath + updatesig::kSignatureSuffix, error);
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink(error)) return fail(entry.path().string() + " is a symbolic link");
        if (!entry.is_regular_file(error)) continue;
        const fs::path canonical = fs::weakly_canonical(entry.path(), error);
        if (canonical == manifestFile || canonical == signatureFile) continue;
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (!manifest::isResourceName(name))
            return fail("\"" + name +
                        "\" cannot be a resource name (\",\", a control byte, \"\\\")");
        manifest::Entry listed;
        listed.name = name;
        const std::optional<std::string> digest = digestOfFile(entry.path(), listed.size);
        if (!digest) return fail("cannot read " + entry.path().string());
        listed.sha256 = *digest;
        written.entries.push_back(std::move(listed));
    }
    if (error) return fail("cannot list " + folder.string() + ": " + error.message());
    std::sort(written.entries.begin(), written.entries.end(),
              [](const manifest::Entry& a, const manifest::Entry& b) { return a.name < b.name; });

    const std::string text = manifest::format(written);
    if (!manifest::parse(text).manifest) return fail("the manifest would not read back");
    // Signed before anything is written: a key that cannot sign leaves the
    // published files as they were.
    std::optional<std::string> signature;
    if (privatePem) {
        signature = updatesig::Sign(*privatePem, text);
        if (!signature) return fail(std::string(argv[4]) + " is not an Ed25519 private key");
    }
    if (!writeFile(manifestPath, text)) return fail("cannot write " + manifestPath);
    std::printf("%s: %zu resources under %s\n", manifestPath.c_str(), written.entries.size(),
                written.baseUrl.c_str());
    const std::string sigPath = manifestPath + updatesig::kSignatureSuffix;
    if (!signature) {
        // A signature of an earlier manifest must not stay beside this one.
        fs::remove(sigPath, error);
        return 0;
    }
    if (!writeFile(sigPath, *signature)) return fail("cannot write " + sigPath);
    std::printf("signed: %s\n", sigPath.c_str());
    return 0;
}
