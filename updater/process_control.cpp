#include "updater/process_control.h"

#include <chrono>
#include <thread>

platform::ProcessId FindProcessByName(const std::string& strExeName) {
    return platform::Env::get().findProcessByName(strExeName);
}

void StopProcessByName(const std::string& strExeName) {
    platform::Env& env = platform::Env::get();
    const platform::ProcessId pid = FindProcessByName(strExeName);
    if (pid == 0 || pid == env.currentProcessId()) return;
    env.stopProcess(pid);  // a failure is ignored
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
