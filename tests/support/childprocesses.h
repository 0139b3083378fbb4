#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace testsupport {

// Child processes of a test, each a program of its own on the tables (tables in memory are not
// shared between them). Child `index` (0 to count - 1) runs `child(index)` and ends with the
// status it returns, never coming back into the test.
std::vector<pid_t> forkChildren(int count, const std::function<int(int index)>& child);
// Waits for every child to end; true when each ended with status 0.
bool allEndedWell(const std::vector<pid_t>& children);

}  // namespace testsupport
