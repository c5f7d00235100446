// Fuzzes what the server reads from a request: the fields of a request
// text, the policy request check and the text splitter with arbitrary
// delimiters. The framing around a request text has its own fuzzer
// (protocol/request_parser_fuzzer.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helper/request_parser.h"
#include "helper/split_string.h"

namespace {

void parseText(const std::string& strText) {
    const helper::ResourceRequest request = helper::parseRequestText(strText);
    for (const std::string& strField : request.vecResRequest)
        if (strField.empty() || strField.find(',') != std::string::npos) std::abort();
    if (request.kind == helper::ResourceRequest::Kind::WithUrl && request.versionTag().empty())
        std::abort();
    // A hash comes only with a base URL field (one that splits into no
    // piece is dropped unanswered), as 64 lower-case hex digits.
    if (!request.strSha256.empty() &&
        ((request.kind != helper::ResourceRequest::Kind::WithUrl &&
          request.kind != helper::ResourceRequest::Kind::NoUrlPieces) ||
         request.vecResRequest.size() != 4 || request.strSha256.size() != 64 ||
         request.strSha256.find_first_not_of("0123456789abcdef") != std::string::npos))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1) return 0;
    const std::size_t nDelimiter = pData[0] % 4;
    const std::string strInput(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    parseText(strInput);
    helper::isPolicyRequest(strInput.c_str(), strInput.size());

    const std::string strDelimiter = strInput.substr(0, nDelimiter);
    const std::string strText = strInput.substr(strDelimiter.size());
    std::vector<std::string> vecPieces;
    splitString(vecPieces, strText, strDelimiter);
    std::size_t nTotal = 0;
    for (const std::string& strPiece : vecPieces) {
        if (strPiece.empty()) std::abort();
        if (!strDelimiter.empty() && strPiece.find(strDelimiter) != std::string::npos) std::abort();
        nTotal += strPiece.size();
    }
    if (nTotal > strText.size()) std::abort();
    return 0;
}
