#pragma once
// Connection: one accepted TCP connection. The caller's thread receives,
// sends and closes; the I/O thread reads arriving bytes into chunks, writes
// queued output and notices when the peer goes away. With caller reads, the
// I/O thread reads only until it has handed input over; from then on the
// caller's receive reads the socket itself, until watchInput gives the
// input back to the I/O thread. The caller writes only
// bytes, and only with nothing queued ahead; files and whatever the socket
// did not take at once are the I/O thread's to write. Everything the two
// threads share is guarded by m_mutex; the valid flag is also readable
// without it.

#include "common/net.h"
#include "net/event_loop.h"
#include "net/output_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace net {

class Connection;

// Who frees a closed connection: the object must outlive any event the I/O
// thread may still deliver for it.
class ConnectionOwner {
public:
    virtual void retire(Connection* connection) = 0;
    // On the I/O thread, with the connection's lock held: the connection
    // has handed its input over to the caller and no longer watches it.
    // Called once until the connection's watchInput has returned true.
    virtual void inputHanded(Connection* connection) = 0;

protected:
    ~ConnectionOwner() = default;
};

class Connection final : public INetSocket, public EventHandler {
public:
    // Unread input above which reading pauses until the caller catches up
    // (one read may pass it by at most the loop's read buffer). A caller
    // that takes nothing from a connection for a while has a reason: the
    // cache server stops taking requests from a client that has 256
    // unanswered, about 15 KiB of them, and its largest request frame is
    // 4 + 64 KiB; whatever arrives beyond that only waits, so it waits in
    // the sender's and the kernel's buffers, not here. At 8 MiB, a hundred
    // clients that pipeline and never read held 834 MiB of the server.
    static constexpr std::size_t kInputLimit = 96 * 1024;
    // Unwritten output at which isOutputFull turns true: bytes (a queued
    // file counting its length) or queued files, each holding a descriptor.
    static constexpr std::size_t kOutputLimit = 1024 * 1024;
    static constexpr std::size_t kOutputFileLimit = 4;
    // With caller reads: reads of the caller's in a row that find nothing,
    // after which the I/O thread watches the connection's input again.
    static constexpr int kEmptyReadsBeforeWatching = 16;

    // Takes over the connected, non-blocking socket `fd`; with callerReads,
    // input is handed over to the caller once some has arrived (see above).
    Connection(int fd, EventLoop& loop, ConnectionOwner& owner, bool callerReads = false);
    ~Connection() override;

    // Starts watching the socket; false when epoll refuses it.
    bool start();

    bool isValid() override;
    const char* receive(std::uint32_t& length) override;
    void send(const void* data, std::uint32_t length) override;
    void send(const void* head, std::uint32_t headLength, const void* body,
              std::uint32_t bodyLength) override;
    void close() override;
    void sendFile(int fileDescriptor, std::uint64_t length) override;
    bool isOutputFull() override;

    void onEvents(std::uint32_t events) override;

    // Caller's thread: input handed over and read to its end is watched by
    // the I/O thread again. False while the caller still has input to take
    // (it stays the caller's, and in the owner's list).
    bool watchInput();

    // On the I/O thread, once the caller has closed: stops watching and
    // closes the socket. The owner frees the object afterwards.
    void detach();
    // After the I/O thread has ended: closes the socket and marks the
    // connection invalid; later calls from the caller do nothing.
    void abandon();

    // Bytes queued for sending, and bytes received but not yet taken.
    std::size_t pendingOutput();
    std::size_t pendingInput();

private:
    void readAvailable();
    // Caller's thread: reads the socket into m_current; null when nothing
    // is there or the connection has ended.
    const char* readDirectLocked(std::uint32_t& length);
    void flushOutput();
    // The one write path, for new bytes and for queued ones: writes what
    // the socket takes now without waiting and returns how much that was.
    // A socket error fails the connection (isValid turns false).
    std::size_t writeLocked(const char* bytes, std::size_t length);
    // The same for two pieces, `head` then `body`, in one call each time.
    std::size_t writePartsLocked(const char* head, std::size_t headLength, const char* body,
                                 std::size_t bodyLength);
    // The same for `length` bytes of an open file from `offset`, straight
    // from the file to the socket. A file that ends early fails the
    // connection.
    std::size_t writeFileLocked(int file, std::size_t offset, std::size_t length);
    // The loop both share: calls writeSome(bytes written so far) until
    // `length` bytes are written or the socket is full.
    template <typename WriteSome>
    std::size_t writeLoopLocked(std::size_t length, WriteSome writeSome);
    // Writes queued output until the socket is full, the queue empty or
    // `budget` bytes are written.
    void flushLocked(std::size_t budget);
    void failLocked();
    bool outputFullLocked() const;
    void updateInterestLocked();

    const int m_fd;
    EventLoop& m_loop;
    ConnectionOwner& m_owner;
    const bool m_callerReads;
    std::atomic<bool> m_valid{true};

    std::mutex m_mutex;      // guards everything below
    bool m_closed = false;   // the caller has called close()
    bool m_watched = false;  // registered with epoll
    bool m_fdOpen = true;
    // The I/O thread has handed input over and no longer reads; the
    // caller's receive reads the socket.
    bool m_inputHanded = false;
    int m_emptyReads = 0;   // the caller's reads in a row that found nothing
    bool m_listed = false;  // in the owner's list of handed connections
    std::uint32_t m_interest = 0;
    std::deque<std::string> m_input;  // chunks in arrival order
    std::size_t m_inputBytes = 0;
    std::string m_current;  // the chunk the caller is reading
    OutputQueue m_output;
    // The caller has seen the output full and hears when it is not. Read
    // without the lock: while it is raised, the output is full.
    std::atomic<bool> m_reportDrain{false};
};

}  // namespace net
