// ReplyTurns: one answer per connection in turn, stalled lines aside.

#include "helper/reply_turns.h"

#include <utility>

void ReplyTurns::queue(ReturnItem item) {
    const ConnectionSerial serial = item.nSerial;
    std::deque<ReturnItem>& line = m_lines[serial];
    // A stalled line is never empty; it takes turns again from
    // resumeDrained.
    if (line.empty()) {
        m_turns.push_back(serial);
    } else {
        // An answer that waits behind another holds no file open: a
        // connection's queued answers must not pin one file each. Its
        // reply looks the file up again when written.
        item.file.reset();
    }
    line.push_back(std::move(item));
}

void ReplyTurns::resumeDrained() {
    for (auto it = m_stalled.begin(); it != m_stalled.end();) {
        // A connection that has gone is never asked again: its line is
        // dropped in its turns.
        if (m_check(it->second, it->first) == LineState::Full) {
            ++it;
            continue;
        }
        m_turns.push_back(it->first);
        it = m_stalled.erase(it);
    }
}

bool ReplyTurns::next(ReturnItem& item, bool& live) {
    while (!m_turns.empty()) {
        const ConnectionSerial serial = m_turns.front();
        m_turns.pop_front();
        auto itLine = m_lines.find(serial);
        INetSocket* socket = itLine->second.front().pSocket;
        const LineState state = m_check(socket, serial);
        if (state == LineState::Full) {
            // A client that does not read: its answers wait, in order, out
            // of the turns, until its output has drained.
            m_stalled.emplace(serial, socket);
            continue;
        }
        item = std::move(itLine->second.front());
        itLine->second.pop_front();
        if (itLine->second.empty()) {
            m_lines.erase(itLine);
        } else {
            m_turns.push_back(serial);
        }
        live = state == LineState::Writable;
        return true;
    }
    return false;
}

void ReplyTurns::clear() {
    m_lines.clear();
    m_turns.clear();
    m_stalled.clear();
}
