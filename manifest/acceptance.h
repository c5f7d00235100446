#pragma once
// Whether a fetched manifest may be used, given the installation's update
// key. The manifest decides which bytes the cache accepts for the game, so
// an installation that holds "update.pub" takes it only with a detached
// signature ("<manifest>.sig", the form of "update.ini.sig") that the key
// verifies, and a key file that is there but cannot be read takes none;
// without the key file a manifest is taken as it comes, like updates.

#include <optional>
#include <string>

#include "manifest/manifest.h"

namespace manifest {

// The installation's key file as the caller found it.
struct Key {
    enum class State { Absent, Unreadable, Present };
    State state = State::Absent;
    std::string pem;  // when Present
};

enum class Verdict {
    Accepted,          // the manifest is used
    KeyUnreadable,     // "update.pub" is there and cannot be read
    SignatureMissing,  // a key is there and no signature came
    SignatureInvalid,  // the signature does not verify under the key
    Malformed,         // the text breaks the format
};

struct Acceptance {
    Verdict verdict = Verdict::Malformed;
    std::optional<Manifest> manifest;  // when Accepted
    std::string reason;                // for the log line when not
};

// The signature is checked first, over the exact bytes of `text`; then the
// text is parsed. `signatureText` is the content of "<manifest>.sig", or
// nothing when it could not be fetched.
Acceptance accept(const std::string& text, const Key& key,
                  const std::optional<std::string>& signatureText);

// A short English text for a verdict, for log lines.
const char* describe(Verdict verdict);

}  // namespace manifest
