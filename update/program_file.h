#pragma once
// Whether a file an update adds is a program: such a file must be able to
// run once it is installed, while a downloaded file is created without any
// execute permission. A program is told by its first bytes, as the system
// loader tells it: an ELF image or a script with a "#!" line.
#include <string>
#include <string_view>

// Whether bytes that start a file start a program.
bool LooksLikeProgram(std::string_view head);

// Whether the file at `path` starts like a program; false when it cannot be
// read.
bool FileLooksLikeProgram(const std::string& path);
