// Started by env_test through Env::startProgram: leaves a trace of how it ran.
#include <cstdio>
#include <unistd.h>

int main() {
    std::FILE* out = std::fopen("started.txt.part", "w");
    if (!out) return 1;
    // Standard output must be the null device, the session our own.
    std::fprintf(out, "%d %d %d\n", static_cast<int>(getpid()), static_cast<int>(getsid(0)),
                 isatty(1) ? 1 : 0);
    std::fclose(out);
    std::rename("started.txt.part", "started.txt");
    return 0;
}
