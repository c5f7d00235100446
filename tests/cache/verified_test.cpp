// Verified resources: a request that names the SHA-256 of the bytes it
// wants ("sha256=<hex>" after the base URL) never gets other bytes, neither
// from the origin nor from the cache; requests without it behave as before.

#include "tests/cache/cache_fixture.h"
#include "transfer/sha256.h"

namespace cachetest {
namespace {

constexpr char kHero[] = "ui/hero.png";
const std::string kReal = "the published bytes of the hero";

class VerifiedResources : public CacheServerTest {
protected:
    std::string verifiedGetfile(const std::string& bytes) const {
        return testsupport::withSha256(getfile(kHero, "v1"), transfer::Sha256Hex(bytes));
    }
    std::string verifiedRegetfile(const std::string& bytes) const {
        return testsupport::withSha256(regetfile(kHero, "v1"), transfer::Sha256Hex(bytes));
    }
    std::string cachedFile() const { return std::string("res/") + kHero; }
    int originRequests() const { return origin.requestCount(originPath("v1", kHero)); }
};

TEST_F(VerifiedResources, OriginBytesOtherThanTheHashAreNeverStored) {
    // A poisoned or cut copy at the origin: same name, other bytes.
    publish("v1", kHero, "poisoned");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(kReal)));
    expectReply(client, kHero, false);
    // Asked once: a second transfer would bring the same other bytes.
    EXPECT_EQ(originRequests(), 1);
    EXPECT_FALSE(install.exists(cachedFile()));
    stopServer();
    EXPECT_EQ(recordedTag(kHero), "");
}

TEST_F(VerifiedResources, AGoodCopyStaysWhenTheOriginSendsOtherBytes) {
    seedCache(kHero, kReal, "v1");
    publish("v1", kHero, "poisoned");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(verifiedRegetfile(kReal)));
    expectReply(client, kHero, false);
    EXPECT_EQ(install.readFile(cachedFile()), kReal);
    // The copy it kept is still served, from the cache.
    const int nAsked = originRequests();
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(kReal)));
    expectReply(client, kHero, true, kReal);
    EXPECT_EQ(originRequests(), nAsked);
    stopServer();
    EXPECT_EQ(recordedTag(kHero), "v1");
}

TEST_F(VerifiedResources, ACachedCopyWithOtherBytesIsFetchedAgain) {
    // Recorded under the right tag and origin, with bytes anything may have
    // put there.
    seedCache(kHero, "stale bytes", "v1");
    publish("v1", kHero, kReal);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(kReal)));
    expectReply(client, kHero, true, kReal);
    EXPECT_EQ(originRequests(), 1);
    EXPECT_EQ(install.readFile(cachedFile()), kReal);

    // Verified once, served from the cache after.
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(kReal)));
    expectReply(client, kHero, true, kReal);
    EXPECT_EQ(originRequests(), 1);

    // Changed on disk, the same length: a request without a hash gets the
    // copy as it is, as always; one with the hash has it fetched again.
    std::string changed = kReal;
    changed[0] = 'T';
    install.writeFile(cachedFile(), changed);
    ASSERT_TRUE(client.sendRequest(getfile(kHero, "v1")));
    expectReply(client, kHero, true, changed);
    EXPECT_EQ(originRequests(), 1);
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(kReal)));
    expectReply(client, kHero, true, kReal);
    EXPECT_EQ(originRequests(), 2);
    EXPECT_EQ(install.readFile(cachedFile()), kReal);
}

TEST_F(VerifiedResources, ALargeCachedCopyIsCheckedThroughTheFileItSends) {
    // Beyond what the server keeps in memory: hashed from the open file.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 / 7);
    std::string changed = big;
    changed[big.size() - 2] ^= 1;
    seedCache(kHero, big, "v1");
    publish("v1", kHero, changed);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(big)));
    expectReply(client, kHero, true, big);
    EXPECT_EQ(originRequests(), 0);
    ASSERT_TRUE(client.sendRequest(verifiedGetfile(changed)));
    expectReply(client, kHero, true, changed);
    EXPECT_EQ(originRequests(), 1);
}

TEST_F(VerifiedResources, AFourthFieldThatIsNoHashLeavesTheRequestUnanswered) {
    publish("v1", kHero, kReal);
    publish("v1", "b.png", "b");
    startServer();
    auto client = connect();
    const std::string hash = transfer::Sha256Hex(kReal);
    for (const std::string& field :
         {"sha256=" + hash.substr(1), "SHA256=" + hash, hash, "x=" + hash}) {
        ASSERT_TRUE(client.sendRequest(getfile(kHero, "v1") + "," + field));
    }
    // The next request is the first one answered; none of the others
    // reached the origin.
    ASSERT_TRUE(client.sendRequest(getfile("b.png", "v1")));
    expectReply(client, "b.png", true, "b");
    EXPECT_EQ(originRequests(), 0);
    // Hex in capitals is the same digest.
    std::string upper = hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(client.sendRequest(testsupport::withSha256(getfile(kHero, "v1"), upper)));
    expectReply(client, kHero, true, kReal);
}

}  // namespace
}  // namespace cachetest
