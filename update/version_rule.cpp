#include "update/version_rule.h"

#include <climits>

std::vector<std::string> SplitVersion(const std::string& strVersion) {
    std::vector<std::string> vecPieces;
    std::size_t nBegin = 0;
    while (nBegin <= strVersion.size()) {
        std::size_t nDot = strVersion.find('.', nBegin);
        if (nDot == std::string::npos) nDot = strVersion.size();
        if (nDot > nBegin) vecPieces.push_back(strVersion.substr(nBegin, nDot - nBegin));
        nBegin = nDot + 1;
    }
    return vecPieces;
}

int VersionPieceToInt(const std::string& strPiece) {
    std::size_t i = 0;
    // Leading white space as the C library's conversion skips it.
    while (i < strPiece.size() &&
           (strPiece[i] == ' ' || (strPiece[i] >= '\t' && strPiece[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < strPiece.size() && (strPiece[i] == '+' || strPiece[i] == '-')) {
        bNegative = strPiece[i] == '-';
        ++i;
    }
    long long nValue = 0;
    for (; i < strPiece.size() && strPiece[i] >= '0' && strPiece[i] <= '9'; ++i) {
        nValue = nValue * 10 + (strPiece[i] - '0');
        if (nValue > static_cast<long long>(INT_MAX) + 1)
            nValue = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative) nValue = -nValue;
    if (nValue > INT_MAX) return INT_MAX;
    if (nValue < INT_MIN) return INT_MIN;
    return static_cast<int>(nValue);
}

std::optional<VersionNumbers> ParseVersion(const std::string& strVersion) {
    const std::vector<std::string> vecPieces = SplitVersion(strVersion);
    if (vecPieces.size() != 3) return std::nullopt;
    return VersionNumbers{VersionPieceToInt(vecPieces[0]), VersionPieceToInt(vecPieces[1]),
                          VersionPieceToInt(vecPieces[2])};
}

bool IsNewerVersion(const VersionNumbers& offered, const VersionNumbers& installed) {
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (offered[i] != installed[i]) return offered[i] > installed[i];
    }
    return false;
}
