/*
 * Forks test children, collects their exit statuses, and lets parent and children meet through two
 * pipes that carry one byte per child each way. The barrier must exist before the fork, since
 * children reach its pipes through inherited descriptors. A child writes an arrival byte and waits
 * for a release byte; the parent counts arrivals, then writes the releases.
 */
#include "childprocesses.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace testsupport {

std::vector<pid_t> forkChildren(int count, const std::function<int(int index)>& child)
{
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t pid = fork();
        if (pid == 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the test, which would
            // otherwise run or be flushed twice.
            _exit(child(index));
        }
        // A failed fork is stored as -1, which allEndedWell counts as a failure.
        children.push_back(pid);
    }
    return children;
}

bool allEndedWell(const std::vector<pid_t>& children)
{
    bool ended = true;
    for (const pid_t pid : children) {
        int status = 0;
        // `ended` comes last so that waitpid still reaps the remaining children after one has
        // failed.
        ended = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ended;
    }
    return ended;
}

namespace {

using Clock = std::chrono::steady_clock;

void openPipe(int ends[2])
{
    // Not blocking: every child reads the releases, and a byte that poll announced to all of
    // them is had by one.
    if (pipe2(ends, O_NONBLOCK) != 0) {
        throw std::runtime_error("ProcessBarrier: no pipe");
    }
}

// Reads one byte from `end`, waiting for it until `deadline`.
bool readByteBy(int end, Clock::time_point deadline)
{
    for (;;) {
        char byte = 0;
        const ssize_t read = ::read(end, &byte, 1);
        if (read == 1) {
            return true;
        }
        if (read == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        // Checked only after a read, so a byte already waiting is taken even past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd readable{end, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
}

}  // namespace

ProcessBarrier::ProcessBarrier()
{
    openPipe(m_arrivals);
    openPipe(m_releases);
}

ProcessBarrier::~ProcessBarrier()
{
    for (const int end : {m_arrivals[0], m_arrivals[1], m_releases[0], m_releases[1]}) {
        close(end);
    }
}

bool ProcessBarrier::arrive(std::chrono::seconds timeout)
{
    const char here = 'a';
    return write(m_arrivals[1], &here, 1) == 1 && readByteBy(m_releases[0], Clock::now() + timeout);
}

bool ProcessBarrier::gather(int count, std::chrono::seconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    int arrived = 0;
    while (arrived < count && readByteBy(m_arrivals[0], deadline)) {
        ++arrived;
    }
    // Written even after a timeout: with count 3 and two arrivals, both waiting children find a
    // byte and the result is false.
    const std::string releases(static_cast<std::size_t>(count), 'g');
    const bool released =
        write(m_releases[1], releases.data(), releases.size()) == static_cast<ssize_t>(releases.size());
    return arrived == count && released;
}

}  // namespace testsupport
