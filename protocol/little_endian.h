#pragma once
// The byte order of every length on the resource port: low byte first.

#include <cstdint>
#include <string>

namespace protocol {

std::string encodeUint16(std::uint16_t value);
std::string encodeUint32(std::uint32_t value);

// From the first 2 or 4 bytes at `bytes`.
std::uint16_t decodeUint16(const char* bytes);
std::uint32_t decodeUint32(const char* bytes);

}  // namespace protocol
