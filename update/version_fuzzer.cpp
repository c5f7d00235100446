// Fuzzes the version rule: two versions from the input, and the properties
// the comparison must keep (no version newer than itself, never both newer
// than each other).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/version_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string input(reinterpret_cast<const char*>(pData), nSize);
    const std::size_t nSplit = input.find('\n');
    const std::string first = input.substr(0, nSplit);
    const std::string second =
        nSplit == std::string::npos ? std::string() : input.substr(nSplit + 1);

    for (const std::string& piece : SplitVersion(first)) {
        if (piece.empty() || piece.find('.') != std::string::npos) std::abort();
        VersionPieceToInt(piece);
    }
    const auto a = ParseVersion(first);
    const auto b = ParseVersion(second);
    if (a && IsNewerVersion(*a, *a)) std::abort();
    if (a && b && IsNewerVersion(*a, *b) && IsNewerVersion(*b, *a)) std::abort();
    if (a && b && !IsNewerVersion(*a, *b) && !IsNewerVersion(*b, *a) && *a != *b) std::abort();
    return 0;
}
