#include "update/update_signature.h"

#include <gtest/gtest.h>

namespace {

const char kIni[] = "[Version]\nversion=1.0.1\n[UpdateFiles]\n1=loader\n";

class UpdateSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto pair = updatesig::MakeKeyPair();
        ASSERT_TRUE(pair.has_value());
        m_pair = *pair;
        auto other = updatesig::MakeKeyPair();
        ASSERT_TRUE(other.has_value());
        m_other = *other;
        auto signature = updatesig::Sign(m_pair.strPrivatePem, kIni);
        ASSERT_TRUE(signature.has_value());
        m_signature = *signature;
    }

    updatesig::KeyPair m_pair, m_other;
    std::string m_signature;
};

TEST_F(UpdateSignatureTest, OnlyTheSignedTextUnderItsKeyIsAccepted) {
    std::string flipped = m_signature;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string key, message, signature;
        bool valid;
    } cases[] = {
        {"as signed", m_pair.strPublicPem, kIni, m_signature, true},
        {"signature without its line end", m_pair.strPublicPem, kIni,
         m_signature.substr(0, m_signature.size() - 1), true},
        {"signature with blanks around it", m_pair.strPublicPem, kIni, "  " + m_signature + "\r\n",
         true},
        {"text changed", m_pair.strPublicPem, std::string(kIni) + "2=evil\n", m_signature, false},
        {"text with another line end", m_pair.strPublicPem,
         "[Version]\r\nversion=1.0.1\r\n[UpdateFiles]\r\n1=loader\r\n", m_signature, false},
        {"another key", m_other.strPublicPem, kIni, m_signature, false},
        {"signature changed", m_pair.strPublicPem, kIni, flipped, false},
        {"private key where the public one belongs", m_pair.strPrivatePem, kIni, m_signature,
         false},
        {"no key", "", kIni, m_signature, false},
        {"garbage key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", kIni,
         m_signature, false},
        {"empty signature", m_pair.strPublicPem, kIni, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updatesig::VerifySignature(c.key, c.message, c.signature), c.valid) << c.what;
}

TEST(UpdateSignatureText, OnlySixtyFourBytesInBase64AreASignature) {
    const std::string good(86, 'A');
    const struct {
        std::string text;
        bool parsed;
    } cases[] = {
        {good + "==", true},
        {good + "==\n", true},
        {"\t" + good + "== \n", true},
        {good + "=", false},                 // padding cut
        {good + "A=", false},                // 65 bytes' worth
        {good.substr(2) + "==", false},      // too short
        {good + "==" + good + "==", false},  // two signatures
        {good.substr(1) + "*==", false},     // not base64
        {good.substr(1) + "\n==", false},    // broken line
        {good.substr(1) + std::string(1, '\0') + "==", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = updatesig::ParseSignature(c.text);
        EXPECT_EQ(parsed.has_value(), c.parsed) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->size(), 64u);
        }
    }
}

TEST(UpdateSignatureText, ChecksumsAreSixtyFourHexDigits) {
    const std::string hex = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_TRUE(updatesig::IsSha256Hex(hex));
    for (const std::string& bad : {std::string(""), hex.substr(1), hex + "0", hex.substr(1) + "g",
                                   hex.substr(1) + " ", " " + hex.substr(1)})
        EXPECT_FALSE(updatesig::IsSha256Hex(bad)) << bad;
}

TEST(UpdateSignatureKeys, APrivateKeyThatIsNoEd25519KeySignsNothing) {
    EXPECT_FALSE(updatesig::Sign("", kIni).has_value());
    EXPECT_FALSE(
        updatesig::Sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", kIni)
            .has_value());
}

}  // namespace
