/*
 * Turns the first SIGINT or SIGTERM into a flag that Requested reports; a second signal restores
 * the default action and raises it again, ending the program. Install must run before the flag
 * means anything.
 */
#include "interrupt.h"

#include <signal.h>

#include <csignal>

namespace qcli {

namespace {

// volatile sig_atomic_t, so the handler's write is seen by code that polls it.
volatile std::sig_atomic_t g_requested = 0;

void OnSignal(int signal) {
    if (g_requested != 0) {
        // Asked twice: the default action, which ends the program.
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    g_requested = 1;
}

}  // namespace

void CInterrupt::Install() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CInterrupt::Requested() {
    return g_requested != 0;
}

}  // namespace qcli
