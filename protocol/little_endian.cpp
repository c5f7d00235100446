/*
 * Writes and reads 16- and 32-bit unsigned integers low byte first, shifting by 8 bits per byte.
 */
#include "protocol/little_endian.h"

namespace protocol {

std::string encodeUint16(std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    return std::string(bytes, 2);
}

std::string encodeUint32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint16_t decodeUint16(const char* bytes) {
    // Bytes are read as unsigned char, so a byte 0xFF adds 255 rather than a sign-extended
    // negative value.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t decodeUint32(const char* bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // Each byte is widened to 32 bits before its shift. For example, the bytes 04 03 02 01 give
    // 0x01020304.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace protocol
