/*
 * Tells a program by the first four bytes of its file: an ELF magic number or a leading "#!".
 */
#include "update/program_file.h"

#include <fstream>

namespace {

constexpr std::string_view kElfMagic{
    "\x7f"
    "ELF",
    4};
constexpr std::string_view kScriptMagic{"#!"};

}  // namespace

bool LooksLikeProgram(std::string_view head) {
    return head.substr(0, kElfMagic.size()) == kElfMagic ||
           head.substr(0, kScriptMagic.size()) == kScriptMagic;
}

bool FileLooksLikeProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    // Only the gcount() bytes actually read are compared, so a one-byte file "\x7f" gives a
    // one-byte head and matches neither prefix.
    return LooksLikeProgram(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}
