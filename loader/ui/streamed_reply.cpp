#include "loader/ui/streamed_reply.h"

#include <algorithm>
#include <cstring>

void StreamedReply::Feed::write(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_readerGone || bytes.empty()) return;
    m_chunks.emplace_back(bytes.data(), static_cast<qsizetype>(bytes.size()));
    m_available += static_cast<qint64>(bytes.size());
    wakeReader();
}

void StreamedReply::Feed::finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Finished;
    wakeReader();
}

void StreamedReply::Feed::fail() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Failed;
    wakeReader();
}

void StreamedReply::Feed::abandon() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readerGone = true;
    m_chunks.clear();
    m_available = 0;
}

void StreamedReply::Feed::wakeReader() {
    // Only a reader that found nothing waits for the signal; one still
    // reading finds the bytes by itself. The device lives on the GUI thread,
    // the engine's receiver of the signal too: the signal is queued there.
    if (m_device && m_readerWaiting) {
        m_readerWaiting = false;
        emit m_device->readyRead();
    }
}

StreamedReply::StreamedReply(std::shared_ptr<Feed> feed, QObject* parent)
    : QIODevice(parent), m_feed(std::move(feed)) {
    // Unbuffered: every read comes to readData(), under the feed's mutex.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::lock_guard<std::mutex> lock(m_feed->m_mutex);
    m_feed->m_device = this;
}

StreamedReply::~StreamedReply() {
    std::lock_guard<std::mutex> lock(m_feed->m_mutex);
    m_feed->m_device = nullptr;
    m_feed->m_readerGone = true;
    m_feed->m_chunks.clear();
    m_feed->m_available = 0;
}

qint64 StreamedReply::bytesAvailable() const {
    std::lock_guard<std::mutex> lock(m_feed->m_mutex);
    return m_feed->m_available + QIODevice::bytesAvailable();
}

bool StreamedReply::atEnd() const {
    std::lock_guard<std::mutex> lock(m_feed->m_mutex);
    return m_feed->m_state == Feed::State::Finished && m_feed->m_available == 0;
}

qint64 StreamedReply::readData(char* data, qint64 maxSize) {
    std::lock_guard<std::mutex> lock(m_feed->m_mutex);
    Feed& feed = *m_feed;
    if (feed.m_available == 0) {
        // The end, or the content broke off (atEnd() tells them apart).
        if (feed.m_state != Feed::State::Arriving) return -1;
        feed.m_readerWaiting = true;
        return 0;
    }
    qint64 copied = 0;
    while (copied < maxSize && !feed.m_chunks.empty()) {
        const QByteArray& chunk = feed.m_chunks.front();
        const qsizetype take =
            static_cast<qsizetype>(std::min<qint64>(maxSize - copied, chunk.size() - feed.m_read));
        std::memcpy(data + copied, chunk.constData() + feed.m_read, static_cast<std::size_t>(take));
        copied += take;
        feed.m_read += take;
        if (feed.m_read == chunk.size()) {
            feed.m_chunks.pop_front();
            feed.m_read = 0;
        }
    }
    feed.m_available -= copied;
    return copied;
}
