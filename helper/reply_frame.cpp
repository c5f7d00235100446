#include "helper/reply_frame.h"

#include <cstring>
#include <fstream>
#include <limits>

#include "common/net.h"
#include "helper/check.h"
#include "platform/env.h"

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

// True when the file can be opened for reading. A directory is not a file
// (and reading one would fail half-way through a reply).
bool fileExists(const std::string& strPath) {
    if (platform::Env::get().isDirectory(strPath)) return false;
    std::ifstream file(strPath);
    return file.is_open();
}

void sendFailure(INetSocket* pSocket) {
    const std::string strSize = helper::encodeUint32(1);
    pSocket->send(strSize.data(), 4);
    const unsigned char byFailure = 0xFF;
    pSocket->send(&byFailure, 1);
}

}  // namespace

void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK) {
    // A name that L cannot express gets no reply: a cut length would garble
    // the rest of the stream.
    const std::size_t nNameLength = helper::replyNameLength(strName);
    using helper::kMaxReplyNameLength;
    if (!CHECK_EXPECTED(nNameLength <= kMaxReplyNameLength)) return;

    const std::string strNameLength = helper::encodeUint16(static_cast<std::uint16_t>(nNameLength));
    pSocket->send(strNameLength.data(), 2);
    if (nNameLength > 0) pSocket->send(strName.data(), static_cast<std::uint32_t>(nNameLength));

    if (!(bOK && fileExists(strLocalPath))) {
        sendFailure(pSocket);
        return;
    }

    std::ifstream isResource(strLocalPath, std::ios::in | std::ios::binary);
    if (!CHECK_REQUIRED(isResource.is_open())) return;

    std::string strContent;
    isResource.seekg(0, std::ios::end);
    const std::streamoff nExpected = isResource.tellg();
    isResource.clear();  // the size is only a hint
    isResource.seekg(0, std::ios::beg);
    if (nExpected > 0 && static_cast<std::uint64_t>(nExpected) <= std::numeric_limits<std::uint32_t>::max())
        strContent.reserve(static_cast<std::size_t>(nExpected));
    char buffer[64 * 1024];
    while (isResource.read(buffer, sizeof buffer) || isResource.gcount() > 0)
        strContent.append(buffer, static_cast<std::size_t>(isResource.gcount()));

    // A read error, or a file too large for M: the failure form keeps the
    // stream well-formed.
    const bool bReadWhole = !isResource.bad();
    const bool bSizeFits = strContent.size() <= std::numeric_limits<std::uint32_t>::max();
    if (!CHECK_EXPECTED(bReadWhole) || !CHECK_EXPECTED(bSizeFits)) {
        sendFailure(pSocket);
        return;
    }

    const std::uint32_t nSize = static_cast<std::uint32_t>(strContent.size());
    const std::string strSize = helper::encodeUint32(nSize);
    pSocket->send(strSize.data(), 4);
    if (nSize > 0) pSocket->send(strContent.data(), nSize);
}
