#include "helper/reply_frame.h"

#include <cstring>
#include <limits>

#include "common/net.h"
#include "helper/check.h"
#include "helper/open_file_cache.h"
#include "platform/readable_file.h"

// The reply is written on behalf of the resource manager.
static constexpr char kCheckSource[] = "resmanager";

namespace helper {

std::size_t replyNameLength(const std::string& strName) {
    return strnlen(strName.c_str(), strName.size());
}

std::string encodeUint16(std::uint16_t nValue) {
    const char bytes[2] = {static_cast<char>(nValue & 0xFF), static_cast<char>(nValue >> 8)};
    return std::string(bytes, 2);
}

std::string encodeUint32(std::uint32_t nValue) {
    std::string strBytes(4, '\0');
    for (int i = 0; i < 4; ++i) strBytes[i] = static_cast<char>((nValue >> (8 * i)) & 0xFF);
    return strBytes;
}

}  // namespace helper

namespace {

// Files up to this size go out with their header in one send; larger ones
// are streamed from the file by the net library, never held in memory.
constexpr std::uint64_t kInlineFileSize = 64 * 1024;

void appendFailure(std::string& strFrame) {
    strFrame += helper::encodeUint32(1);
    strFrame += '\xFF';
}

void sendFrame(INetSocket* pSocket, const std::string& strFrame) {
    pSocket->send(strFrame.data(), static_cast<std::uint32_t>(strFrame.size()));
}

// The name part of the frame; false (and logged) when L cannot express it:
// such a name gets no reply, as a cut length would garble the rest of the
// stream.
bool startFrame(const std::string& strName, std::string& strFrame) {
    const std::size_t nNameLength = helper::replyNameLength(strName);
    using helper::kMaxReplyNameLength;
    if (!CHECK_EXPECTED(nNameLength <= kMaxReplyNameLength)) return false;
    strFrame = helper::encodeUint16(static_cast<std::uint16_t>(nNameLength));
    strFrame.append(strName.data(), nNameLength);
    return true;
}

// A file too large for M gets the failure form: the stream stays
// well-formed.
bool sizeFits(std::uint64_t nSize) {
    const bool bSizeFits = nSize <= std::numeric_limits<std::uint32_t>::max();
    return CHECK_EXPECTED(bSizeFits);
}

}  // namespace

void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK) {
    std::string strFrame;
    if (!startFrame(strName, strFrame)) return;

    // The size is taken from the open file, and the bytes sent come from
    // that same file even when a download replaces it meanwhile.
    platform::ReadableFile file;
    if (bOK) file = platform::ReadableFile::openInTree(strLocalPath);
    if (!file.isOpen() || !sizeFits(file.size())) {
        appendFailure(strFrame);
        sendFrame(pSocket, strFrame);
        return;
    }

    const std::uint64_t nSize = file.size();
    const std::size_t nHeaderSize = strFrame.size();
    strFrame += helper::encodeUint32(static_cast<std::uint32_t>(nSize));
    if (nSize <= kInlineFileSize) {
        // A file that shrank since it was opened: the failure form.
        const bool bReadWhole = file.readStart(nSize, strFrame);
        if (!CHECK_EXPECTED(bReadWhole)) {
            strFrame.resize(nHeaderSize);
            appendFailure(strFrame);
        }
        sendFrame(pSocket, strFrame);
        return;
    }
    sendFrame(pSocket, strFrame);
    pSocket->sendFile(file.releaseDescriptor(), nSize);
}

void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK, helper::OpenFileCache& files,
                     std::shared_ptr<const helper::OpenFile> known) {
    std::string strFrame;
    if (!startFrame(strName, strFrame)) return;

    std::shared_ptr<const helper::OpenFile> file;
    if (bOK) file = known ? std::move(known) : files.open(strLocalPath);
    if (!file || !sizeFits(file->size())) {
        appendFailure(strFrame);
        sendFrame(pSocket, strFrame);
        return;
    }
    const std::uint64_t nSize = file->size();
    strFrame += helper::encodeUint32(static_cast<std::uint32_t>(nSize));
    if (const std::string* pContent = file->content()) {
        strFrame += *pContent;
        sendFrame(pSocket, strFrame);
        return;
    }
    // The bytes come from the file held open, through a descriptor of its
    // own that the connection closes when done.
    const int fd = file->file().duplicateDescriptor();
    if (fd < 0) {
        strFrame.resize(strFrame.size() - 4);
        appendFailure(strFrame);
        sendFrame(pSocket, strFrame);
        return;
    }
    sendFrame(pSocket, strFrame);
    pSocket->sendFile(fd, nSize);
}
