#pragma once
// What a write to a peer that has gone does to the process: with the
// system's default it raises SIGPIPE, which ends the program.

namespace platform {

// Ignores SIGPIPE for the whole process, so a write to a closed socket or
// pipe only fails with its error. Call early in main, before threads start.
// A second guard: the code that writes to peers keeps the signal away by
// itself, but a path that forgets must not end the program. Programs this
// one starts get the default action back (startProgram resets it).
void ignoreBrokenPipe();

}  // namespace platform
