/*
 * Runs a table of texts, key states and signatures through accept and checks each verdict. It also
 * checks that a manifest and an empty reason come back exactly when the verdict is Accepted.
 */
#include "manifest/acceptance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/update_signature.h"

namespace {

using manifest::Key;
using manifest::Verdict;

const std::string kText =
    "kestavar-manifest 1\nbase http://game.example/v7/\n" + std::string(64, 'b') + " 3 a.png\n";
const std::string kMalformed = "kestavar-manifest 1\nbase http://game.example/v7\n";

struct KeyPairs {
    updatesig::KeyPair publisher = *updatesig::MakeKeyPair();
    updatesig::KeyPair other = *updatesig::MakeKeyPair();
};

// Both key pairs are made once and shared by every case.
const KeyPairs& keys() {
    static const KeyPairs pairs;
    return pairs;
}

Key present(const std::string& pem) {
    return Key{Key::State::Present, pem};
}

std::optional<std::string> signature(const std::string& text, const std::string& privatePem) {
    return updatesig::Sign(privatePem, text);
}

TEST(ManifestAcceptance, TheKeyDecidesWhichManifestIsUsed) {
    const std::string& ownPublic = keys().publisher.strPublicPem;
    const std::string& ownPrivate = keys().publisher.strPrivatePem;
    struct Case {
        const char* label;
        std::string text;
        Key key;
        std::optional<std::string> signatureText;
        Verdict expected;
    };
    // In "signature of other bytes", the extra "\n" would also give a blank line that parse
    // rejects. The verdict is still SignatureInvalid, because the signature is checked before
    // parsing. A key text that is not a key counts as Present, so it yields SignatureInvalid
    // rather than KeyUnreadable.
    const Case cases[] = {
        {"no key, no signature", kText, Key{}, std::nullopt, Verdict::Accepted},
        {"no key, a signature that means nothing", kText, Key{}, std::string("junk"),
         Verdict::Accepted},
        {"no key, malformed", kMalformed, Key{}, std::nullopt, Verdict::Malformed},
        {"key, good signature", kText, present(ownPublic), signature(kText, ownPrivate),
         Verdict::Accepted},
        {"key, no signature", kText, present(ownPublic), std::nullopt, Verdict::SignatureMissing},
        {"key, empty signature file", kText, present(ownPublic), std::string(),
         Verdict::SignatureInvalid},
        {"key, signature by another key", kText, present(ownPublic),
         signature(kText, keys().other.strPrivatePem), Verdict::SignatureInvalid},
        {"key, signature of other bytes", kText + "\n", present(ownPublic),
         signature(kText, ownPrivate), Verdict::SignatureInvalid},
        {"key, good signature of a malformed text", kMalformed, present(ownPublic),
         signature(kMalformed, ownPrivate), Verdict::Malformed},
        {"key file unreadable, good signature", kText, Key{Key::State::Unreadable, ""},
         signature(kText, ownPrivate), Verdict::KeyUnreadable},
        {"key file that holds no key", kText, present("not a key"), signature(kText, ownPrivate),
         Verdict::SignatureInvalid},
    };
    for (const Case& c : cases) {
        // Labels each failure with its case, since every case runs in this one test.
        SCOPED_TRACE(c.label);
        const manifest::Acceptance acceptance = manifest::accept(c.text, c.key, c.signatureText);
        EXPECT_EQ(acceptance.verdict, c.expected) << acceptance.reason;
        EXPECT_EQ(acceptance.manifest.has_value(), c.expected == Verdict::Accepted);
        EXPECT_EQ(acceptance.reason.empty(), c.expected == Verdict::Accepted);
    }
}

}  // namespace
