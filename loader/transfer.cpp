/*
 * FetchToFile points the easy handle's write callback at a Sink that pairs the file with the
 * optional digest, and wires in the optional progress callback. It then runs the transfer and
 * fails on a transport error, an HTTP status of 400 or above, or a failed flush. The options stay
 * set on the handle after the call returns.
 */
#include "loader/transfer.h"

#include "loader/sha256.h"

namespace {

// The Sink lives on FetchToFile's stack and is valid only while curl_easy_perform runs.
struct Sink {
    std::FILE* pFile;
    Sha256* pDigest;
};

std::size_t writeToFile(char* pData, std::size_t nSize, std::size_t nCount, void* pUser) {
    Sink* pSink = static_cast<Sink*>(pUser);
    const std::size_t nBytes = nSize * nCount;
    // A short write makes libcurl end the transfer with a write error.
    const std::size_t nWritten = std::fwrite(pData, 1, nBytes, pSink->pFile);
    // Only the bytes actually written are hashed, so the digest matches what the file holds.
    if (pSink->pDigest) pSink->pDigest->update(pData, nWritten);
    return nWritten;
}

// libcurl passes the total and current download bytes, then the upload pair. The upload pair is
// ignored, and the download pair is handed on as (received, expected).
int reportProgress(void* pUser, curl_off_t nExpected, curl_off_t nReceived, curl_off_t,
                   curl_off_t) {
    const TransferProgress* pProgress = static_cast<const TransferProgress*>(pUser);
    return (*pProgress)(nReceived, nExpected) ? 0 : 1;
}

}  // namespace

bool FetchToFile(CURL* pCurl, const std::string& strUrl, std::FILE* pFile,
                 const TransferProgress* pProgress, Sha256* pDigest) {
    if (!pCurl || !pFile) return false;
    Sink sink{pFile, pDigest};
    curl_easy_setopt(pCurl, CURLOPT_URL, strUrl.c_str());
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &sink);
    // NOPROGRESS is set on every call, so a progress pointer left on the handle by an earlier call
    // is never invoked when none is given.
    if (pProgress) {
        curl_easy_setopt(pCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(pCurl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(pCurl, CURLOPT_XFERINFODATA, pProgress);
    } else {
        curl_easy_setopt(pCurl, CURLOPT_NOPROGRESS, 1L);
    }
    if (curl_easy_perform(pCurl) != CURLE_OK) return false;
    // An error page is not the file that was asked for.
    long nStatus = 0;
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &nStatus);
    // A 404, for example, gives false. A status of 0, meaning no code was reported, passes.
    if (nStatus >= 400) return false;
    return std::fflush(pFile) == 0;
}
