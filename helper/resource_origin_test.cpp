#include "helper/resource_origin.h"

#include <gtest/gtest.h>

namespace {

struct OriginCase {
    const char* baseUrl;
    const char* origin;  // "" when the base URL names no origin
};

TEST(ResourceOrigin, SpellingsOfOneServerCompareEqual) {
    const OriginCase cases[] = {
        {"http://game.example/res/v1/", "http://game.example:80"},
        {"HTTP://Game.Example:80/res/v1/", "http://game.example:80"},
        {"http://game.example:/res/v1/", "http://game.example:80"},  // empty port: the default
        {"http://game.example:0080/v1/", "http://game.example:80"},
        {"http://game.example", "http://game.example:80"},
        {"http://game.example?v1", "http://game.example:80"},
        {"http://game.example#v1/", "http://game.example:80"},
        {"https://game.example/v1/", "https://game.example:443"},
        {"HTTPS://GAME.EXAMPLE:443/v1/", "https://game.example:443"},
        {"http://127.0.0.1:8480/res/v1/", "http://127.0.0.1:8480"},
        {"http://[::1]:8480/v1/", "http://[::1]:8480"},
        {"http://[FE80::A]/v1/", "http://[fe80::a]:80"},
        {"http://cdn_1.game-example.com/v1/", "http://cdn_1.game-example.com:80"},
    };
    for (const OriginCase& c : cases) {
        EXPECT_EQ(helper::originOf(c.baseUrl), c.origin) << c.baseUrl;
    }
}

TEST(ResourceOrigin, OtherServersDiffer) {
    const char* const others[] = {
        "https://game.example/res/v1/",      // another scheme
        "http://game.example:8080/res/v1/",  // another port
        "http://game.example.evil/res/v1/",  // another host
        "http://evil.example/x/v1/",
        "http://game.example./res/v1/",  // the absolute name is another name
    };
    const std::string game = helper::originOf("http://game.example/res/v1/");
    for (const char* other : others) {
        EXPECT_NE(helper::originOf(other), game) << other;
        EXPECT_NE(helper::originOf(other), "") << other;
    }
}

TEST(ResourceOrigin, BaseUrlsWithoutAnOrigin) {
    const char* const cases[] = {
        "",
        "v1/",
        "game.example/res/v1/",
        "//game.example/res/v1/",
        "ftp://game.example/v1/",
        "file:///res/v1/",
        "http:game.example/v1/",
        "http:\\\\game.example\\v1\\",
        " http://game.example/v1/",
        "http:///v1/",
        "http://:80/v1/",
        "http://game.example:http/v1/",
        "http://game.example:65536/v1/",
        "http://game.example:0/v1/",
        "http://game.example:-1/v1/",
        "http://game.example:80:80/v1/",
        "http://user@game.example/v1/",
        "http://user:pass@game.example/v1/",
        "http://game.example@evil.example/v1/",
        "http://game.example\\@evil.example/v1/",
        "http://game%2eexample/v1/",
        "http://game example/v1/",
        "http://g\xc3\xa4me.example/v1/",
        "http://[::1/v1/",
        "http://[]/v1/",
        "http://[::1]x/v1/",
        "http://[::1]@evil.example/v1/",
        "http://[v1.x]/v1/",
    };
    for (const char* baseUrl : cases) {
        EXPECT_EQ(helper::originOf(baseUrl), "") << baseUrl;
    }
}

}  // namespace
