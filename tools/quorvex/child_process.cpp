/*
 * Starts one external program with posix_spawn and can read its standard output line by line
 * through a pipe. It ends the program by waiting for it or by sending signals. m_pid marks a
 * running child and Stop and Wait reset it to -1. m_output is the pipe's read end until end of
 * file. StatusOf turns a wait status into the number that both Stop and Wait return.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace qcli {

CChildProcess::~CChildProcess() {
    if (m_pid > 0) {
        Stop(2000);
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

bool CChildProcess::Start(const std::vector<std::string>& argv, bool captureOutput, bool quiet,
                          bool ownGroup, std::string* error) {
    if (argv.empty() || m_pid > 0) {
        *error = "nothing to start";
        return false;
    }
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action gives the child a copy on
    // stdout without that flag.
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Process group 0 makes the child the leader of a new group numbered by its own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns the error number
    // rather than setting errno, hence strerror(rc) below.
    const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (captureOutput) {
        // The parent closes its write end so that ReadLine sees end of file once the child closes
        // its output.
        close(pipeFds[1]);
    }
    if (rc != 0) {
        if (captureOutput) {
            close(pipeFds[0]);
        }
        *error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    m_output = captureOutput ? pipeFds[0] : -1;
    m_buffered.clear();
    return true;
}

bool CChildProcess::ReadLine(std::string* line, int timeoutMs) {
    // The deadline covers the whole call across several reads; each poll waits only for the time
    // still left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t newline = m_buffered.find('\n');
        if (newline != std::string::npos) {
            *line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return true;
        }
        if (m_output < 0) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd p{m_output, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[512];
        const ssize_t n = read(m_output, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file or a read error closes the pipe. The loop then still returns any complete
        // line left in the buffer before reporting the end.
        if (n <= 0) {
            close(m_output);
            m_output = -1;
            continue;
        }
        m_buffered.append(chunk, static_cast<size_t>(n));
    }
}

int CChildProcess::StatusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child killed by SIGTERM (15) gives 143. A status that is neither an exit nor a signal
    // gives -1.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int CChildProcess::Stop(int graceMs) {
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, SIGTERM);
    int status = 0;
    // The child is polled every 20 ms, so graceMs 2000 allows about 100 checks before SIGKILL is
    // sent.
    for (int waited = 0;; waited += 20) {
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        // A wait error other than EINTR ends the loop with status still 0, so StatusOf then gives
        // 0.
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            break;
        }
        if (waited >= graceMs) {
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    return StatusOf(status);
}

int CChildProcess::Wait() {
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 0;
            break;
        }
    }
    m_pid = -1;
    return StatusOf(status);
}

int CChildProcess::Run(const std::vector<std::string>& argv, std::string* error) {
    // Wait resets m_pid before the child leaves scope, so its destructor sends no signal.
    CChildProcess child;
    if (!child.Start(argv, false, false, false, error)) {
        return -1;
    }
    return child.Wait();
}

}  // namespace qcli
