#pragma once

// The tests' temporary folder goes however a run ends, from a signal handler too: fork and exec
// are safe there, so rm does the walk.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace redishost {

// A fork for the tests whose signal handlers kill the children and remove the folder: a child
// signalled before its exec would run them too. Signals wait while it forks, and the child takes
// the default handlers before it takes them.
inline pid_t ForkChild() {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t pid = fork();
    if (pid == 0)
        for (const int sig : {SIGINT, SIGTERM, SIGALRM})
            signal(sig, SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
}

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
