#pragma once
// Writes replies on the resource port (their byte format is
// protocol/reply_frame.h).
//
// Replies are written on the main thread only, each within one call, so
// replies on one connection never interleave.

#include <memory>
#include <string>

class INetSocket;

namespace helper {
class OpenFile;
class OpenFileCache;
}  // namespace helper

// Writes one reply to pSocket (not null): the name, then the content of the
// file `known` when given (found by the request's freshness check), else of
// the file at strLocalPath taken from `files`, when bOK and it is a readable
// file; otherwise the failure form. A hot small file goes out from memory,
// header and bytes in one send; larger ones are handed to the connection as
// a file, so a reply costs no memory for its content and the main thread
// never reads it. A name longer than L can express gets no reply at all
// (logged).
void writeReplyFrame(INetSocket* pSocket, const std::string& strName,
                     const std::string& strLocalPath, bool bOK, helper::OpenFileCache& files,
                     std::shared_ptr<const helper::OpenFile> known = nullptr);
