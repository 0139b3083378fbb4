#include "childprocesses.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::vector<pid_t> forkChildren(int count, const std::function<int(int index)>& child)
{
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(child(index));
        }
        children.push_back(pid);
    }
    return children;
}

bool allEndedWell(const std::vector<pid_t>& children)
{
    bool ended = true;
    for (const pid_t pid : children) {
        int status = 0;
        ended = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ended;
    }
    return ended;
}

}  // namespace testsupport
