#pragma once
// The origin of a base URL: which server a cached copy came from. A cached
// copy is served only to requests whose base URL names the origin it was
// downloaded from; any page or local process may send a request, so a copy
// fetched from one host must never answer for another.

#include <string>
#include <string_view>

namespace helper {

// "scheme://host:port" of an http or https base URL, normalised so that two
// spellings of one server compare equal: scheme and host in lower case, the
// port always written out (80 for http, 443 for https when absent) without
// leading zeros. Empty when the base URL names no origin this can vouch
// for: another scheme, no host, a port that is not a number in 1..65535,
// user information ("user@host": reading the host out of it the way the
// transfer library does is not worth the risk), or a host with bytes a
// plain host name or a bracketed IPv6 address never holds (a percent sign,
// a backslash, spaces, non-ASCII). An empty origin matches nothing, so such
// a base URL always downloads and never reuses a copy.
std::string originOf(std::string_view baseUrl);

}  // namespace helper
