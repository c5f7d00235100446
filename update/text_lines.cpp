#include "update/text_lines.h"

#include <cstdio>

namespace loader {

namespace {

std::string translateLineEnds(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return text;
}

}  // namespace

TextLines::TextLines(std::string content) : m_strText(translateLineEnds(content)) {}

bool TextLines::readFile(const std::string& path, std::string& content) {
    content.clear();
    std::FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pFile)) > 0) content.append(buf, n);
    std::fclose(pFile);
    return true;
}

bool TextLines::next(std::string& line) {
    if (m_nPos >= m_strText.size()) return false;
    // At most kBufferSize - 1 characters, up to and including a line feed.
    std::size_t nEnd = m_nPos;
    const std::size_t nLimit = m_nPos + (kBufferSize - 1);
    while (nEnd < m_strText.size() && nEnd < nLimit) {
        if (m_strText[nEnd++] == '\n') break;
    }
    line.assign(m_strText, m_nPos, nEnd - m_nPos);
    m_nPos = nEnd;
    // The buffer is used as a C string: an embedded NUL ends it.
    const std::size_t nNul = line.find('\0');
    if (nNul != std::string::npos) line.resize(nNul);
    return true;
}

}  // namespace loader
