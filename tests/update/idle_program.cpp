// Stands in for a program of the installation that just keeps running: it
// takes no arguments and waits until it is stopped.
#include <unistd.h>

int main() {
    for (;;) ::pause();
}
