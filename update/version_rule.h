#pragma once
// The version rule of the update check: a version is three decimal numbers
// joined by "."; an offer is taken only when it is newer than what is
// installed, so nothing is ever downgraded.
#include <array>
#include <optional>
#include <string>
#include <vector>

// The non-empty pieces of a version text between its dots.
std::vector<std::string> SplitVersion(const std::string& strVersion);

// The leading decimal number of a piece (leading blanks and one sign
// allowed, 0 without digits), held to the range of int.
int VersionPieceToInt(const std::string& strPiece);

using VersionNumbers = std::array<int, 3>;

// The three numbers of a usable version; nothing unless it has exactly
// three pieces.
std::optional<VersionNumbers> ParseVersion(const std::string& strVersion);

// Whether `offered` is newer than `installed`: compared number by number,
// first to third.
bool IsNewerVersion(const VersionNumbers& offered, const VersionNumbers& installed);
