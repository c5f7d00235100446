#include "helper/reply_frame.h"

#include <limits>

#include "common/net.h"
#include "helper/check.h"
#include "helper/open_file_cache.h"
#include "protocol/reply_frame.h"

// The reply is written on behalf of the resource manager.
static constexpr char kCheckSource[] = "resmanager";

namespace {

void sendFrame(INetSocket* pSocket, const std::string& strFrame) {
    pSocket->send(strFrame.data(), static_cast<std::uint32_t>(strFrame.size()));
}

// False (and logged) when L cannot express the name: such a name gets no
// reply, as a cut length would garble the rest of the stream.
bool nameFits(const std::string& strName) {
    const std::size_t nNameLength = protocol::replyNameLength(strName);
    using protocol::kMaxReplyNameLength;
    return CHECK_EXPECTED(nNameLength <= kMaxReplyNameLength);
}

// A file too large for M gets the failure form: the stream stays
// well-formed.
bool sizeFits(std::uint64_t nSize) {
    const bool bSizeFits = nSize <= std::numeric_limits<std::uint32_t>::max();
    return CHECK_EXPECTED(bSizeFits);
}

}  // namespace

void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK, helper::OpenFileCache& files,
                     std::shared_ptr<const helper::OpenFile> known) {
    if (!nameFits(strName)) return;

    std::shared_ptr<const helper::OpenFile> file;
    if (bOK) file = known ? std::move(known) : files.open(strLocalPath);
    if (!file || !sizeFits(file->size())) {
        sendFrame(pSocket, protocol::failureReply(strName));
        return;
    }
    const std::uint64_t nSize = file->size();
    if (const std::string* pContent = file->content()) {
        // The header and the held bytes in one write, without a copy of
        // the content.
        const std::string strHeader =
            protocol::replyHeader(strName, static_cast<std::uint32_t>(pContent->size()));
        pSocket->send(strHeader.data(), static_cast<std::uint32_t>(strHeader.size()),
                      pContent->data(), static_cast<std::uint32_t>(pContent->size()));
        return;
    }
    // The bytes come from the file held open, through a descriptor of its
    // own that the connection closes when done.
    const int fd = file->file().duplicateDescriptor();
    if (fd < 0) {
        sendFrame(pSocket, protocol::failureReply(strName));
        return;
    }
    sendFrame(pSocket, protocol::replyHeader(strName, static_cast<std::uint32_t>(nSize)));
    pSocket->sendFile(fd, nSize);
}
