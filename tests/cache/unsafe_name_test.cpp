// Requests that would reach outside the cache tree or fetch from outside
// the web get the failure reply and touch no file.

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

TEST_F(CacheServerTest, UnsafeNamesAreRefused) {
    struct NameCase {
        std::string name;
        std::string echoed;  // the reply carries the name up to a zero byte
    };
    const NameCase cases[] = {
        {"../escape.swf", "../escape.swf"},
        {"ui/../../escape.swf", "ui/../../escape.swf"},
        {"/tmp/abs.swf", "/tmp/abs.swf"},
        {"ui\\..\\..\\escape.swf", "ui\\..\\..\\escape.swf"},
        {"ui/", "ui/"},
        {std::string("ui/a\0/../../escape.swf", 22), "ui/a"},
    };
    publish("v1", "escape.swf", "should never be fetched");
    publish("v1", "ui/fine.swf", "fine");
    startServer();
    auto client = connect();
    for (const char* command : {"getfile", "regetfile"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.echoed);
            ASSERT_TRUE(client.sendRequest(std::string(command) + "," + c.name + "," + base("v1")));
            expectReply(client, c.echoed, false);
        }
    }
    // The check does not get in the way of ordinary names.
    ASSERT_TRUE(client.sendRequest(getfile("ui/fine.swf", "v1")));
    expectReply(client, "ui/fine.swf", true, "fine");

    EXPECT_EQ(origin.totalRequests(), 1);
    EXPECT_FALSE(install.exists("escape.swf"));
    EXPECT_FALSE(install.exists("res/ui/double.swf"));
    EXPECT_NE(install.log("iferr").find("isSafeResourceName"), std::string::npos);
}

TEST_F(CacheServerTest, NamesWithEmptyOrDotPiecesAreTheSameFile) {
    seedCache("ui/a.swf", "cached", "v1");
    startServer();
    auto client = connect();
    for (const std::string name : {"ui//a.swf", "./ui/a.swf", "ui/./a.swf", "ui/a.swf"}) {
        ASSERT_TRUE(client.sendRequest(getfile(name, "v1")));
        expectReply(client, name, true, "cached");
    }
    EXPECT_EQ(origin.totalRequests(), 0);
}

TEST_F(CacheServerTest, NamesTheUrlCannotCarryRawAreEncoded) {
    // The origin serves its files under their names as they appear in the
    // URL, so the encoded forms are what it must be asked for.
    publish("v1", "my%20file.swf", "spaced");
    publish("v1", "tab%09file.swf", "tabbed");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("my file.swf", "v1")));
    expectReply(client, "my file.swf", true, "spaced");
    ASSERT_TRUE(client.sendRequest(getfile("tab\tfile.swf", "v1")));
    expectReply(client, "tab\tfile.swf", true, "tabbed");
    EXPECT_EQ(install.readFile("res/my file.swf"), "spaced");
    EXPECT_EQ(recordedTag("my file.swf"), "v1");
}

TEST_F(CacheServerTest, OnlyWebAddressesAreFetched) {
    // A base URL naming a local file must not copy that file into the cache
    // and hand it to whoever asked.
    testsupport::TempDir secrets;
    secrets.writeFile("v1/id_rsa", "private key");
    startServer();
    auto client = connect();
    const std::string bases[] = {
        "file://" + secrets.path() + "/v1/",
        "FILE://" + secrets.path() + "/v1/",
        "dict://127.0.0.1:" + std::to_string(origin.port()) + "/v1/",
    };
    for (const auto& base : bases) {
        SCOPED_TRACE(base);
        ASSERT_TRUE(client.sendRequest("getfile,id_rsa," + base));
        expectReply(client, "id_rsa", false);
        EXPECT_FALSE(install.exists("res/id_rsa"));
    }
    EXPECT_EQ(recordedTag("id_rsa"), "");
}

}  // namespace
}  // namespace cachetest
