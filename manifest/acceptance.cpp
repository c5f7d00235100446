/*
 * Decides whether a manifest text may be used. The key and the signature are judged first, over
 * the raw bytes, and the text is parsed only once they let it through. Each refusal carries a
 * short reason for the log.
 */
#include "manifest/acceptance.h"

#include "update/update_signature.h"

namespace manifest {

const char* describe(Verdict verdict) {
    switch (verdict) {
        case Verdict::Accepted: return "accepted";
        case Verdict::KeyUnreadable: return "the update key cannot be read";
        case Verdict::SignatureMissing: return "no signature";
        case Verdict::SignatureInvalid: return "the signature does not verify";
        case Verdict::Malformed: return "malformed";
    }
    // Reached only for a value outside the enum.
    return "?";
}

namespace {

// Why the key refuses the text; nothing when it lets it through.
std::optional<Verdict> refusal(const std::string& text, const Key& key,
                               const std::optional<std::string>& signatureText) {
    switch (key.state) {
        // Without a key file, any signature text, even junk, is ignored.
        case Key::State::Absent: return std::nullopt;
        case Key::State::Unreadable: return Verdict::KeyUnreadable;
        case Key::State::Present:
            if (!signatureText) return Verdict::SignatureMissing;
            if (!updatesig::VerifySignature(key.pem, text, *signatureText))
                return Verdict::SignatureInvalid;
            return std::nullopt;
    }
    // Reached only for a state outside the enum, which then refuses like an unreadable key.
    return Verdict::KeyUnreadable;
}

}  // namespace

Acceptance accept(const std::string& text, const Key& key,
                  const std::optional<std::string>& signatureText) {
    Acceptance acceptance;
    if (const std::optional<Verdict> refused = refusal(text, key, signatureText)) {
        acceptance.verdict = *refused;
        acceptance.reason = describe(*refused);
        return acceptance;
    }
    Parsed parsed = parse(text);
    if (!parsed.manifest) {
        acceptance.verdict = Verdict::Malformed;
        acceptance.reason =
            "malformed at line " + std::to_string(parsed.line) + ": " + parsed.error;
        return acceptance;
    }
    acceptance.verdict = Verdict::Accepted;
    acceptance.manifest = std::move(parsed.manifest);
    return acceptance;
}

}  // namespace manifest
