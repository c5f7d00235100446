/*
 * Checks the bridge's helpers through tables of cases. ParseBridgeUrl turns a cache-scheme URL
 * into a resource name, base URL and version tag, or refuses it. MakeBridgeUrl builds URLs that
 * parse back. BridgeOriginAllowed matches an initiator against the origins of configured pages,
 * ManifestHash gives a listed entry's hash, and BridgeContentType picks a type by extension. Each
 * row streams its input into the failure message, so a broken case names itself.
 */
#include "loader/browser/bridge_request.h"

#include <gtest/gtest.h>

namespace {

const char* const kBase = "vornres://cache/http%3A%2F%2F127.0.0.1%3A18480%2Fres%2Fv7%2F/";

TEST(BridgeRequestTest, UrlsNameAResourceUnderABase) {
    const struct {
        std::string url;
        const char* name;  // nullptr: refused
        const char* base;
        const char* tag;
    } cases[] = {
        {std::string(kBase) + "ui/hero.png", "ui/hero.png", "http://127.0.0.1:18480/res/v7/", "v7"},
        {std::string(kBase) + "a.js?t=1#x", "a.js", "http://127.0.0.1:18480/res/v7/", "v7"},
        {std::string(kBase) + "my%20file.png", "my file.png", "http://127.0.0.1:18480/res/v7/",
         "v7"},
        {"VORNRES://CACHE/https%3A%2F%2Fcdn.example%2Fv3/x.css", "x.css", "https://cdn.example/v3",
         "v3"},
        {"vornres://cache/http%3a%2f%2fh%2fa%2f%2fb%2f%2f/x", "x", "http://h/a//b//", "b"},
        // Refused: what the cache protocol cannot carry or what leaves the cache.
        {std::string(kBase) + "a,b.png", nullptr, nullptr, nullptr},
        {std::string(kBase) + "a%2Cb.png", nullptr, nullptr, nullptr},
        {std::string(kBase) + "a%00.png", nullptr, nullptr, nullptr},
        {std::string(kBase) + "a%0A.png", nullptr, nullptr, nullptr},
        {std::string(kBase) + "../secret", nullptr, nullptr, nullptr},
        {std::string(kBase) + "ui/%2E%2E/x", nullptr, nullptr, nullptr},
        {std::string(kBase) + "ui/./x", nullptr, nullptr, nullptr},
        {std::string(kBase) + "ui//x", nullptr, nullptr, nullptr},
        {std::string(kBase) + "ui%2Fx", nullptr, nullptr, nullptr},
        {std::string(kBase) + "", nullptr, nullptr, nullptr},
        {std::string(kBase) + "%zz", nullptr, nullptr, nullptr},
        {std::string(kBase) + "x%4", nullptr, nullptr, nullptr},
        {"vornres://cache/http%3A%2F%2Fh/x", nullptr, nullptr, nullptr},  // no tag
        {"vornres://cache/file%3A%2F%2F%2Fetc%2Fv1%2F/passwd", nullptr, nullptr, nullptr},
        {"vornres://cache/http%3A%2F%2Fh%2Fv1%2F%3Fq%3D1/x", nullptr, nullptr, nullptr},
        {"vornres://cache/http%3A%2F%2Fh%2Cx%2Fv1%2F/x", nullptr, nullptr, nullptr},
        {"vornres://other/http%3A%2F%2Fh%2Fv1%2F/x", nullptr, nullptr, nullptr},
        {"http://cache/http%3A%2F%2Fh%2Fv1%2F/x", nullptr, nullptr, nullptr},
        {"vornres://cache/", nullptr, nullptr, nullptr},
        {"vornres://cache/http%3A%2F%2Fh%2Fv1%2F", nullptr, nullptr, nullptr},
    };
    // A row with a null name must be refused outright; any other row must parse to exactly the
    // expected name, base and tag.
    for (const auto& c : cases) {
        const std::optional<BridgeRequest> request = ParseBridgeUrl(c.url);
        if (!c.name) {
            EXPECT_FALSE(request) << c.url;
            continue;
        }
        ASSERT_TRUE(request) << c.url;
        EXPECT_EQ(request->name, c.name) << c.url;
        EXPECT_EQ(request->baseUrl, c.base) << c.url;
        EXPECT_EQ(request->versionTag, c.tag) << c.url;
    }
    // A 5000-character name under a valid base must be refused, so the parse has a length limit no
    // greater than this.
    EXPECT_FALSE(ParseBridgeUrl(std::string(kBase) + std::string(5000, 'a')));
}

TEST(BridgeRequestTest, MadeUrlsParseBack) {
    // Ends in a slash, and its last segment v1 is the tag every round trip must report.
    const std::string base = "http://127.0.0.1:18480/res/v1/";
    // Names with a space, punctuation and non-ASCII UTF-8 must come back byte for byte.
    for (const char* name : {"ui/a b.png", "snd/hit.wav", "x~y_z-1.js", "中文/图.png"}) {
        const std::optional<BridgeRequest> request = ParseBridgeUrl(MakeBridgeUrl(base, name));
        ASSERT_TRUE(request) << name;
        EXPECT_EQ(request->name, name);
        EXPECT_EQ(request->baseUrl, base);
        EXPECT_EQ(request->versionTag, "v1");
    }
    // Pins the exact form: the whole base is percent-encoded, its ':' and '/' included, while the
    // name's '/' and plain letters stay as they are.
    EXPECT_EQ(MakeBridgeUrl(base, "ui/a.png"),
              "vornres://cache/http%3A%2F%2F127.0.0.1%3A18480%2Fres%2Fv1%2F/ui/a.png");
}

TEST(BridgeRequestTest, OnlyConfiguredOriginsMayUseTheBridge) {
    // Only each page's origin counts, as the cases below expect. Path, query and fragment are
    // dropped, and host case is ignored. A default port (443 for https, 80 for http) equals no
    // port.
    const std::vector<std::string> allowed = {
        "http://127.0.0.1:18480/launcher.html",          // launcher page
        "https://Game.Example:443/play/index.html?s=1",  // game page
        "http://s2.example/game.html#x",                 // game page of the current client link
    };
    const struct {
        const char* initiator;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:18480", true},
        {"http://127.0.0.1:18480/", true},
        {"https://game.example", true},
        {"HTTPS://GAME.EXAMPLE:443", true},
        {"http://s2.example:80", true},
        {"http://127.0.0.1:18481", false},   // another port
        {"https://127.0.0.1:18480", false},  // another scheme
        {"http://game.example", false},
        {"http://evil.example", false},
        {"http://s2.example.evil.example", false},
        {"http://user@evil.example", false},
        {"null", false},
        {"", false},
        {"file:///home/ann/page.html", false},
        {"data:text/html,hi", false},
        {"vornres://cache", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BridgeOriginAllowed(c.initiator, allowed), c.allowed) << c.initiator;
    }
    // An empty list allows nothing, and entries that are empty or not http(s) pages match nothing
    // either.
    EXPECT_FALSE(BridgeOriginAllowed("http://127.0.0.1:18480", {}));
    EXPECT_FALSE(BridgeOriginAllowed("http://127.0.0.1:18480", {"", "client://x"}));
}

// The bridge passes the manifest's hash only for a name the manifest lists
// under the manifest's own base URL.
TEST(BridgeRequestTest, ManifestHashForListedNamesOfItsBase) {
    // One entry, ui/hero.png with a 64-character hash, listed under the v7 base.
    manifest::Manifest listed;
    listed.baseUrl = "http://game.example/res/v7/";
    listed.entries.push_back({"ui/hero.png", 5, std::string(64, 'a')});
    const struct {
        const char* base;
        const char* name;
        std::string hash;
    } cases[] = {
        {"http://game.example/res/v7/", "ui/hero.png", std::string(64, 'a')},
        {"http://game.example/res/v7/", "ui/other.png", ""},
        {"http://game.example/res/v6/", "ui/hero.png", ""},
        {"http://other.example/res/v7/", "ui/hero.png", ""},
        {"http://game.example/res/v7/", "ui/HERO.png", ""},
    };
    // A hash comes back only when both the base URL and the name match exactly, letter case
    // included; any other pair gives an empty string.
    for (const auto& c : cases) {
        BridgeRequest request{c.name, c.base, "v7"};
        EXPECT_EQ(ManifestHash(&listed, request), c.hash) << c.base << c.name;
    }
    // With no manifest at all the result is empty as well.
    EXPECT_EQ(ManifestHash(nullptr, BridgeRequest{"ui/hero.png", listed.baseUrl, "v7"}), "");
}

// The extension is matched without regard to case. A dot in a directory name makes no extension:
// ui.d/noext has none and gets application/octet-stream.
TEST(BridgeRequestTest, ContentTypesByExtension) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"ui/a.png", "image/png"},
        {"ui/A.PNG", "image/png"},
        {"game.js", "text/javascript"},
        {"ui/style.css", "text/css"},
        {"snd/hit.wav", "audio/wav"},
        {"data/level.json", "application/json"},
        {"ui.d/noext", "application/octet-stream"},
        {"x.unknown", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(BridgeContentType(c.name), c.type) << c.name;
}

}  // namespace
