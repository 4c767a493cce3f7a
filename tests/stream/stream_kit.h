#ifndef QUORVEX_TESTS_STREAM_STREAM_KIT_H
#define QUORVEX_TESTS_STREAM_STREAM_KIT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/callback_log.h"
#include "common/temp_dir.h"
#include "stream/meta_buffer.h"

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

// A stream client with the inner steps the tests drive or look at opened up.
class CBufferProbe : public CMetaBuffer {
public:
    using CMetaBuffer::ReconnectRequested;
    using CMetaBuffer::SetMonitorState;
    using CMetaBuffer::SetQueryInfo;
    using CMetaBuffer::SwitchToDigest;
    bool StartSignalled() { return m_startEvent.IsSignalled(); }
    void ClearReconnect() { m_reconnect = false; }
};

using Errors = std::vector<std::pair<int, std::string>>;

// Stream clients that log into a temporary folder and report their calls to m_log.
class CStreamTest : public ::testing::Test {
protected:
    // The slot the tests give their clients, not 0, so that a call naming another shows.
    static constexpr int kSlot = 3;

    void SetUp() override;
    // The log file holds text.
    bool Logged(const std::string& text);
    // (status, text) of the calls so far, which must be transport reports of kSlot without
    // a frame, a second text or a grid change; forgets them.
    Errors TakeErrors();

    testkit::CTempDir m_dir;
    CEventLog m_log;
};

}  // namespace streamkit

#endif  // QUORVEX_TESTS_STREAM_STREAM_KIT_H
