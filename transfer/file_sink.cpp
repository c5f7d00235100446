#include "transfer/file_sink.h"

#include <cerrno>

namespace transfer {

namespace {

bool isDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

}  // namespace

FileSink::FileSink(std::string targetPath, std::string temporaryPath, platform::Env& env)
    : m_targetPath(std::move(targetPath)), m_temporaryPath(std::move(temporaryPath)), m_env(env) {}

FileSink::~FileSink() {
    discard();
}

bool FileSink::open() {
    discard();
    m_writeFailed = false;
    m_diskFull = false;
    m_file = std::fopen(m_temporaryPath.c_str(), "wb");
    if (m_file == nullptr) return false;
    // The transfer library hands over its data in pieces of up to 16 KiB,
    // which the stream's own 4 KiB buffer would cut into several writes;
    // with this one a small file goes to disk in one write, a large one
    // in a write per kBufferBytes.
    m_buffer.reset(new char[kBufferBytes]);  // not cleared: the stream fills it
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBufferBytes);
    return true;
}

bool FileSink::write(const char* data, std::size_t size) {
    if (m_file == nullptr) return false;
    errno = 0;
    const std::size_t written = std::fwrite(data, 1, size, m_file);
    const int error = errno;
    for (Validator* validator : m_validators) validator->update(data, written);
    if (written != size) {
        m_writeFailed = true;
        if (isDiskFull(error)) m_diskFull = true;
    }
    return written == size;
}

bool FileSink::close() {
    errno = 0;
    const bool closed = std::fclose(m_file) == 0;
    if (!closed && isDiskFull(errno)) m_diskFull = true;
    m_file = nullptr;
    // A closed sink may wait a while to be put in place: it holds no buffer.
    m_buffer.reset();
    return closed;
}

bool FileSink::commit() {
    return complete() && putInPlace().ok();
}

bool FileSink::complete() {
    if (m_file == nullptr) return false;
    bool accepted = close() && !m_writeFailed;
    if (accepted) {
        for (Validator* validator : m_validators) accepted = accepted && validator->valid();
        m_refused = !accepted;
    }
    if (!accepted) {
        m_env.deleteFile(m_temporaryPath);
        return false;
    }
    m_completed = true;
    return true;
}

platform::Status FileSink::putInPlace() {
    if (!m_completed)
        return platform::Status(std::make_error_code(std::errc::invalid_argument),
                                "put in place " + m_temporaryPath);
    m_completed = false;
    platform::Status placed = m_env.renameFile(m_temporaryPath, m_targetPath);
    if (!placed) m_env.deleteFile(m_temporaryPath);
    return placed;
}

void FileSink::discard() {
    if (m_file != nullptr) {
        close();
    } else if (!m_completed) {
        return;
    }
    m_completed = false;
    m_env.deleteFile(m_temporaryPath);
}

}  // namespace transfer
