#pragma once
// Sink: where the body of a transfer goes, piece by piece as it arrives.

#include <cstddef>

namespace transfer {

class Sink {
public:
    virtual ~Sink() = default;
    // False when the piece could not be kept; the transfer is then aborted.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Validator: a judgement on the whole body, fed while the data arrives.
class Validator {
public:
    virtual ~Validator() = default;
    virtual void update(const char* data, std::size_t size) = 0;
    // Whether the body fed so far is acceptable; asked once, at the end.
    virtual bool valid() = 0;
};

}  // namespace transfer
