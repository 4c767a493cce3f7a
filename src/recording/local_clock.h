#ifndef QUORVEX_RECORDING_LOCAL_CLOCK_H
#define QUORVEX_RECORDING_LOCAL_CLOCK_H

#include <cstddef>
#include <cstdint>

// Local-time arithmetic of the recorder, on the process's time zone. Unlike the C
// library's mktime, which reads the zone file again on every call when TZ is unset, these
// only convert instants to local fields, which uses the zone already loaded.
namespace localclock {

// Seconds since 1970 of a local date and time, read as mktime reads fields with tm_isdst
// -1: values out of range carry over (month 13 is January of the next year); a time that
// occurs twice (clocks set back) gives the earlier instant; a time skipped by the clocks
// going forward is taken with the offset in force before the change. False when the zone
// cannot be consulted.
bool UnixFromLocal(int year, int month, int day, int hour, int minute, int second, int64_t* out);

// The start of the local hour that holds t (t minus its local minutes and seconds), and the
// hour's name "YYYYMMDDHHN" into name (at least 12 bytes). False when t has no local time.
bool LocalHour(int64_t t, int64_t* hourStart, char* name, size_t size);

}  // namespace localclock

#endif  // QUORVEX_RECORDING_LOCAL_CLOCK_H
