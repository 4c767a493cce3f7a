/*
 * Converts command-line time text to seconds since 1970, and seconds back to local-time text.
 * Parse tries its forms in a fixed order: "now", "@" seconds, "-N" plus a unit, a full local
 * date-time, then a clock time on today's local date. Both local forms go through FromLocal. The
 * Format functions share LocalFields and return "?" when local conversion fails.
 */
#include "time_text.h"

#include <cstdio>
#include <ctime>

namespace qcli {

namespace {

bool LocalFields(int64_t seconds, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

bool FromLocal(int year, int month, int day, int hour, int minute, int second, int64_t* out) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises day overflow, so 2024-02-31 becomes March 2; tm_mday then no longer equals
    // 31 and the date is rejected.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day) {
        return false;
    }
    *out = static_cast<int64_t>(t);
    return true;
}

}  // namespace

bool CTimeText::Parse(const std::string& text, int64_t* seconds) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (text == "now") {
        *seconds = now;
        return true;
    }
    long long n = 0;
    char unit = 0;
    char tail = 0;
    if (text.size() > 1 && text[0] == '@') {
        // The trailing %c catches leftover text: "@123x" fills two fields and fails, so only a
        // bare number gives exactly one.
        if (std::sscanf(text.c_str() + 1, "%lld%c", &n, &tail) == 1 && n >= 0) {
            *seconds = n;
            return true;
        }
        return false;
    }
    if (text.size() > 2 && text[0] == '-' &&
        std::sscanf(text.c_str() + 1, "%lld%c%c", &n, &unit, &tail) == 2 && n >= 0) {
        const long long scale = unit == 's'   ? 1
                                : unit == 'm' ? 60
                                : unit == 'h' ? 3600
                                : unit == 'd' ? 86400
                                              : 0;
        // Caps the offset at about 100 years so n * scale cannot overflow; in days that is 36600.
        if (scale == 0 || n > 100LL * 366 * 86400 / scale) {
            return false;
        }
        *seconds = now - n * scale;
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    // Trailing text would fill an eighth field, so only exactly seven is accepted.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &y, &mo, &d, &sep, &h, &mi, &s,
                    &tail) == 7 &&
        (sep == ' ' || sep == 'T')) {
        return FromLocal(y, mo, d, h, mi, s, seconds);
    }
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) == 3) {
        std::tm today{};
        if (!LocalFields(now, &today)) {
            return false;
        }
        return FromLocal(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, h, mi, s, seconds);
    }
    return false;
}

std::string CTimeText::Format(int64_t seconds) {
    std::tm tm{};
    if (!LocalFields(seconds, &tm)) {
        return "?";
    }
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string CTimeText::FormatMs(int64_t seconds, uint32_t milliseconds) {
    char text[48];
    // The % 1000 keeps the field to three digits, so 2300 prints as "300".
    std::snprintf(text, sizeof(text), "%s.%03u", Format(seconds).c_str(), milliseconds % 1000);
    return text;
}

std::string CTimeText::FormatClock(int64_t seconds, uint32_t milliseconds) {
    std::tm tm{};
    if (!LocalFields(seconds, &tm)) {
        return "?";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03u", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  milliseconds % 1000);
    return text;
}

}  // namespace qcli
