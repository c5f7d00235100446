/*
 * A mutex-guarded FIFO: push appends and then fires the wake-up hook, and take pops the oldest.
 */
#include "helper/reply_queue.h"

#include <boost/thread/lock_guard.hpp>

void ReplyQueue::push(ReturnItem item) {
    {
        boost::lock_guard<boost::mutex> lock(m_mutexReturn);
        m_dequeReturn.push_back(std::move(item));
    }
    // Called after the lock is released, so the hook may itself call take or size without
    // deadlock.
    if (m_onQueued) m_onQueued();
}

bool ReplyQueue::take(ReturnItem& item) {
    boost::lock_guard<boost::mutex> lock(m_mutexReturn);
    if (m_dequeReturn.empty()) return false;
    item = std::move(m_dequeReturn.front());
    m_dequeReturn.pop_front();
    return true;
}

void ReplyQueue::clear() {
    boost::lock_guard<boost::mutex> lock(m_mutexReturn);
    m_dequeReturn.clear();
}

std::size_t ReplyQueue::size() {
    boost::lock_guard<boost::mutex> lock(m_mutexReturn);
    return m_dequeReturn.size();
}
