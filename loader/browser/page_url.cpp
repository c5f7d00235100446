/*
 * Removes one UTF-8 byte-order mark at the very start, then leading and trailing spaces, tabs,
 * carriage returns and line feeds.
 */
#include "loader/browser/page_url.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string cleanPageUrl(const std::string& strUrl) {
    std::string strOut = strUrl;
    if (strOut.compare(0, 3, kByteOrderMark) == 0) strOut.erase(0, 3);
    std::size_t nBegin = 0;
    while (nBegin < strOut.size() && isBlank(strOut[nBegin])) ++nBegin;
    std::size_t nEnd = strOut.size();
    while (nEnd > nBegin && isBlank(strOut[nEnd - 1])) --nEnd;
    return strOut.substr(nBegin, nEnd - nBegin);
}
