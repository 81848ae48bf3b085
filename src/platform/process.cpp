#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/interrupt_undo.h"
#include "platform/paths.h"

extern char** environ;

namespace tessaro {
namespace {

using Clock = std::chrono::steady_clock;

bool IsExecutableFile(const std::string& path) {
    return access(path.c_str(), X_OK) == 0 && IsRegularFile(path);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeLimit, std::string* captureOutput,
                         uint64_t addressSpaceLimit, uint64_t captureLimit) {
    ProcessResult result;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (captureOutput != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }

    // Opened before the fork: the child may only make system calls between fork and exec.
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0) {
        if (captureOutput != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return result;
    }
    // Closed by a successful exec; a byte on it says the program could not be started.
    int execFds[2] = {-1, -1};
    if (pipe2(execFds, O_CLOEXEC) != 0) {
        close(nullFd);
        if (captureOutput != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return result;
    }
    const pid_t parent = getpid();
    const rlimit addressSpace{addressSpaceLimit, addressSpaceLimit};
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that a time-out or an interrupt also ends whatever it
        // starts; killed as well when the thread waiting for it ends in any way, even by
        // SIGKILL, which no handler sees.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (addressSpaceLimit != 0) {
            setrlimit(RLIMIT_AS, &addressSpace);
        }
        dup2(nullFd, 0);
        dup2(captureOutput != nullptr ? pipeFds[1] : nullFd, 1);
        dup2(nullFd, 2);
        execve(program.c_str(), argv.data(), environ);
        const char failed = 1;
        (void)!write(execFds[1], &failed, 1);
        _exit(127);
    }
    close(nullFd);
    close(execFds[1]);
    char failed = 0;
    ssize_t got;
    do {
        got = pid > 0 ? read(execFds[0], &failed, 1) : 0;
    } while (got < 0 && errno == EINTR);
    close(execFds[0]);
    if (pid > 0 && got == 1) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (captureOutput != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return result;
    }
    if (captureOutput != nullptr) {
        close(pipeFds[1]);
    }
    if (pid < 0) {
        if (captureOutput != nullptr) {
            close(pipeFds[0]);
        }
        return result;
    }
    // Set from both sides: the child may not have run yet.
    setpgid(pid, pid);
    result.started = true;
    RegisterChildGroup(pid);

    // Wait on a pidfd so that the exit is seen the moment it happens; kernels without pidfds
    // fall back to checking every few milliseconds.
    const int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const Clock::time_point deadline = Clock::now() + timeLimit;
    int status = 0;
    bool reaped = false;
    bool pipeOpen = captureOutput != nullptr;
    for (;;) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR)) {
            reaped = waited == pid;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (exitFd >= 0) {
            fds[count++] = {exitFd, POLLIN, 0};
        }
        if (pipeOpen) {
            fds[count++] = {pipeFds[0], POLLIN, 0};
        }
        const int wait = exitFd >= 0 ? static_cast<int>(std::min<long long>(left.count(), 1000))
                                     : static_cast<int>(std::min<long long>(left.count(), 5));
        if (poll(fds, count, wait) > 0 && pipeOpen &&
            (fds[count - 1].revents & (POLLIN | POLLHUP))) {
            char buffer[4096];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                captureOutput->append(buffer, static_cast<size_t>(n));
                if (captureLimit != 0 && captureOutput->size() > captureLimit) {
                    kill(-pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    result.outputCut = true;
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                pipeOpen = false;
            }
        }
    }
    ReleaseChildGroup(pid);
    if (exitFd >= 0) {
        close(exitFd);
    }
    if (captureOutput != nullptr) {
        if (pipeOpen && !result.timedOut && !result.outputCut) {
            // The program has ended: the rest of its output is read to the end (what a child
            // it left behind still writes, within the limit).
            char buffer[4096];
            long n;
            while ((n = ReadFull(pipeFds[0], buffer, sizeof buffer)) > 0) {
                captureOutput->append(buffer, static_cast<size_t>(n));
                if (captureLimit != 0 && captureOutput->size() > captureLimit) {
                    result.outputCut = true;
                    break;
                }
            }
        }
        close(pipeFds[0]);
    }
    if (reaped && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

std::optional<std::string> FindExecutable(const std::string& name,
                                          const std::string& programFolder) {
    if (!programFolder.empty() && IsExecutableFile(programFolder + name)) {
        return programFolder + name;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            if (folder.back() != '/') {
                folder += '/';
            }
            if (IsExecutableFile(folder + name)) {
                return folder + name;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace tessaro
