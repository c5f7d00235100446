#pragma once
// The net library (libnet), loaded at run time: non-blocking TCP listeners
// and connections. Every call returns at once; the library does its socket
// work on a thread of its own. All calls come from one thread of the caller.

#include <cstdint>

struct ListenDesc {
    const char* address;  // dotted IPv4 text, for example "127.0.0.1"
    std::uint16_t port;
    std::int32_t kind;  // 3: a plain TCP byte stream
    std::int32_t reserved1;
    std::int32_t reserved2;
};

class INetSocket {
public:
    // False from the moment the peer has closed (or stopped sending), reset
    // or the connection failed; noticed without a call to receive.
    virtual bool isValid() = 0;
    // The next chunk of received bytes in arrival order, or null when no
    // more has arrived. The chunk is followed by a zero byte and stays
    // readable until the next call on this connection.
    virtual const char* receive(std::uint32_t& length) = 0;
    // Queues the bytes for sending after everything sent before; never
    // waits. The bytes are copied, so `data` may go away on return.
    virtual void send(const void* data, std::uint32_t length) = 0;
    // The same as sending `head`, then `body`, in one write where the
    // socket takes both: a header and the bytes it announces go out
    // without being copied together first.
    virtual void send(const void* head, std::uint32_t headLength, const void* body,
                      std::uint32_t bodyLength) = 0;
    // Ends the connection and gives the object back to the library; the
    // caller keeps the address only to compare it. Output still queued may
    // be dropped.
    virtual void close() = 0;
    // Queues the first `length` bytes of the open file `fileDescriptor`
    // after everything sent before, and takes the descriptor over (it is
    // closed once sent or dropped); never waits, and the file's bytes are
    // not held in memory. Should the file turn out shorter than `length`,
    // the connection ends: the peer never receives fewer bytes than were
    // announced followed by anything else.
    virtual void sendFile(int fileDescriptor, std::uint64_t length) = 0;
    // True while the output queued and not yet written is over the
    // library's bound: too many bytes (a queued file counting its length)
    // or too many queued files. Sending goes on working; the bound is for
    // callers that hold further output back until the peer has read, so
    // that a peer that never reads costs neither memory nor descriptors.
    // After a call that returned true, the activity handler is called once
    // the output has drained below the bound again.
    virtual bool isOutputFull() = 0;

protected:
    virtual ~INetSocket() = default;
};

class INetListener {
public:
    // True with a new connection if one is pending, else false.
    virtual bool accept(INetSocket*& socket) = 0;

protected:
    virtual ~INetListener() = default;
};

// Decides about each new connection before accept hands it out, and hears
// of connections the library had to turn away. Called on the caller's
// thread, from inside INetListener::accept.
class INetGate {
public:
    // Whether the connection on the accepted socket `fd`, which arrived on
    // listening port `port`, is served; false closes it at once and accept
    // goes on with the next one. The socket stays the library's: look at
    // it, do not keep or close it.
    virtual bool admit(int fd, std::uint16_t port) = 0;
    // A connection on `port` was accepted and closed unserved because the
    // process had no descriptor to spare for it. One descriptor is free
    // while this runs (enough to write a log line); it is taken back after.
    virtual void turnedAway(std::uint16_t port) = 0;

protected:
    virtual ~INetGate() = default;
};

class INet {
public:
    // A listener bound to desc's address and port; throws a std::exception
    // whose message names the port when it cannot be bound or listened on.
    virtual INetListener* listen(const ListenDesc& desc) = 0;
    // Once, before the first listen.
    virtual void startup() = 0;
    // Once, at the end; no call follows.
    virtual void shutdown() = 0;

    // A function the library calls on its own thread whenever something
    // arrives for the caller: received bytes, a connection that ended, a
    // connection waiting to be accepted, output that drained below the
    // bound (see INetSocket::isOutputFull). It is how a caller that sleeps
    // between polls learns that polling is worth it. It must return quickly
    // and must not call the library. Null: none. Callable after startup.
    using ActivityHandler = void (*)(void* context);
    virtual void setActivityHandler(ActivityHandler handler, void* context) = 0;

    // The gate new connections pass (not owned; it must outlive the
    // library's use); null, as at the start: every connection is served.
    // Callable after startup.
    virtual void setGate(INetGate* gate) = 0;

    // Reading by the caller, off at first; applies to connections accepted
    // from then on. With it, the library's thread stops watching a
    // connection's input once it has handed some over, and receive() reads
    // the socket itself whenever nothing is buffered: a busy caller that
    // goes from connection to connection takes each request without a
    // thread switch and without waking the library's thread. A connection
    // whose socket the caller found empty a few times in a row is watched
    // by the library's thread again. A caller that sleeps waiting for the
    // activity handler calls watchInput() first. The end of a connection
    // is noticed either way.
    virtual void setCallerReads(bool on) = 0;
    // Hands the input of every connection the caller has been reading, and
    // has read to the end, back to the library's thread: the next arrival
    // calls the activity handler again. Bytes that came in before the call
    // are reported too, so the caller may sleep right after it.
    virtual void watchInput() = 0;

protected:
    virtual ~INet() = default;
};

// The entry of the module: its single INet instance.
extern "C" INet* getNet();
using GetNetFunction = INet* (*)();
