/*
 * Forwards the lookup to the platform environment's process search.
 */
#include "loader/process_lookup.h"

platform::ProcessId FindProcessByName(const std::string& strExeName) {
    return platform::Env::get().findProcessByName(strExeName);
}
