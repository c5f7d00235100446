#pragma once
// Polling with a deadline: tests wait for conditions, never for fixed times.
#include <chrono>
#include <functional>

namespace testsupport {

// Calls `condition` every few milliseconds until it is true or `timeout` has
// passed; whether it became true.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace testsupport
