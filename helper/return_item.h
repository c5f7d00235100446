#pragma once
// ReturnItem: one answer to a resource request, from the moment it is known
// (or, parked, awaited) until its reply is written.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class INetSocket;

namespace helper {
class OpenFile;
}

// A registered connection is known by its address and the serial number it
// got when it was registered; a later connection that happens to get the
// same address has another serial, so it never receives a reply meant for
// the closed one. Serials start at 1; 0 means "not registered".
using ConnectionSerial = std::uint64_t;

struct ReturnItem {
    INetSocket* pSocket = nullptr;
    std::string strLocalPath;         // the name as requested
    std::string strLocalPathWithPre;  // "res/" + name
    bool bOK = false;
    ConnectionSerial nSerial = 0;
    // Parked items only: the tag and origin the request asked for, to
    // decide whether the copy left by the awaited download may be sent.
    std::string strVersion;
    std::string strOrigin;
    // The SHA-256 (lower-case hex) the request named, empty when it named
    // none: a reply with data is written only when the file it sends has
    // that digest.
    std::string strSha256;
    // Answers from the cache: the file the freshness check found, whose
    // bytes the reply sends.
    std::shared_ptr<const helper::OpenFile> file;

    // An answer ready to be written.
    static ReturnItem answer(INetSocket* pSocket, std::string strLocalPath,
                             std::string strLocalPathWithPre, bool bOK, ConnectionSerial nSerial) {
        ReturnItem item;
        item.pSocket = pSocket;
        item.strLocalPath = std::move(strLocalPath);
        item.strLocalPathWithPre = std::move(strLocalPathWithPre);
        item.bOK = bOK;
        item.nSerial = nSerial;
        return item;
    }
};
