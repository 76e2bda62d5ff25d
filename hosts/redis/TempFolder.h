#pragma once

// The tests' temporary folder goes however a run ends, from a signal handler too: fork and exec
// are safe there, so rm does the walk.
#include <sys/wait.h>
#include <unistd.h>

namespace redishost {

inline void RemoveFolder(const char* dir) {
    const pid_t rm = fork();
    if (rm == 0) {
        execl("/bin/rm", "rm", "-rf", dir, static_cast<char*>(nullptr));
        _exit(0);
    }
    if (rm > 0)
        waitpid(rm, nullptr, 0);
}

}  // namespace redishost
