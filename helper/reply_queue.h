#pragma once
// ReplyQueue: the download workers' answers, in the order they became
// ready: each worker queues the outcome of its download. Only the main
// thread takes them out, into its reply turns (ResManager::update); the
// answers it gives itself go to the turns directly.
//
// Thread-safe: one mutex, m_mutexReturn, held only around the deque.

#include <deque>
#include <functional>
#include <utility>

#include <boost/thread/mutex.hpp>

#include "helper/return_item.h"

class ReplyQueue {
public:
    // Called after every push, on the pushing thread, without the lock: the
    // main thread's wake-up when it sleeps waiting for work. Set before any
    // worker starts.
    void setOnQueued(std::function<void()> onQueued) { m_onQueued = std::move(onQueued); }

    void push(ReturnItem item);
    // The oldest answer; false when there is none.
    bool take(ReturnItem& item);
    void clear();
    std::size_t size();

private:
    boost::mutex m_mutexReturn;
    std::deque<ReturnItem> m_dequeReturn;
    std::function<void()> m_onQueued;
};
