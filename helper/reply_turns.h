#pragma once
// ReplyTurns: the answers the main thread has ready and not yet written,
// one line per connection, and the order in which the lines take turns. A
// connection with many answers waiting does not hold back another one's
// single answer: each turn writes one answer, and a line with more goes to
// the back of the turns.
//
// A connection whose output is full when its turn comes is stalled: its
// line leaves the turns, in order, until its output has drained (or the
// connection has gone), so a client that does not read holds no turn.
//
// Main thread only. What a connection's state is comes from the LineCheck
// given at construction, so the turns can be driven without sockets.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>

#include "helper/return_item.h"

class ReplyTurns {
public:
    // What the connection an answer is for can take now.
    enum class LineState { Writable, Full, Gone };
    using LineCheck = std::function<LineState(INetSocket* socket, ConnectionSerial serial)>;

    explicit ReplyTurns(LineCheck check) : m_check(std::move(check)) {}

    // Puts an answer behind the others of its connection.
    void queue(ReturnItem item);
    // Stalled lines whose output has drained, or whose connection has gone,
    // take turns again.
    void resumeDrained();
    // The answer whose turn it is; false when no line has a turn. Lines
    // found full on the way are stalled. live is false for an answer whose
    // connection has gone: it is dropped, not written, but still counts as
    // answered.
    bool next(ReturnItem& item, bool& live);
    // Whether any line has a turn now (stalled lines have none).
    bool hasTurns() const { return !m_turns.empty(); }
    std::size_t stalledCount() const { return m_stalled.size(); }
    void clear();

private:
    LineCheck m_check;
    // Answers per connection (by serial), oldest first.
    std::map<ConnectionSerial, std::deque<ReturnItem>> m_lines;
    // The connections whose turn comes next, in order.
    std::deque<ConnectionSerial> m_turns;
    // Stalled connections, with the socket to ask whether they drained.
    std::map<ConnectionSerial, INetSocket*> m_stalled;
};
