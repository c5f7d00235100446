/*
 * Reads and writes the text form of a manifest. parse cuts the text into lines with nextLine: the
 * format line, the base line, then one entry per line. The field checks are public so other code
 * can apply the same rules. format writes text that parse reads back.
 */
#include "manifest/manifest.h"

#include <set>

namespace manifest {

const char kFormatLine[] = "kestavar-manifest 1";

namespace {

constexpr std::string_view kBasePrefix = "base ";

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Cuts the next line off `rest`: the text up to "\n" (without it).
// False when nothing is left.
bool nextLine(std::string_view& rest, std::string_view& line) {
    // A final "\n" leaves `rest` empty, so no empty last line is produced. "a\n\n", however,
    // yields an empty second line.
    if (rest.empty()) return false;
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        line = rest;
        rest = std::string_view();
    } else {
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    return true;
}

// Decimal digits without sign or leading zero ("0" itself allowed), within
// 64 bits.
bool parseSize(std::string_view text, std::uint64_t& value) {
    // 20 digits is the length of the largest 64-bit value, so longer text can never fit.
    if (text.empty() || text.size() > 20) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Stops before overflow: "18446744073709551615" passes, while "18446744073709551616" fails
        // at its last digit.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Leaves `manifest` empty, which is how callers tell a fault from success.
Parsed fault(std::size_t line, std::string error) {
    Parsed parsed;
    parsed.line = line;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

// A linear scan with exact, case-sensitive comparison.
const Entry* Manifest::find(std::string_view name) const {
    for (const Entry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool isResourceName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isControl(byte) || c == ',' || c == '\\') return false;
    }
    // Each "/"-separated piece is checked in turn, so "a/b.png" passes, while "/a", "a/", "a//b"
    // and "a/../b" fail.
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
        const std::string_view piece = name.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isBaseUrl(std::string_view url) {
    for (char c : url) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == ',') return false;
    }
    std::string_view rest;
    if (url.substr(0, 7) == "http://") {
        rest = url.substr(7);
    } else if (url.substr(0, 8) == "https://") {
        rest = url.substr(8);
    } else {
        return false;
    }
    const std::size_t slash = rest.find('/');
    // A host, then a path that ends in "/".
    return slash != std::string_view::npos && slash > 0 && rest.back() == '/';
}

bool isSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::string lowerHex(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

Parsed parse(std::string_view text) {
    std::string_view rest = text;
    std::string_view line;
    if (!nextLine(rest, line) || line != kFormatLine)
        return fault(1, std::string("the first line is not \"") + kFormatLine + "\"");
    if (!nextLine(rest, line) || line.substr(0, kBasePrefix.size()) != kBasePrefix)
        return fault(2, "the second line is not \"base <URL>\"");
    Manifest manifest;
    manifest.baseUrl = std::string(line.substr(kBasePrefix.size()));
    if (!isBaseUrl(manifest.baseUrl)) return fault(2, "the base URL is not valid");

    // The views point into `text`, which outlives this call.
    std::set<std::string_view> names;
    std::size_t number = 2;
    while (nextLine(rest, line)) {
        ++number;
        // Checked before adding, so the entry line after kMaxEntries entries is the one that
        // faults.
        if (manifest.entries.size() >= kMaxEntries) return fault(number, "too many entries");
        // <hash> <size> <name>
        if (line.size() < 65 || line[64] != ' ') return fault(number, "no hash and space");
        const std::string_view hash = line.substr(0, 64);
        if (!isSha256Hex(hash)) return fault(number, "the hash is not 64 hex digits");
        const std::string_view afterHash = line.substr(65);
        const std::size_t space = afterHash.find(' ');
        if (space == std::string_view::npos) return fault(number, "no size and space");
        Entry entry;
        if (!parseSize(afterHash.substr(0, space), entry.size))
            return fault(number, "the size is not a decimal number");
        const std::string_view name = afterHash.substr(space + 1);
        if (!isResourceName(name)) return fault(number, "the name is not a valid resource name");
        // Duplicates are compared byte for byte, so "A.png" and "a.png" are two different names.
        if (!names.insert(name).second) return fault(number, "the name is listed twice");
        entry.name = std::string(name);
        entry.sha256 = lowerHex(hash);
        manifest.entries.push_back(std::move(entry));
    }
    Parsed parsed;
    parsed.manifest = std::move(manifest);
    return parsed;
}

std::string format(const Manifest& manifest) {
    std::string text = std::string(kFormatLine) + "\nbase " + manifest.baseUrl + "\n";
    for (const Entry& entry : manifest.entries) {
        // Hashes are lower-cased here as well, so an entry built with upper-case digits still
        // matches what parse produces.
        text += lowerHex(entry.sha256);
        text += ' ';
        text += std::to_string(entry.size);
        text += ' ';
        text += entry.name;
        text += '\n';
    }
    return text;
}

}  // namespace manifest
