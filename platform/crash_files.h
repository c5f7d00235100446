#pragma once
// Clock and file steps that stay safe inside fault handling: no allocation,
// no locks. The caller owns every buffer.
#include <cstddef>
#include <cstdint>

namespace platform {

struct LocalTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Learns the local time zone's offset; run while the process is healthy.
void prepareLocalTime();
// The local time now, with the offset learnt last.
LocalTime localTimeNow();

// Creates one directory level; true when it exists afterwards.
bool ensureDirectory(const char* path);

// Appends `first` then `second` to the file `path`, creating it when
// missing; when it cannot be opened for appending, creates it anew. False
// when neither works or not everything was written.
bool appendTwoParts(const char* path, const char* first, std::size_t firstSize, const char* second,
                    std::size_t secondSize);

}  // namespace platform
