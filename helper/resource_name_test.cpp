#include "helper/resource_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    std::string name;
    bool safe;
};

TEST(ResourceName, OnlyPlainRelativePathsAreSafe) {
    const NameCase cases[] = {
        {"a.swf", true},
        {"ui/main.swf", true},
        {"ui/icons/deep/a.png", true},
        {"a..b.swf", true},  // dots inside a segment are ordinary characters
        {"..a/b", true},
        {".hidden/x", true},
        {"it's.swf", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.swf", false},
        {"ui/../../x.swf", false},
        {"ui/..", false},
        {"./x.swf", false},
        {"ui/./x.swf", false},
        {"/etc/passwd", false},  // absolute
        {"ui//x.swf", false},    // empty segment
        {"ui/", false},          // empty last segment
        {"ui\\x.swf", false},
        {"..\\x.swf", false},
        {std::string("ui/a\0b.swf", 10), false},
        {std::string("\0", 1), false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(helper::isSafeResourceName(c.name), c.safe) << "name: \"" << c.name << "\"";
    }
}

TEST(ResourceName, CacheNameDropsEmptyAndDotPieces) {
    const struct {
        std::string name;
        std::string cacheName;  // empty: refused
    } cases[] = {
        {"ui/a.swf", "ui/a.swf"},
        {"ui//a.swf", "ui/a.swf"},
        {"./ui/a.swf", "ui/a.swf"},
        {"ui/./a.swf", "ui/a.swf"},
        {"/ui/a.swf", ""},  // absolute
        {"ui/", ""},
        {"./", ""},
        {"", ""},
        {"../a.swf", ""},
        {"ui/../../a.swf", ""},
        {"ui\\a.swf", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helper::cacheNameFor(c.name), c.cacheName) << "name: \"" << c.name << "\"";
    }
}

TEST(ResourceName, UrlCarriesSpacesAndControlBytesEncoded) {
    EXPECT_EQ(helper::urlEncodedName("ui/a b.swf"), "ui/a%20b.swf");
    EXPECT_EQ(helper::urlEncodedName(std::string("t\tx\x01\x7F.swf")), "t%09x%01%7F.swf");
    EXPECT_EQ(helper::urlEncodedName("plain/it's-%41.swf"), "plain/it's-%41.swf");
    EXPECT_EQ(helper::urlEncodedName("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
