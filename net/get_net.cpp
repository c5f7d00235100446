// The module's only exported symbol.
#include "common/net.h"
#include "net/net_library.h"

extern "C" __attribute__((visibility("default"))) INet* getNet() {
    static net::NetLibrary instance;
    return &instance;
}
