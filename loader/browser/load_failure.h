#pragma once
// What the embedded browser shows when a page cannot be loaded: a short
// notice in place of the page (the browser's own error pages are off, so a
// failed load would otherwise leave an empty area). Plain functions: the
// control in loader/ui/ only reports how the load ended and shows the page.
#include <optional>
#include <string>

// Where the browser says an error came from.
enum class LoadErrorDomain {
    None,
    Internal,     // the content could not be shown
    Connection,   // the network stack (its error number in the code)
    Certificate,  // TLS certificate
    Http,         // the HTTP exchange itself
    Dns,          // name resolution
    HttpStatus,   // the server's status code (also on success)
};

// How one page load ended, as the browser reports it.
struct PageLoadOutcome {
    bool bFailed = false;  // reported as failed
    LoadErrorDomain domain = LoadErrorDomain::None;
    // The HTTP status for HttpStatus; otherwise the network stack's error
    // number (negative, as the browser's network stack numbers them).
    int nCode = 0;
    // With an error status: the size in bytes of the page the server sent
    // with it, as the browser shows it (0: none).
    int nServerPageSize = 0;
};

// An error status whose page is at least this large shows the server's own
// page (an operator's maintenance notice, for example); a smaller one is a
// bare status line and the notice takes its place.
constexpr int kServerErrorPageMinSize = 512;

// Which window shows the notice: it decides what F5 does there.
enum class LoadFailureWindow { Launcher, GameWindow };

struct LoadFailureNotice {
    std::string strReason;  // one line: what went wrong
    std::string strHint;    // one line: what the player can do
};

// The notice for a load, or none when the page loaded (an HTTP status below
// 400), the server sent a page of its own with its error status, or the
// load was only cut short by a newer one.
std::optional<LoadFailureNotice> loadFailureNotice(const PageLoadOutcome& outcome,
                                                   LoadFailureWindow window);

// The notice as a complete HTML document (UTF-8) naming `strUrl`, the
// address that failed; every text is escaped.
std::string loadFailurePage(const std::string& strUrl, const LoadFailureNotice& notice);

// The document's title, to tell the notice apart from a page.
extern const char kLoadFailureTitle[];
