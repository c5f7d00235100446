#include "net/net_library.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace net {

NetLibrary::~NetLibrary() {
    shutdown();
    for (Connection* connection : m_connections) delete connection;
    m_connections.clear();
}

void NetLibrary::startup() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Created) return;
    try {
        m_loop = std::make_unique<EventLoop>();
        m_loop->start();
        m_state = State::Running;
    } catch (const std::exception& error) {
        // Reported by every listen() that follows.
        m_loop.reset();
        m_startupError = error.what();
        m_state = State::Failed;
    }
}

INetListener* NetLibrary::listen(const ListenDesc& desc) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (m_state) {
            case State::Running: break;
            case State::Created:
                throw std::logic_error("net: listen on port " + std::to_string(desc.port) +
                                       " before startup");
            case State::Failed:
                throw std::runtime_error("net: listen on port " + std::to_string(desc.port) +
                                         " impossible, startup failed: " + m_startupError);
            case State::Stopped:
                throw std::logic_error("net: listen on port " + std::to_string(desc.port) +
                                       " after shutdown");
        }
    }
    const std::uint16_t port = desc.port;
    m_listeners.push_back(std::make_unique<Listener>(
        desc, [this, port](int fd) { return adopt(fd, port); }, m_loop.get(), &m_reserve,
        [this, port] {
            if (m_gate) m_gate->turnedAway(port);
        }));
    return m_listeners.back().get();
}

INetSocket* NetLibrary::adopt(int fd, std::uint16_t port) {
    if (m_gate && !m_gate->admit(fd, port)) {
        ::close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Running) {
        ::close(fd);
        return nullptr;
    }
    auto* connection =
        new Connection(fd, *m_loop, *this, m_callerReads.load(std::memory_order_relaxed));
    if (!connection->start()) {
        delete connection;  // closes fd; the loop never saw it
        return nullptr;
    }
    m_connections.insert(connection);
    return connection;
}

void NetLibrary::retire(Connection* connection) {
    {
        std::lock_guard<std::mutex> lock(m_handedMutex);
        m_handed.erase(std::remove(m_handed.begin(), m_handed.end(), connection), m_handed.end());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The loop frees the connection between two batches of events, after
        // the last batch that can still name it.
        if (m_state == State::Running && m_loop->post([this, connection] {
                connection->detach();
                {
                    std::lock_guard<std::mutex> inner(m_mutex);
                    m_connections.erase(connection);
                }
                delete connection;
            })) {
            return;
        }
        m_connections.erase(connection);
    }
    // The I/O thread has ended: nothing else can touch the object.
    delete connection;
}

void NetLibrary::shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::Stopped) return;
        m_state = State::Stopped;
    }
    // Runs the frees already posted, then ends the thread.
    if (m_loop) m_loop->stop();
    for (auto& listener : m_listeners) listener->stop();
    // Connections the caller never closed stay allocated (the caller may
    // still hold their addresses) but lose their sockets.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Connection* connection : m_connections) connection->abandon();
}

void NetLibrary::setActivityHandler(ActivityHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loop) m_loop->setActivityHandler(handler, context);
}

void NetLibrary::inputHanded(Connection* connection) {
    std::lock_guard<std::mutex> lock(m_handedMutex);
    m_handed.push_back(connection);
}

void NetLibrary::setCallerReads(bool on) {
    m_callerReads.store(on, std::memory_order_relaxed);
}

void NetLibrary::watchInput() {
    // The caller's thread: none of these can be closed meanwhile, as only
    // that thread closes. A connection handed over again while the others
    // are looked at is added anew.
    std::vector<Connection*> handed;
    {
        std::lock_guard<std::mutex> lock(m_handedMutex);
        handed.swap(m_handed);
    }
    std::size_t kept = 0;
    for (Connection* connection : handed) {
        if (!connection->watchInput()) handed[kept++] = connection;
    }
    if (kept == 0) return;
    std::lock_guard<std::mutex> lock(m_handedMutex);
    m_handed.insert(m_handed.end(), handed.begin(), handed.begin() + static_cast<long>(kept));
}

void NetLibrary::setGate(INetGate* gate) {
    m_gate = gate;
}

std::size_t NetLibrary::connectionCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.size();
}

}  // namespace net
