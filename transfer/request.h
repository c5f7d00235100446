#pragma once
// Request: what one transfer asks for. The URL and the options each caller
// needs; the rules every transfer keeps are not options: only http and https
// are spoken (also where a redirect points), and an answer with status 400
// or above is a failure, never the file that was asked for.

#include <cstdint>
#include <functional>
#include <string>

namespace transfer {

// Called while a transfer runs with the bytes received so far and the
// expected size (0 while unknown); returning false aborts the transfer.
using Progress = std::function<bool(std::int64_t received, std::int64_t expected)>;

struct Request {
    std::string url;
    // Redirects followed, at most this many; 0 takes a redirect answer as the
    // answer.
    long maxRedirects = 0;
    // Once the response has started (its first header line arrived),
    // aborts when fewer than lowSpeedBytes per second arrive for
    // lowSpeedSeconds seconds; 0 turns the rule off.
    long lowSpeedBytes = 0;
    long lowSpeedSeconds = 0;
    // How long the response may take to start, connecting included; 0: no
    // limit of its own.
    long responseStartSeconds = 0;
    // Empty: no progress calls.
    Progress progress;
};

}  // namespace transfer
