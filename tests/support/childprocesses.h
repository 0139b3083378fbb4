#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

namespace testsupport {

// Child processes of a test, each a program of its own on the tables (tables in memory are not
// shared between them). Child `index` (0 to count - 1) runs `child(index)` and ends with the
// status it returns, never coming back into the test.
std::vector<pid_t> forkChildren(int count, const std::function<int(int index)>& child);
// Waits for every child to end; true when each ended with status 0.
bool allEndedWell(const std::vector<pid_t>& children);

// A meeting point of a test and the children it forks after making it, used once: each child
// arrives and waits there until the test, having seen every child arrive, lets them all go on.
// It starts the children's work at one moment, or lets them look at a table only once all have
// stopped writing to it.
class ProcessBarrier {
public:
    ProcessBarrier();
    ~ProcessBarrier();
    ProcessBarrier(const ProcessBarrier&) = delete;
    ProcessBarrier& operator=(const ProcessBarrier&) = delete;

    // In a child: tells the test it is here, then waits to be let go. False when it was not let
    // go within `timeout`.
    bool arrive(std::chrono::seconds timeout);
    // In the test: waits for `count` children to arrive, then lets them go on. False when fewer
    // arrived within `timeout` (one ended on the way); those that did are let go all the same.
    bool gather(int count, std::chrono::seconds timeout);

private:
    int m_arrivals[2];
    int m_releases[2];
};

}  // namespace testsupport
