#ifndef QUORVEX_TESTS_STREAM_STREAM_KIT_H
#define QUORVEX_TESTS_STREAM_STREAM_KIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/callback_log.h"

namespace streamkit {

using testkit::CEventLog;
using testkit::Clock;
using testkit::MsBetween;
using testkit::SEvent;

// Binary metadata of one frame: time block, object block of the given grid with `objects`
// objects, end marker.
std::vector<uint8_t> Frame(uint16_t gridWidth = 160, uint16_t gridHeight = 120, int objects = 2,
                           uint32_t seconds = 1715000000);
// One stream part as cameras send it; length overrides the announced Content-Length.
std::string Part(const std::string& data, uint32_t timeStamp = 1,
                 const std::string& camTim = "2024-05-06 Mon 07:08:09",
                 const std::string& length = "");
std::string Part(const std::vector<uint8_t>& data, uint32_t timeStamp = 1);
// The answer that opens a metadata stream.
std::string StreamHead();

}  // namespace streamkit

#endif  // QUORVEX_TESTS_STREAM_STREAM_KIT_H
