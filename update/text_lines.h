#pragma once
// Reading a text file line by line the way a C runtime does in text mode with
// a fixed line buffer: "\r\n" counts as one line feed, a line longer than the
// buffer comes out as several pieces, and a piece ends at an embedded NUL as a
// C string would.
#include <cstddef>
#include <string>

namespace loader {

class TextLines {
public:
    // Size of the line buffer, terminating NUL included.
    static constexpr std::size_t kBufferSize = 1024;

    explicit TextLines(std::string content);

    // Reads `path` in binary; false (and no lines) when it cannot be opened.
    static bool readFile(const std::string& path, std::string& content);

    // The next piece, its line feed kept; false at the end of the text.
    bool next(std::string& line);

private:
    std::string m_strText;  // line ends already translated
    std::size_t m_nPos = 0;
};

}  // namespace loader
