/*
 * Opens system libraries with dlopen, binding every symbol at load time and not offering their
 * symbols to libraries loaded later, and looks symbols up with dlsym.
 */
#include "platform/system_library.h"

#include <dlfcn.h>

namespace platform {

void* openSystemLibrary(const std::string& soname, std::string* error) {
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* reason = ::dlerror();
        *error = reason ? reason : "cannot open " + soname;
    }
    return library;
}

void* systemLibrarySymbol(void* library, const char* symbol) {
    // A null library gives null without calling dlsym.
    if (!library) return nullptr;
    return ::dlsym(library, symbol);
}

}  // namespace platform
