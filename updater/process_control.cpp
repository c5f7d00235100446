/*
 * Finds a process by executable name through the platform environment, stops it, then waits
 * briefly before returning.
 */
#include "updater/process_control.h"

#include <chrono>
#include <thread>

void StopProcessByName(const std::string& strExeName, platform::Env& env) {
    const platform::ProcessId pid = env.findProcessByName(strExeName);
    // A zero id means no match was found, and both early returns skip the pause.
    if (pid == 0 || pid == env.currentProcessId()) return;
    env.stopProcess(pid);  // a failure is ignored
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
