#ifndef QUORVEX_TOOLS_QUORVEX_CHILD_PROCESS_H
#define QUORVEX_TOOLS_QUORVEX_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qcli {

// A program the command starts and stops itself (the simulator, the database script). The
// child's standard output can be read line by line; everything else goes to the terminal.
// The destructor stops a child that is still running, so nothing the command started
// outlives it.
class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] (a path) with the arguments; with captureOutput its standard output is a
    // pipe for ReadLine, else it is the command's own (or /dev/null with quiet). With ownGroup
    // the child gets a process group of its own, so that a Ctrl-C at the terminal reaches
    // only this command, which then stops the child in its own time. False with the reason.
    bool Start(const std::vector<std::string>& argv, bool captureOutput, bool quiet, bool ownGroup,
               std::string* error);
    // One line of the child's output without its newline; false at its end or after
    // timeoutMs milliseconds.
    bool ReadLine(std::string* line, int timeoutMs);
    // SIGTERM, then SIGKILL when it has not ended after graceMs; returns its exit status.
    int Stop(int graceMs);
    // Waits for the child to end by itself; its exit status (128 + signal when killed).
    int Wait();
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Runs a program to its end with the command's own output; its exit status, or -1 with
    // the reason when it cannot be started.
    static int Run(const std::vector<std::string>& argv, std::string* error);

private:
    static int StatusOf(int status);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffered;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_CHILD_PROCESS_H
