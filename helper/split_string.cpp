/*
 * Cuts strText into the non-empty pieces between delimiter occurrences and appends them to vecOut,
 * after skipping leading delimiter characters.
 */
#include "helper/split_string.h"

void splitString(std::vector<std::string>& vecOut, const std::string& strText,
                 const std::string& strDelimiter) {
    if (strText.empty()) return;
    if (strDelimiter.empty()) {
        // Searching for an empty delimiter would find it everywhere and
        // never advance.
        vecOut.push_back(strText);
        return;
    }
    std::string::size_type nStart = strText.find_first_not_of(strDelimiter);
    // The size check ends the loop when a delimiter closes the text, as in "a," where nStart
    // becomes 2.
    while (nStart != std::string::npos && nStart < strText.size()) {
        const std::string::size_type nNext = strText.find(strDelimiter, nStart);
        const std::string::size_type nEnd = (nNext == std::string::npos) ? strText.size() : nNext;
        // Adjacent delimiters give nEnd equal to nStart and add nothing.
        if (nEnd > nStart) vecOut.push_back(strText.substr(nStart, nEnd - nStart));
        if (nNext == std::string::npos) break;
        nStart = nNext + strDelimiter.size();
    }
}
