/*
 * Parses INI text into ordered maps of sections and keys and answers lookups on them. Parse takes
 * the text line by line through loader::TextLines. "[name]" lines open sections, and "key=value"
 * lines inside a named section become entries; every other line is skipped. The constructor reads
 * the file once, so lookups never touch the disk.
 */
#include "update/ini.h"

#include <cstring>
#include <iterator>

#include "update/text_lines.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A key line may not start with a blank, a line end, a comment or "=" / "\".
bool startsKeyLine(char c) {
    return std::strchr(" \t\r\n/;=\\", c) == nullptr;
}

bool endsValue(char c) {
    return c == ' ' || c == '\t' || c == ';' || c == '\r' || c == '\n';
}

// Splits "key = value ; comment" into key and value; false when there is no "=".
bool splitKeyLine(const std::string& strLine, std::string& strKey, std::string& strValue) {
    const std::size_t nEquals = strLine.find('=');
    if (nEquals == std::string::npos) return false;
    std::size_t nKeyEnd = nEquals;
    while (nKeyEnd > 0 && isBlank(strLine[nKeyEnd - 1])) --nKeyEnd;
    strKey.assign(strLine, 0, nKeyEnd);

    std::size_t nBegin = nEquals + 1;
    while (nBegin < strLine.size() && isBlank(strLine[nBegin])) ++nBegin;
    std::size_t nEnd = nBegin;
    while (nEnd < strLine.size() && !endsValue(strLine[nEnd])) ++nEnd;
    strValue.assign(strLine, nBegin, nEnd - nBegin);
    return true;
}

}  // namespace

CIni::CIni(const std::string& strFileName) : m_strFileName(strFileName) {
    std::string strContent;
    if (loader::TextLines::readFile(strFileName, strContent)) m_mapSections = Parse(strContent);
}

CIni::~CIni() = default;

CIni::Sections CIni::Parse(const std::string& strContent) {
    Sections mapSections;
    Keys* pKeys = nullptr;  // the open section, none before the first header
    bool bSectionNamed = false;

    loader::TextLines lines(strContent);
    std::string strLine;
    while (lines.next(strLine)) {
        // This check runs before the line feed is removed, so "a=" with a line feed passes here
        // and is dropped by the second length check below.
        if (strLine.size() <= 2) continue;
        if (strLine.back() == '\n') strLine.pop_back();

        if (strLine[0] == '[') {
            const std::size_t nClose = strLine.find(']', 1);
            if (nClose != std::string::npos) {
                const std::string strName = strLine.substr(1, nClose - 1);
                // A section that occurs again starts over.
                pKeys = &mapSections[strName];
                pKeys->clear();
                // An empty "[]" header still opens a section, but the check below skips its key
                // lines.
                bSectionNamed = !strName.empty();
                continue;
            }
        }

        if (!pKeys || !bSectionNamed) continue;
        // A key line needs at least three characters, such as "a=1", or "ab=" with an empty value.
        // Its first character is never blank or "=", so the split key is never empty.
        if (strLine.size() <= 2 || !startsKeyLine(strLine[0])) continue;
        std::string strKey, strValue;
        if (splitKeyLine(strLine, strKey, strValue)) (*pKeys)[strKey] = strValue;
    }
    return mapSections;
}

std::optional<std::string> CIni::GetValue(const std::string& strSection,
                                          const std::string& strKey) const {
    auto itSection = m_mapSections.find(strSection);
    if (itSection == m_mapSections.end()) return std::nullopt;
    auto itKey = itSection->second.find(strKey);
    if (itKey == itSection->second.end()) return std::nullopt;
    return itKey->second;
}

bool CIni::HasSection(const std::string& strSection) const {
    return m_mapSections.count(strSection) != 0;
}

int CIni::GetKeyCount(const std::string& strSection) const {
    auto itSection = m_mapSections.find(strSection);
    return itSection == m_mapSections.end() ? 0 : static_cast<int>(itSection->second.size());
}

bool CIni::GetKeyAt(const std::string& strSection, int nIndex, std::string& strKey,
                    std::string& strValue) const {
    auto itSection = m_mapSections.find(strSection);
    if (itSection == m_mapSections.end() || nIndex < 0 ||
        static_cast<std::size_t>(nIndex) >= itSection->second.size())
        return false;
    // Walking a map is linear, so reading every position through GetKeyAt costs time quadratic in
    // the section's size.
    auto itKey = std::next(itSection->second.begin(), nIndex);
    strKey = itKey->first;
    strValue = itKey->second;
    return true;
}
