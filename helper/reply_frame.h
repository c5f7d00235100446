#pragma once
// The byte format of a reply on the resource port:
//
//   L  2 bytes, little-endian: length of the name
//   the name's L bytes, as received in the request
//   M  4 bytes, little-endian, then M bytes: the cached file's content, or
//      M = 1 and the single byte 0xFF for a failure
//
// Replies are written on the main thread only, each within one call, so
// replies on one connection never interleave.

#include <cstddef>
#include <cstdint>
#include <string>

class INetSocket;

#include <memory>

namespace helper {
class OpenFile;
class OpenFileCache;
}  // namespace helper

// Writes one reply to pSocket (not null): the name, then the content of the
// file at strLocalPath when bOK and it is a readable file, otherwise the
// failure form. Small files go out with their header in one send; larger
// ones are handed to the connection as a file, so a reply costs no memory
// for its content and the main thread never reads it. A name longer than L
// can express gets no reply at all (logged). A file that shrinks while it
// goes out ends the connection instead of a frame whose length is wrong.
void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK);
// The same, with the file `known` when given (found by the request's
// freshness check), else taken from `files`: a hot small file goes out from
// memory, header and bytes in one send.
void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK, helper::OpenFileCache& files,
                     std::shared_ptr<const helper::OpenFile> known = nullptr);

namespace helper {

// L for a name: its bytes up to the first zero byte. A reply is written only
// when this is at most kMaxReplyNameLength.
std::size_t replyNameLength(const std::string& strName);
constexpr std::size_t kMaxReplyNameLength = 0xFFFF;

std::string encodeUint16(std::uint16_t nValue);
std::string encodeUint32(std::uint32_t nValue);

}  // namespace helper
