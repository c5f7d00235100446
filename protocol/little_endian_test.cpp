/*
 * Checks the byte order in both directions, and that decoding reads bytes above 0x7F as unsigned.
 */
#include "protocol/little_endian.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LittleEndian, PutsTheLowByteFirst) {
    EXPECT_EQ(protocol::encodeUint16(0x0102), std::string("\x02\x01", 2));
    EXPECT_EQ(protocol::encodeUint32(0x01020304), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(protocol::encodeUint32(0), std::string(4, '\0'));
    // Bytes above 0x7F read back unsigned.
    EXPECT_EQ(protocol::decodeUint16("\xFF\xFE"), 0xFEFFu);
    // The top byte 0xF1 lands in bits 24 to 31 with no sign extension.
    EXPECT_EQ(protocol::decodeUint32("\x04\x03\x02\xF1"), 0xF1020304u);
}

}  // namespace
