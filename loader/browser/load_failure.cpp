/*
 * Turns how a page load ended into a notice and renders the notice as a standalone HTML page.
 * loadFailureNotice first decides whether the load failed at all, sending HTTP-status outcomes and
 * network-stack outcomes down separate branches. It then picks a reason text, and a hint by
 * window. loadFailurePage wraps the reason, the address and the hint in fixed markup, escaping
 * each, under a title shared with kLoadFailureTitle.
 */
#include "loader/browser/load_failure.h"

#include <cstdlib>

const char kLoadFailureTitle[] = "页面加载失败";

namespace {

// Error numbers of the browser's network stack that need words of their own.
enum NetError {
    kAborted = -3,  // replaced by a newer navigation, or stopped
    kFileNotFound = -6,
    kTimedOut = -7,
    kConnectionClosed = -100,
    kConnectionReset = -101,
    kConnectionRefused = -102,
    kConnectionAborted = -103,
    kConnectionFailed = -104,
    kNameNotResolved = -105,
    kInternetDisconnected = -106,
    kAddressUnreachable = -109,
    kConnectionTimedOut = -118,
    kNameResolutionFailed = -137,
    kEmptyResponse = -324,
};

// This appends the number in full-width parentheses; for example, -800 gives the text followed by
// "（错误码 -800）".
std::string withCode(const char* pszText, int nCode) {
    return std::string(pszText) + "（错误码 " + std::to_string(nCode) + "）";
}

std::string httpStatusReason(int nStatus) {
    const std::string strStatus = "（HTTP " + std::to_string(nStatus) + "）";
    // This is only called for 400 and up: 404 and 410 mean the page is gone, 500 and up a server
    // fault, and every other 4xx a refusal.
    if (nStatus == 404 || nStatus == 410) return "页面不存在" + strStatus;
    if (nStatus >= 500) return "服务器出错" + strStatus;
    return "服务器拒绝了请求" + strStatus;
}

// Listed error numbers win over the domain and carry no code: -102 gives the connection text under
// any domain. Unlisted numbers fall back by domain with the number appended, so Dns with -800
// gives the not-found text with "（错误码 -800）".
std::string networkReason(LoadErrorDomain domain, int nCode) {
    switch (nCode) {
        case kFileNotFound: return "页面不存在";
        case kConnectionRefused:
        case kConnectionClosed:
        case kConnectionReset:
        case kConnectionAborted:
        case kConnectionFailed:
        case kAddressUnreachable:
        case kEmptyResponse: return "无法连接到服务器";
        case kTimedOut:
        case kConnectionTimedOut: return "连接服务器超时";
        case kNameNotResolved:
        case kNameResolutionFailed: return "找不到服务器";
        case kInternetDisconnected: return "网络未连接";
        default: break;
    }
    switch (domain) {
        case LoadErrorDomain::Dns: return withCode("找不到服务器", nCode);
        case LoadErrorDomain::Certificate: return withCode("服务器的证书无效", nCode);
        case LoadErrorDomain::Connection: return withCode("无法连接到服务器", nCode);
        // Internal, Http and None share the generic text; HttpStatus is handled before this call.
        default: return withCode("网络错误", nCode);
    }
}

// This covers the five characters that matter in HTML text and quoted attributes; every other
// byte, including UTF-8, is copied unchanged.
std::string escapeHtml(const std::string& strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (char c : strText) {
        switch (c) {
            case '&': strOut += "&amp;"; break;
            case '<': strOut += "&lt;"; break;
            case '>': strOut += "&gt;"; break;
            case '"': strOut += "&quot;"; break;
            case '\'': strOut += "&#39;"; break;
            default: strOut += c;
        }
    }
    return strOut;
}

}  // namespace

std::optional<LoadFailureNotice> loadFailureNotice(const PageLoadOutcome& outcome,
                                                   LoadFailureWindow window) {
    std::string strReason;
    if (outcome.domain == LoadErrorDomain::HttpStatus) {
        // The status comes with every load, failed or not: only an error
        // status is a failure, whatever body the server sent with it.
        if (outcome.nCode >= 400 && outcome.nServerPageSize >= kServerErrorPageMinSize)
            return std::nullopt;
        // A status of 400 or more reaches here only with a server page under 512 bytes. A status
        // below 400 counts only when the browser reported a failure: a failed 200 gives the
        // generic text with code 200.
        if (outcome.nCode >= 400)
            strReason = httpStatusReason(outcome.nCode);
        else if (outcome.bFailed)
            strReason = withCode("网络错误", outcome.nCode);
        else
            return std::nullopt;
    } else {
        if (!outcome.bFailed) return std::nullopt;
        // The browser's numbers are negative; some layers hand them positive.
        const int nCode = -std::abs(outcome.nCode);
        // An aborted load was replaced or stopped, so the newer page shows instead of a notice.
        if (nCode == kAborted) return std::nullopt;
        strReason = networkReason(outcome.domain, nCode);
    }
    LoadFailureNotice notice;
    notice.strReason = strReason;
    // The two hints differ only in what F5 does in that window.
    notice.strHint = window == LoadFailureWindow::Launcher ? "请检查网络后按 F5 重试。"
                                                           : "请检查网络后按 F5 返回选服页面重试。";
    return notice;
}

std::string loadFailurePage(const std::string& strUrl, const LoadFailureNotice& notice) {
    // The title goes into both title and h1 unescaped; only the notice texts and the URL are
    // escaped.
    std::string strPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
    strPage += kLoadFailureTitle;
    strPage +=
        "</title><style>"
        "html,body{height:100%;margin:0}"
        "body{display:flex;align-items:center;justify-content:center;background:#f4f1ea;"
        "color:#3a3226;font:15px/1.7 \"Noto Sans CJK SC\",\"Noto Sans CJK\",sans-serif}"
        "div{max-width:80%;padding:18px 28px;border:1px solid #d8cfbd;border-radius:8px;"
        "background:#fffdf8;text-align:center}"
        "h1{margin:0 0 6px;font-size:20px;color:#9a3b1f}"
        "p{margin:4px 0}"
        ".url{color:#7a6e5c;font-size:13px;word-break:break-all}"
        "</style></head><body><div><h1>";
    strPage += kLoadFailureTitle;
    strPage += "</h1><p class=\"reason\">" + escapeHtml(notice.strReason) + "</p>";
    // The URL comes from the failed load, so a "<script>" in its query ends up as text.
    strPage += "<p class=\"url\">" + escapeHtml(strUrl) + "</p>";
    strPage += "<p class=\"hint\">" + escapeHtml(notice.strHint) + "</p>";
    strPage += "</div></body></html>";
    return strPage;
}
