#pragma once
// LineFolder: keeps a flood of one log line from filling the disk. Of a line
// repeated in a channel, the first kBurst copies of each second are written
// as they come; the copies after them are held back and folded into one line
// with a count: the first copy of a later second (the count includes it), or
// a line of their own once the flood has stopped for a second. So a place
// writes at most one such line per second.
// Not thread-safe: the caller holds the logging lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace general {

class LineFolder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{1000};
    static constexpr std::uint64_t kBurst = 20;

    // True with the text to write now (in `line`) for `text` arriving in
    // `channel` at `now`; false when the copy is held back.
    bool admit(const std::string& channel, const std::string& text, Clock::time_point now,
               std::string& line);

    // Lines (channel, text) that still owe a count: those idle for a second
    // or more (looked for at most once a second), or all of them with
    // `everything`. They are forgotten after.
    std::vector<std::pair<std::string, std::string>> drain(Clock::time_point now, bool everything);

    // "<text> [repeated <count> times]": the line stands for `count` copies
    // of the text, none of which was written on its own.
    static std::string folded(const std::string& text, std::uint64_t count);

private:
    struct Place {
        Clock::time_point windowStart;  // the second the copies are counted in
        std::uint64_t written = 0;      // copies written in that second
        std::uint64_t heldBack = 0;
    };

    // Bounds the memory kept for lines that never repeat.
    static constexpr std::size_t kMaxPlaces = 256;

    std::map<std::pair<std::string, std::string>, Place> m_places;
    Clock::time_point m_lastDrain{};
};

}  // namespace general
