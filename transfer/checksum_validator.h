#pragma once
// ChecksumValidator: accepts a body whose SHA-256 equals the expected one
// (hex, any letter case). An empty expectation accepts any body.

#include <string>

#include "transfer/sha256.h"
#include "transfer/sink.h"

namespace transfer {

class ChecksumValidator final : public Validator {
public:
    explicit ChecksumValidator(std::string expectedHex) : m_expectedHex(std::move(expectedHex)) {}

    void update(const char* data, std::size_t size) override { m_digest.update(data, size); }
    bool valid() override {
        return m_expectedHex.empty() || SameHexDigest(m_digest.hexDigest(), m_expectedHex);
    }

private:
    std::string m_expectedHex;
    Sha256 m_digest;
};

}  // namespace transfer
