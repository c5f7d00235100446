#pragma once
// splitString: cuts a text into the pieces between occurrences of a
// delimiter text, dropping empty pieces. Used for request fields, URLs and
// cache paths.

#include <string>
#include <vector>

// Appends the pieces of strText to vecOut, in order. Characters of
// strDelimiter at the very start of the text are skipped one by one; after
// that the text is cut at each occurrence of the whole delimiter. For a
// one-character delimiter this drops leading, trailing and repeated
// delimiters. An empty delimiter leaves the text whole.
void splitString(std::vector<std::string>& vecOut, const std::string& strText,
                 const std::string& strDelimiter);
