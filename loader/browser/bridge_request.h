#pragma once
// The resource bridge's rules: how a page names a cached resource with a
// URL of the client's own scheme, and which pages may use it.
//
// URL form:  vornres://cache/<base URL, percent-encoded as one piece>/<name>
// for example
//   vornres://cache/http%3A%2F%2Fgame.example%2Fres%2Fv7%2F/ui/hero.png
// asks the cache server for "ui/hero.png" with the base URL
// "http://game.example/res/v7/" (version tag "v7"). Relative references
// inside a resource (a stylesheet's url(), a script's imports) resolve to
// the same base, so a stylesheet's "img/a.png" becomes "ui/img/a.png".
#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"

extern const char* const kBridgeScheme;  // "vornres"
extern const char* const kBridgeHost;    // "cache"

struct BridgeRequest {
    std::string name;        // path under the cache, "/" between folders
    std::string baseUrl;     // download address = baseUrl + name
    std::string versionTag;  // the base URL's last non-empty piece
    // The SHA-256 the bytes must have (64 lower-case hex digits), from the
    // manifest; empty: no check, the request as before manifests.
    std::string sha256 = {};
};

// The request a bridge URL names; nothing when the URL is not of the form
// above or names something the cache protocol cannot carry (a "," or a
// control character, a "." or ".." piece, an empty name, a base URL that is
// not http or https, or one without a path for the version tag).
std::optional<BridgeRequest> ParseBridgeUrl(const std::string& url);

// The bridge URL for `name` under `baseUrl` (inverse of ParseBridgeUrl).
std::string MakeBridgeUrl(const std::string& baseUrl, const std::string& name);

// The origin of an http or https URL, "scheme://host[:port]" in lower case
// and without a default port; empty for anything else.
std::string UrlOrigin(const std::string& url);

// Whether a page whose origin is `initiator` may use the bridge: only the
// origins of `allowedUrls` (the configured launcher and game pages and the
// game page of the current client link) may. An empty or opaque ("null")
// initiator never may.
bool BridgeOriginAllowed(const std::string& initiator, const std::vector<std::string>& allowedUrls);

// The hash the manifest lists for the request's name, when the manifest
// is the one for the request's base URL; empty otherwise.
std::string ManifestHash(const manifest::Manifest* listed, const BridgeRequest& request);

// The content type to hand to the page for a resource name.
std::string BridgeContentType(const std::string& name);
