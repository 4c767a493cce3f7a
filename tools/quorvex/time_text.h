#ifndef QUORVEX_TOOLS_QUORVEX_TIME_TEXT_H
#define QUORVEX_TOOLS_QUORVEX_TIME_TEXT_H

#include <cstdint>
#include <string>

namespace qcli {

// Times on the command line and in what the command prints: local time, as the recorder's
// catalogue and file names use it.
class CTimeText {
public:
    // "2024-05-01 10:00:00" or "2024-05-01T10:00:00" (local time), "10:00:00" (today),
    // "@1714550400" (seconds since 1970), "now", "-90s", "-10m", "-2h", "-1d" (before now).
    // False for anything else.
    static bool Parse(const std::string& text, int64_t* seconds);
    // "2024-05-01 10:00:00" in local time.
    static std::string Format(int64_t seconds);
    // "2024-05-01 10:00:02.300" in local time.
    static std::string FormatMs(int64_t seconds, uint32_t milliseconds);
    // "10:00:02.300" in local time.
    static std::string FormatClock(int64_t seconds, uint32_t milliseconds);
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_TIME_TEXT_H
