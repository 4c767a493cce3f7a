#ifndef QUORVEX_TOOLS_QUORVEX_INTERRUPT_H
#define QUORVEX_TOOLS_QUORVEX_INTERRUPT_H

namespace qcli {

// Ctrl-C (SIGINT) and SIGTERM as a request that the long-running commands poll, so that they
// end the way they end normally: recording closed and catalogued, search results printed.
// A second Ctrl-C ends the program at once.
class CInterrupt {
public:
    static void Install();
    static bool Requested();
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_INTERRUPT_H
