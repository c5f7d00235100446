// The reply writer against a real connection of the net module.

#include "helper/reply_frame.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/net.h"
#include "helper/open_file_cache.h"
#include "platform/env.h"
#include "protocol/reply_frame.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

constexpr std::uint16_t kPort = 18492;
// Written after every reply, so reading exactly the expected bytes plus this marker shows the
// reply had no missing or extra bytes; for a name too long for L only the marker arrives.
const std::string kEnd = "#END#";

std::string reply(const std::string& strName, const std::optional<std::string>& content) {
    return content ? protocol::dataReply(strName, *content) : protocol::failureReply(strName);
}

TEST(WriteReplyFrame, WritesTheBytesOfEachForm) {
    testsupport::TempDir dir;
    // Relative paths such as res/ui/a.swf and the checks' log/iferr.log resolve inside the
    // temporary directory.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::string kThousand(1000, 'k');
    dir.writeFile("res/ui/a.swf", kThousand);
    dir.writeFile("res/empty", "");
    dir.writeFile("res/ff", "\xFF");
    const std::string kBinary("\0\x01\xFF\r\n\x1A", 6);
    dir.writeFile("res/bin", kBinary);
    // Too large to be held in memory: it goes out as a file.
    const std::string kLarge(helper::OpenFileCache::kMaxContentFileSize + 1, 'L');
    dir.writeFile("res/large", kLarge);

    platform::Env& env = platform::Env::get();
    platform::ModuleHandle hModule = env.loadModule("net");
    ASSERT_TRUE(hModule) << "libnet.so beside the test";
    auto fpGetNet = reinterpret_cast<GetNetFunction>(env.moduleSymbol(hModule, "getNet"));
    ASSERT_TRUE(fpGetNet);
    INet* pNet = fpGetNet();
    ASSERT_TRUE(pNet);
    pNet->startup();
    INetListener* pListener = pNet->listen(ListenDesc{"127.0.0.1", kPort, 3, 0, 0});
    ASSERT_TRUE(pListener);

    testsupport::TcpClient client;
    ASSERT_TRUE(client.connect(kPort));
    INetSocket* pSocket = nullptr;
    // The client's connection may not be pending yet, so accept is asked until it yields the
    // socket.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pListener->accept(pSocket); }));

    // A 65535-byte name must get a reply and a 65536-byte one none, which pins where nameFits
    // draws the line.
    const std::string kLongName(65535, 'n');
    const std::string kTooLongName(65536, 'n');
    const struct {
        const char* what;
        std::string name;
        std::string path;
        bool ok;
        std::string expected;
    } cases[] = {
        {"data", "ui/a.swf", "res/ui/a.swf", true, reply("ui/a.swf", kThousand)},
        {"binary data as is", "bin", "res/bin", true, reply("bin", kBinary)},
        {"file sent from its descriptor", "large", "res/large", true, reply("large", kLarge)},
        {"empty file", "empty", "res/empty", true, reply("empty", std::string())},
        {"file of one 0xFF byte", "ff", "res/ff", true, reply("ff", std::nullopt)},
        {"failure flag", "ui/a.swf", "res/ui/a.swf", false, reply("ui/a.swf", std::nullopt)},
        {"missing file", "none", "res/none", true, reply("none", std::nullopt)},
        {"directory", "ui", "res/ui", true, reply("ui", std::nullopt)},
        {"name with a zero byte", std::string("ab\0cd", 5), "res/none", false,
         reply("ab", std::nullopt)},
        {"empty name", "", "res/none", true, reply("", std::nullopt)},
        {"longest name", kLongName, "res/none", false, reply(kLongName, std::nullopt)},
        {"name too long for L", kTooLongName, "res/ui/a.swf", true, ""},
    };
    // One cache for every case: the failure-flag case finds res/ui/a.swf held from the data case,
    // yet bOK false skips the lookup and gives the failure form.
    helper::OpenFileCache files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeReplyFrame(pSocket, c.name, c.path, c.ok, files);
        pSocket->send(kEnd.data(), static_cast<std::uint32_t>(kEnd.size()));
        // readExactly asks for the expected length plus the marker, so a short reply would swallow
        // part of the marker and a long one would push it out.
        EXPECT_EQ(client.readExactly(c.expected.size() + kEnd.size()), c.expected + kEnd);
    }
    // Only the too-long name fails nameFits; its CHECK_EXPECTED line names the kCheckSource value
    // of reply_frame.cpp.
    EXPECT_NE(dir.readFile("log/iferr.log")
                  .find("IF_OK(nNameLength <= kMaxReplyNameLength) in resmanager"),
              std::string::npos);

    pSocket->close();
    pNet->shutdown();
}

}  // namespace
