#include "update/process_control.h"

#include <chrono>
#include <thread>

void StopProcessByName(const std::string& strExeName, platform::Env& env) {
    // Only this installation's own programs: a program of the same name in
    // another installation, or run by another user, is none of ours.
    const platform::ProcessId pid = env.findProcessInDirectory(strExeName, env.programDirectory());
    if (pid == 0 || pid == env.currentProcessId()) return;
    env.stopProcess(pid);  // a failure is ignored
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
