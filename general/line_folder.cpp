/*
 * Decides for each (channel, text) pair whether a copy is written now, held back, or written with
 * a count, and hands back the counts still owed. admit keeps one Place per pair in m_places and
 * changes it on each copy. drain scans the same map and removes places. Both compare caller-given
 * times against kInterval, so every time passed in must come from the same steady clock.
 */
#include "general/line_folder.h"

namespace general {

// Definitions at namespace scope give the two static constants storage, so code that binds them by
// reference still links.
constexpr std::chrono::milliseconds LineFolder::kInterval;
constexpr std::uint64_t LineFolder::kBurst;

std::string LineFolder::folded(const std::string& text, std::uint64_t count) {
    return text + " [repeated " + std::to_string(count) + " times]";
}

bool LineFolder::admit(const std::string& channel, const std::string& text, Clock::time_point now,
                       std::string& line) {
    auto key = std::make_pair(channel, text);
    auto it = m_places.find(key);
    if (it == m_places.end()) {
        // The sweep removes only places with no held-back copies; when all 256 owe a count,
        // nothing is removed.
        if (m_places.size() >= kMaxPlaces) {
            // Lines that owe nothing are dropped first; a place that owes a
            // count keeps it until the next copy or the final drain.
            for (auto p = m_places.begin(); p != m_places.end();)
                p = p->second.heldBack == 0 ? m_places.erase(p) : std::next(p);
        }
        // If the map is still full, the text is written but not tracked. A new place starts with
        // written 1 because this copy is written.
        if (m_places.size() < kMaxPlaces) m_places.emplace(std::move(key), Place{now, 1, 0});
        line = text;
        return true;
    }
    Place& place = it->second;
    // Still inside the place's window: with kBurst 20, copies 1 to 20 are written and copy 21
    // onward only adds to heldBack.
    if (now - place.windowStart < kInterval) {
        if (place.written < kBurst) {
            ++place.written;
            line = text;
            return true;
        }
        ++place.heldBack;
        return false;
    }
    // A copy after the window opens a new one. With 23 copies at 10 ms, heldBack is 3, so a copy
    // at 1010 ms writes "[repeated 4 times]" and the debt is cleared.
    line = place.heldBack == 0 ? text : folded(text, place.heldBack + 1);
    place.windowStart = now;
    place.written = 1;
    place.heldBack = 0;
    return true;
}

std::vector<std::pair<std::string, std::string>> LineFolder::drain(Clock::time_point now,
                                                                   bool everything) {
    std::vector<std::pair<std::string, std::string>> lines;
    // m_lastDrain starts at the clock's zero point, so the first call always scans.
    if (!everything && now - m_lastDrain < kInterval) return lines;
    m_lastDrain = now;
    for (auto it = m_places.begin(); it != m_places.end();) {
        // Idle places are erased even when they owe nothing, which also frees room for admit.
        const bool idle = now - it->second.windowStart >= kInterval;
        if (!everything && !idle) {
            ++it;
            continue;
        }
        if (it->second.heldBack > 0)
            lines.emplace_back(it->first.first, folded(it->first.second, it->second.heldBack));
        it = m_places.erase(it);
    }
    return lines;
}

}  // namespace general
