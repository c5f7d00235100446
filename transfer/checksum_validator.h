#pragma once
// ChecksumValidator: accepts a body whose SHA-256 equals the expected one
// (hex, any letter case). An empty expectation accepts any body, and then
// no digest is made at all: most downloads carry none, and setting up a
// digest and hashing every byte would cost as much CPU as the transfer.

#include <memory>
#include <string>

#include "transfer/sha256.h"
#include "transfer/sink.h"

namespace transfer {

class ChecksumValidator final : public Validator {
public:
    explicit ChecksumValidator(std::string expectedHex) : m_expectedHex(std::move(expectedHex)) {
        if (!m_expectedHex.empty()) m_digest = std::make_unique<Sha256>();
    }

    void update(const char* data, std::size_t size) override {
        if (m_digest) m_digest->update(data, size);
    }
    bool valid() override {
        return !m_digest || SameHexDigest(m_digest->hexDigest(), m_expectedHex);
    }

private:
    std::string m_expectedHex;
    std::unique_ptr<Sha256> m_digest;  // only with an expectation
};

}  // namespace transfer
