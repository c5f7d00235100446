#include "net/connection.h"
#include "net/loopback_peer.h"
#include "net/net_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

using testing::LoopbackPeer;
using testing::waitUntil;

char patternByte(std::size_t position) {
    return static_cast<char>(position % 251);
}

std::string pattern(std::size_t length, std::size_t from = 0) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = patternByte(from + i);
    return bytes;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_net.startup();
        m_listener = testing::listenOnFreePort(m_net, m_port);
    }

    // Connects a peer and returns the server's end of it.
    Connection* connect(std::unique_ptr<LoopbackPeer>& peer, int receiveBufferSize = 0) {
        peer = std::make_unique<LoopbackPeer>(m_port, receiveBufferSize);
        INetSocket* socket = testing::acceptWithin(*m_listener);
        EXPECT_NE(socket, nullptr);
        return static_cast<Connection*>(socket);
    }

    NetLibrary m_net;
    INetListener* m_listener = nullptr;
    std::uint16_t m_port = 0;
};

TEST_F(ConnectionTest, ReceiveWithNothingArrivedReturnsNull) {
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer);
    std::uint32_t length = 77;
    EXPECT_EQ(socket->receive(length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(socket->isValid());
    socket->close();
}

TEST_F(ConnectionTest, ChunksComeInArrivalOrderEachFollowedByZero) {
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer);
    // Binary pieces with zero bytes inside, sent one after the other so that
    // they arrive as separate chunks.
    const std::string pieces[] = {
        std::string("<policy-file-request/>\0", 23),
        std::string("\0\0\0\0", 4),
        std::string("\x05\x00\x00\x00hello", 9),
        pattern(200000),
    };
    std::string expected, received;
    int chunks = 0;
    for (const std::string& piece : pieces) {
        peer->sendAll(piece);
        expected += piece;
        ASSERT_TRUE(waitUntil([&] {
            std::uint32_t length = 0;
            while (const char* chunk = socket->receive(length)) {
                EXPECT_GT(length, 0u);
                EXPECT_EQ(chunk[length], '\0');
                received.append(chunk, length);
                ++chunks;
            }
            return received.size() == expected.size();
        }));
    }
    EXPECT_TRUE(received == expected);
    EXPECT_GE(chunks, 4);
    EXPECT_TRUE(socket->isValid());
    socket->close();
}

TEST_F(ConnectionTest, LargeSendReachesSlowReaderIntactWhileCallerGoesOn) {
    constexpr std::size_t kTotal = 100u * 1024 * 1024;
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer, 64 * 1024);

    const std::string header = "HDR!";
    std::string reply = pattern(kTotal);
    // Queued before the reader has read a single byte: send must not wait.
    socket->send(header.data(), static_cast<std::uint32_t>(header.size()));
    socket->send(reply.data(), static_cast<std::uint32_t>(reply.size()));
    // The caller's buffer may go away at once.
    std::memset(reply.data(), 0x5a, reply.size());
    reply = std::string();
    EXPECT_GT(socket->pendingOutput(), 0u);

    std::atomic<std::size_t> mismatchAt{SIZE_MAX};
    std::atomic<std::size_t> readTotal{0};
    std::thread reader([&] {
        const std::string head = peer->readExactly(header.size());
        if (head != header) mismatchAt = 0;
        std::size_t position = 0;
        while (position < kTotal) {
            const std::string part = peer->readSome(32 * 1024);
            if (part.empty()) break;
            for (std::size_t i = 0; i < part.size(); ++i) {
                if (part[i] != patternByte(position + i) && mismatchAt == SIZE_MAX) {
                    mismatchAt = position + i;
                }
            }
            position += part.size();
            readTotal = position;
            // A slow reader: pauses now and then.
            if (position % (4 * 1024 * 1024) < part.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });

    // Meanwhile the caller keeps polling the connection as its loop does.
    const bool done = waitUntil(
        [&] {
            std::uint32_t length = 0;
            EXPECT_EQ(socket->receive(length), nullptr);
            EXPECT_TRUE(socket->isValid());
            return readTotal == kTotal;
        },
        std::chrono::seconds(300));
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(readTotal.load(), kTotal);
    EXPECT_EQ(mismatchAt.load(), SIZE_MAX) << "first wrong byte at " << mismatchAt;
    EXPECT_EQ(socket->pendingOutput(), 0u);
    socket->close();
}

// A file handed over with sendFile arrives whole and in order with the
// sends around it; a file that shrinks before its bytes have gone out ends
// the connection instead of sending less than announced followed by more.
TEST_F(ConnectionTest, SentFileArrivesWholeOrTheConnectionEnds) {
    constexpr std::size_t kFileSize = 8u * 1024 * 1024;
    const struct {
        const char* name;
        bool shrink;
    } cases[] = {{"whole file", false}, {"file shrinks while queued", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char path[] = "/tmp/kv-sendfile-XXXXXX";
        const int writer = ::mkstemp(path);
        ASSERT_GE(writer, 0);
        const std::string content = pattern(kFileSize);
        ASSERT_EQ(::write(writer, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        const int file = ::open(path, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);

        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer, 64 * 1024);
        socket->send("HDR!", 4);
        socket->sendFile(file, kFileSize);
        socket->send("END!", 4);
        if (c.shrink) {
            ASSERT_EQ(::ftruncate(writer, kFileSize / 2), 0);
        }
        ::close(writer);
        ::unlink(path);

        if (!c.shrink) {
            EXPECT_TRUE(peer->readExactly(8 + kFileSize) == "HDR!" + content + "END!");
            EXPECT_TRUE(socket->isValid());
            socket->close();
            continue;
        }
        // The peer reads on; the owner closes the failed connection, as its
        // loop does.
        std::string received;
        std::thread reader([&] {
            for (;;) {
                const std::string part = peer->readSome(1024 * 1024);
                if (part.empty()) break;
                received += part;
            }
        });
        EXPECT_TRUE(waitUntil([&] { return !socket->isValid(); }));
        socket->close();
        reader.join();
        EXPECT_LT(received.size(), 4 + kFileSize);
        EXPECT_EQ(received.substr(0, 4), "HDR!");
        EXPECT_EQ(received.find("END!"), std::string::npos);
    }
}

TEST_F(ConnectionTest, ManySmallSendsKeepTheirOrder) {
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer, 16 * 1024);
    // A first large send fills the socket, so most of what follows is queued
    // behind it, while the first small ones may go straight out.
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            const std::string filler = pattern(3 * 1024 * 1024);
            socket->send(filler.data(), static_cast<std::uint32_t>(filler.size()));
            expected += filler;
        }
        for (int i = 0; i < 50000; ++i) {
            const std::string record = "#" + std::to_string(round) + ":" + std::to_string(i) + ";";
            socket->send(record.data(), static_cast<std::uint32_t>(record.size()));
            expected += record;
        }
    }
    const std::string received = peer->readExactly(expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    socket->close();
}

// A header and the bytes it announces, written together: whatever the
// socket does not take at once, inside the header or inside the body, the
// I/O thread writes after it, and the peer reads both whole and in order.
TEST_F(ConnectionTest, HeaderAndBodyInOneSendArriveWholeAndInOrder) {
    const struct {
        const char* name;
        std::size_t queuedAhead;  // bytes sent before, filling the socket
        std::size_t headLength;
        std::size_t bodyLength;
        bool queues;  // part of them waits for the I/O thread
    } cases[] = {
        {"both taken at once", 0, 10, 10 * 1024, false},
        {"the socket fills inside the body", 0, 10, 16 * 1024 * 1024, true},
        {"the socket fills inside the header", 0, 16 * 1024 * 1024, 100, true},
        {"output queued ahead", 16 * 1024 * 1024, 10, 10 * 1024, true},
        {"no head", 0, 0, 1000, false},
        {"no body", 0, 1000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer, 16 * 1024);
        std::string expected = pattern(c.queuedAhead);
        if (!expected.empty()) {
            socket->send(expected.data(), static_cast<std::uint32_t>(expected.size()));
        }
        const std::string head = pattern(c.headLength, 7);
        const std::string body = pattern(c.bodyLength, 11);
        socket->send(head.data(), static_cast<std::uint32_t>(head.size()), body.data(),
                     static_cast<std::uint32_t>(body.size()));
        expected += head + body;
        // The kernel takes a few MiB at once; beyond that the I/O thread writes.
        if (c.queues) {
            EXPECT_GT(socket->pendingOutput(), 0u);
        }
        const std::string trailer = "end";
        socket->send(trailer.data(), static_cast<std::uint32_t>(trailer.size()));
        expected += trailer;

        const std::string received = peer->readExactly(expected.size());
        ASSERT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        EXPECT_TRUE(socket->isValid());
        socket->close();
    }
}

TEST_F(ConnectionTest, InvalidOnceThePeerIsGone) {
    enum class End { Close, Reset, ShutdownWrite };
    struct Case {
        const char* name;
        std::string sentBefore;  // left unread by the caller
        End end;
    };
    const Case cases[] = {
        {"orderly close", "", End::Close},
        {"orderly close with unread input", std::string("\x10\0\0\0getfile,a", 13), End::Close},
        {"reset", "", End::Reset},
        {"reset with unread input", pattern(100000), End::Reset},
        {"peer stops sending", "", End::ShutdownWrite},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer);
        if (!c.sentBefore.empty()) {
            peer->sendAll(c.sentBefore);
            ASSERT_TRUE(waitUntil([&] { return socket->pendingInput() == c.sentBefore.size(); }))
                << c.name;
        }
        EXPECT_TRUE(socket->isValid()) << c.name;
        switch (c.end) {
            case End::Close: peer->closeNow(); break;
            case End::Reset: peer->reset(); break;
            case End::ShutdownWrite: ::shutdown(peer->fd(), SHUT_WR); break;
        }
        // Noticed without a receive call.
        EXPECT_TRUE(waitUntil([&] { return !socket->isValid(); })) << c.name;
        socket->close();
    }
    EXPECT_TRUE(waitUntil([&] { return m_net.connectionCount() == 0; }));
}

// Writing to a socket whose peer is gone raises SIGPIPE unless the library
// keeps it from the process, which would die here (the test runs with the
// signal's default action). send can say so per call; sendfile cannot.
TEST_F(ConnectionTest, SendingToAVanishedPeerNeitherKillsNorBlocks) {
    enum class Output { Bytes, HeaderAndBody, FileSegment };
    struct Case {
        const char* name;
        Output output;
        bool reset;
    };
    const Case cases[] = {
        {"bytes, peer closed", Output::Bytes, false},
        {"bytes, peer reset", Output::Bytes, true},
        {"header and body, peer closed", Output::HeaderAndBody, false},
        {"header and body, peer reset", Output::HeaderAndBody, true},
        {"file segment, peer closed", Output::FileSegment, false},
        {"file segment, peer reset", Output::FileSegment, true},
    };
    const std::string block = pattern(1024 * 1024);
    char path[] = "/tmp/kv-vanished-XXXXXX";
    const int writer = ::mkstemp(path);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    ::close(writer);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer);
        auto sendBlock = [&] {
            if (c.output == Output::Bytes) {
                socket->send(block.data(), static_cast<std::uint32_t>(block.size()));
                return;
            }
            if (c.output == Output::HeaderAndBody) {
                socket->send(block.data(), 10, block.data() + 10,
                             static_cast<std::uint32_t>(block.size() - 10));
                return;
            }
            const int file = ::open(path, O_RDONLY | O_CLOEXEC);
            ASSERT_GE(file, 0);
            socket->sendFile(file, block.size());
        };
        // Gone before the write: the caller's own send writes at once, and a
        // peer that closed answers the first bytes with a reset, so the next
        // write meets the broken pipe.
        if (c.reset)
            peer->reset();
        else
            peer->closeNow();
        EXPECT_TRUE(waitUntil([&] {
            sendBlock();
            return !socket->isValid();
        }));
        sendBlock();
        EXPECT_EQ(socket->pendingOutput(), 0u);
        socket->close();
    }
    ::unlink(path);
}

TEST_F(ConnectionTest, CloseEndsTheConnectionAndFreesIt) {
    struct Case {
        const char* name;
        std::size_t queuedBytes;
    };
    for (const Case c : {Case{"idle", 0}, Case{"with queued output", 20u * 1024 * 1024}}) {
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer, 16 * 1024);
        if (c.queuedBytes) {
            const std::string bytes = pattern(c.queuedBytes);
            socket->send(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        socket->close();
        EXPECT_TRUE(peer->waitForEnd()) << c.name;
        EXPECT_TRUE(waitUntil([&] { return m_net.connectionCount() == 0; })) << c.name;
    }
}

TEST_F(ConnectionTest, UnreadInputIsCappedAndNothingIsLost) {
    constexpr std::size_t kTotal = 4 * Connection::kInputLimit;
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer, 64 * 1024);

    std::thread sender([&] {
        const std::size_t kPiece = 16 * 1024;
        for (std::size_t at = 0; at < kTotal; at += kPiece) peer->sendAll(pattern(kPiece, at));
    });

    // Nobody receives: the library fills up to its limit, then stops reading
    // and leaves the rest in the kernel and with the sender. Reading on would
    // soon pass the limit, as the sender has plenty more.
    ASSERT_TRUE(waitUntil([&] { return socket->pendingInput() >= Connection::kInputLimit; }));
    // A reply far larger than the peer's window is written by the I/O thread
    // part by part as the peer reads it: once all of it has arrived, that
    // thread has handled the connection's readiness many times over while
    // the sender's bytes waited, and would have read them by now.
    const std::string reply = pattern(4 * 1024 * 1024);
    socket->send(reply.data(), static_cast<std::uint32_t>(reply.size()));
    EXPECT_EQ(peer->readExactly(reply.size()).size(), reply.size());
    EXPECT_LE(socket->pendingInput(), Connection::kInputLimit + 64 * 1024);

    // Receiving resumes the flow; every byte arrives in order.
    std::string received;
    received.reserve(kTotal);
    EXPECT_TRUE(waitUntil(
        [&] {
            testing::drain(*socket, received);
            return received.size() >= kTotal;
        },
        std::chrono::seconds(120)));
    sender.join();
    ASSERT_EQ(received.size(), kTotal);
    EXPECT_TRUE(received == pattern(kTotal));
    EXPECT_TRUE(socket->isValid());
    socket->close();
}

// Output over the bound, in bytes or in queued files, reads as full until
// the peer has read it down; then the activity handler hears of it once.
TEST_F(ConnectionTest, FullOutputIsReportedWhenItDrains) {
    std::atomic<int> reports{0};
    m_net.setActivityHandler([](void* context) { ++*static_cast<std::atomic<int>*>(context); },
                             &reports);

    const struct {
        const char* name;
        bool files;  // a few small files behind a full socket, else bytes
    } cases[] = {{"bytes over the bound", false}, {"too many queued files", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer, 64 * 1024);
        EXPECT_FALSE(socket->isOutputFull());

        // Bytes until the kernel takes no more and some wait in the queue.
        const std::string block = pattern(64 * 1024);
        std::size_t sent = 0;
        while (socket->pendingOutput() == 0) {
            socket->send(block.data(), static_cast<std::uint32_t>(block.size()));
            sent += block.size();
        }
        std::string expected;
        for (std::size_t i = 0; i < sent; i += block.size()) expected += block;
        if (c.files) {
            for (std::size_t i = 0; i < Connection::kOutputFileLimit; ++i) {
                char path[] = "/tmp/kv-fullfile-XXXXXX";
                const int file = ::mkstemp(path);
                ASSERT_GE(file, 0);
                ::unlink(path);
                const std::string content = "file " + std::to_string(i);
                ASSERT_EQ(::pwrite(file, content.data(), content.size(), 0),
                          static_cast<ssize_t>(content.size()));
                socket->sendFile(file, content.size());
                expected += content;
            }
            EXPECT_LT(socket->pendingOutput(), Connection::kOutputLimit);
        } else {
            while (socket->pendingOutput() < Connection::kOutputLimit) {
                socket->send(block.data(), static_cast<std::uint32_t>(block.size()));
                expected += block;
            }
        }
        EXPECT_TRUE(socket->isOutputFull());

        const int before = reports;
        EXPECT_TRUE(peer->readExactly(expected.size()) == expected);
        EXPECT_TRUE(waitUntil([&] { return reports > before; }));
        EXPECT_FALSE(socket->isOutputFull());
        EXPECT_TRUE(socket->isValid());
        socket->close();
    }
    m_net.setActivityHandler(nullptr, nullptr);
}

// With caller reads, the I/O thread reads until it has handed input over,
// then the caller's receive reads the socket itself until it hands the
// input back before sleeping.
class CallerReadsTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        m_net.setActivityHandler([](void* context) { ++*static_cast<std::atomic<int>*>(context); },
                                 &m_reports);
        m_net.setCallerReads(true);
    }
    void TearDown() override { m_net.setActivityHandler(nullptr, nullptr); }

    std::atomic<int> m_reports{0};
};

// Whoever reads, the bytes come in order; and whatever arrives once the
// caller has read to the end, also just before it hands the input back,
// wakes it: a lost report would leave a sleeping server deaf to a client.
TEST_F(CallerReadsTest, InputStaysInOrderAndEveryArrivalAfterHandingBackIsReported) {
    std::unique_ptr<LoopbackPeer> peer;
    Connection* socket = connect(peer);
    std::string expected, received;
    auto sendPart = [&](std::size_t length) {
        const std::string part = pattern(length, expected.size());
        expected += part;
        peer->sendAll(part);
    };

    sendPart(13);  // the first bytes: read and handed over by the I/O thread
    ASSERT_TRUE(waitUntil([&] { return socket->pendingInput() > 0; }));
    sendPart(100000);  // more than one read of the caller's
    ASSERT_TRUE(waitUntil([&] {
        testing::drain(*socket, received);
        return received.size() >= expected.size();
    }));
    EXPECT_TRUE(received == expected);

    enum class HandBack { BytesFirst, BytesAfter, QuietReads };
    const struct {
        const char* name;
        HandBack handBack;
    } cases[] = {
        // Each case ends with the input handed over and read to its end once.
        {"bytes that come after watchInput", HandBack::BytesAfter},
        {"bytes that came between the last read and watchInput", HandBack::BytesFirst},
        {"bytes after the caller's reads found nothing a few times", HandBack::QuietReads},
        {"and again", HandBack::QuietReads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = m_reports;
        switch (c.handBack) {
            case HandBack::BytesFirst:
                sendPart(40);
                m_net.watchInput();
                break;
            case HandBack::BytesAfter:
                m_net.watchInput();
                sendPart(40);
                break;
            case HandBack::QuietReads:
                for (int i = 0; i < Connection::kEmptyReadsBeforeWatching; ++i) {
                    std::uint32_t length = 0;
                    ASSERT_EQ(socket->receive(length), nullptr);
                }
                sendPart(40);
                break;
        }
        EXPECT_TRUE(waitUntil([&] { return m_reports > before; }));
        ASSERT_TRUE(waitUntil([&] {
            testing::drain(*socket, received);
            return received.size() >= expected.size();
        }));
        EXPECT_TRUE(received == expected);
    }
    EXPECT_TRUE(socket->isValid());
    socket->close();
}

// The end of a connection whose input the caller reads is noticed without a
// receive call, as when the I/O thread reads.
TEST_F(CallerReadsTest, APeerThatGoesWhileTheCallerReadsEndsTheConnection) {
    enum class End { Close, Reset, ShutdownWrite };
    const struct {
        const char* name;
        End end;
    } cases[] = {{"orderly close", End::Close},
                 {"reset", End::Reset},
                 {"peer stops sending", End::ShutdownWrite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LoopbackPeer> peer;
        Connection* socket = connect(peer);
        peer->sendAll("request");
        std::string received;
        ASSERT_TRUE(waitUntil([&] {
            testing::drain(*socket, received);
            return received.size() >= 7;
        }));
        EXPECT_EQ(received, "request");
        switch (c.end) {
            case End::Close: peer->closeNow(); break;
            case End::Reset: peer->reset(); break;
            case End::ShutdownWrite: ::shutdown(peer->fd(), SHUT_WR); break;
        }
        EXPECT_TRUE(waitUntil([&] { return !socket->isValid(); }));
        std::uint32_t length = 0;
        EXPECT_EQ(socket->receive(length), nullptr);
        socket->close();
    }
    EXPECT_TRUE(waitUntil([&] { return m_net.connectionCount() == 0; }));
}

}  // namespace
}  // namespace net
