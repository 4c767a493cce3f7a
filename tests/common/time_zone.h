#ifndef QUORVEX_TESTS_COMMON_TIME_ZONE_H
#define QUORVEX_TESTS_COMMON_TIME_ZONE_H

// The process's time zone, switched for a scope, and local times computed by libc itself, so
// that a test's expected values never come from the code under test. Header-only: the
// library that reloads the zone lies above the test kit's own.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/local_time.h"

namespace testkit {

// Central European time with its daylight-saving rule, spelled as a POSIX rule so that it
// does not depend on the machine's zone files.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class CScopedZone {
public:
    explicit CScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        plat::ReloadTimeZone();
    }
    ~CScopedZone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        plat::ReloadTimeZone();
    }
    CScopedZone(const CScopedZone&) = delete;
    CScopedZone& operator=(const CScopedZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// Seconds since 1970 of a local time in the current zone.
inline int64_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&fields));
}

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_TIME_ZONE_H
