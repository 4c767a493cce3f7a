#include "recording/local_clock.h"

#include <cstdio>
#include <ctime>

#include "platform/local_time.h"
#include "support/civil_calendar.h"

namespace localclock {

namespace {

bool OffsetAt(int64_t t, int64_t* offset) {
    std::tm local{};
    if (!plat::LocalTimeFromUnix(t, &local)) {
        return false;
    }
    *offset = local.tm_gmtoff;
    return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

bool UnixFromLocal(int year, int month, int day, int hour, int minute, int second, int64_t* out) {
    // The fields as if they were UTC, carried over the way mktime does.
    int64_t months = static_cast<int64_t>(year) * 12 + (month - 1);
    int64_t y = FloorDiv(months, 12);
    int m = static_cast<int>(months - y * 12) + 1;
    int64_t naive = (civil::DaysFromCivil(y, m, 1) + (day - 1)) * 86400 +
                    static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;

    // A zone changes its offset at most once within a day around any instant that matters
    // here; the offsets a day before and a day after are the two candidates.
    int64_t before = 0;
    int64_t after = 0;
    if (!OffsetAt(naive - 86400, &before) || !OffsetAt(naive + 86400, &after)) {
        return false;
    }
    int64_t early = naive - (before > after ? before : after);
    int64_t late = naive - (before > after ? after : before);
    int64_t offset = 0;
    if (!OffsetAt(early, &offset)) {
        return false;
    }
    if (naive - offset == early) {
        *out = early;
        return true;
    }
    if (!OffsetAt(late, &offset)) {
        return false;
    }
    *out = naive - offset == late ? late : naive - before;
    return true;
}

bool LocalHour(int64_t t, int64_t* hourStart, char* name, size_t size) {
    std::tm local{};
    if (!plat::LocalTimeFromUnix(t, &local)) {
        return false;
    }
    *hourStart = t - (local.tm_min * 60 + local.tm_sec);
    int n = std::snprintf(name, size, "%04d%02d%02d%02dN", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour);
    return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace localclock
