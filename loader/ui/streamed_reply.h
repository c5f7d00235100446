#pragma once
// StreamedReply: a resource's bytes handed to the browser engine while they
// still arrive from the cache server, so that a page gets the first bytes of
// a large resource before the last ones have crossed the socket.
//
// Three threads touch it: a worker of the cache client writes into the
// Feed, the browser engine reads the device on a thread of its own, and the
// device belongs to its request job on the GUI thread (it goes with the job
// when a page gives up on the request). The Feed is shared by the writer and
// the device and outlives both; its mutex guards everything in it. The
// worker never touches the device except to tell a waiting reader that
// bytes (or the end) came, under that mutex, which the device's destructor
// takes too.
//
// The engine ends a sequential device's reply when a read fails while the
// device is at its end, and fails the request when a read fails before:
// a read with nothing there yet gives 0 bytes (the reader waits for
// readyRead), and atEnd() holds only once every byte came and was read.
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "loader/browser/cache_client.h"

class StreamedReply : public QIODevice {
    Q_OBJECT
public:
    class Feed : public CacheClient::Stream {
    public:
        explicit Feed(std::uint32_t size) : m_size(size) {}
        // The content's next bytes (the writer's thread).
        void write(std::string_view bytes) override;
        // Every byte came / the content broke off (the reader sees an error).
        void finish();
        void fail();
        // No reader will come (the page gave up before the reply began).
        void abandon();

    private:
        friend class StreamedReply;
        enum class State { Arriving, Finished, Failed };

        void wakeReader();  // with m_mutex held

        const std::uint32_t m_size;
        std::mutex m_mutex;
        std::deque<QByteArray> m_chunks;  // arrived, not read; the front one from m_read
        qsizetype m_read = 0;
        qint64 m_available = 0;
        State m_state = State::Arriving;
        bool m_readerWaiting = false;  // the last read found nothing
        bool m_readerGone = false;
        StreamedReply* m_device = nullptr;
    };

    // Opens the device on `feed`, owned by `parent` (the request job).
    StreamedReply(std::shared_ptr<Feed> feed, QObject* parent);
    ~StreamedReply() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // The whole content's size, so that the page learns its length.
    qint64 size() const override { return m_feed->m_size; }
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::shared_ptr<Feed> m_feed;
};
