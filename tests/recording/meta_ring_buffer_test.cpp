/*
 * Drives the meta ring buffer directly through a probe that exposes its slots, its list of entries
 * and its log lines, mostly with no catalogue. The tests fix Init's slot range and what a second
 * Init drops, how a full ring reuses its oldest slot while the list keeps reception order, how
 * empty and oversized frames are handled, the frames-per-second count, Clear, and which recording
 * commands are refused while recording. Init takes the slot count, a base folder, the camera name,
 * the file extension, the catalogue, the device and the storage location.
 */
#include "recording/meta_ring_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "quorvex/error_codes.h"
#include "recording_kit.h"

namespace {

using reckit::CProbeBuffer;
using reckit::Header;
using reckit::Payload;

TEST(MetaRingBuffer, SlotCountMustLieBetweenOneAnd1024) {
    CProbeBuffer ring;
    // No catalogue is given; the slot count alone makes 0 and 1025 fail.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, ring.Init(0, nullptr, "Cam1", "mta", nullptr, 1, 1));
    EXPECT_TRUE(ring.Logged("CMetaRingBuffer::Init [Cam1] Illegal buf size: 0."));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, ring.Init(1025, nullptr, "Cam1", "mta", nullptr, 1, 1));
    // A refused Init leaves no slots, so the Add below reports the ring as not initialised; its
    // log line carries an empty name, so the refused Init kept no camera name either.
    EXPECT_EQ(0, ring.SlotCount());
    auto frame = Payload(10, 1);
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, ring.Add(Header(100), frame.data(), 10, false));
    EXPECT_TRUE(ring.Logged("1 CMetaRingBuffer::Add [] No ring buffer."));

    // Both bounds, 1 and 1024, are accepted, and Init may run again on the same object.
    EXPECT_EQ(QVX_OK, ring.Init(1, nullptr, "Cam1", "mta", nullptr, 1, 1));
    EXPECT_EQ(1, ring.SlotCount());
    EXPECT_EQ(QVX_OK, ring.Init(1024, nullptr, "Cam1", "mta", nullptr, 1, 1));
    EXPECT_EQ(1024, ring.SlotCount());
    EXPECT_EQ(CMetaRingBuffer::kIdle, ring.RecordingState());
    EXPECT_GE(ring.FlushInterval(), 25);
    EXPECT_LE(ring.FlushInterval(), 35);
}

TEST(MetaRingBuffer, AFullRingReusesTheOldestSlotAndKeepsTheListInOrder) {
    CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(3, nullptr, "Cam1", "mta", nullptr, 1, 1));
    // Four frames into three slots: frame 0 is overwritten and frames 1 to 3 remain, in slots 1, 2
    // and 0, which is what the loop below checks.
    for (uint32_t i = 0; i < 4; ++i) {
        auto frame = Payload(100 + static_cast<int>(i), i);
        ASSERT_EQ(QVX_OK, ring.Add(Header(1000 + i, 2000 + i, 3000 + i), frame.data(),
                                   static_cast<int>(frame.size()), false));
    }
    auto entries = ring.Entries();
    ASSERT_EQ(3u, entries.size());
    const int expectedSlots[] = {1, 2, 0};
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t n = static_cast<uint32_t>(i) + 1;
        EXPECT_EQ(expectedSlots[i], entries[i].m_slot);
        EXPECT_EQ(1, entries[i].m_pending) << "frames added while idle wait to be recorded";
        EXPECT_EQ(1000 + n, entries[i].m_slice.m_recvTime);
        EXPECT_EQ(2000 + n, entries[i].m_slice.m_camTime);
        EXPECT_EQ(3000 + n, entries[i].m_slice.m_timeStamp);
        auto expected = Payload(100 + static_cast<int>(n), n);
        ASSERT_EQ(static_cast<int>(expected.size()), entries[i].m_slice.m_dataSize);
        EXPECT_EQ(0, std::memcmp(expected.data(), entries[i].m_slice.m_pData, expected.size()));
    }
    // After four adds to three slots NextSlot reads 3 and NewestSlot still 2, though the newest
    // frame sits in slot 0.
    EXPECT_EQ(3, ring.NextSlot());
    EXPECT_EQ(2, ring.NewestSlot()) << "only follows the ring while it fills";

    SMetaSliceEntry newest{};
    // The current slice is the newest frame, recv 1003, and the play slice also lands on slot 0,
    // which holds that frame.
    EXPECT_EQ(QVX_OK, ring.GetCurrentMetaSlice(&newest));
    EXPECT_EQ(1003u, newest.m_slice.m_recvTime);
    EXPECT_EQ(QVX_OK, ring.GetPlayMetaSlice(&newest));
    EXPECT_EQ(0, newest.m_slot);
}

TEST(MetaRingBuffer, EmptyFramesClearTheirSlotAndOversizedOnesAreRefused) {
    CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(1, nullptr, "Cam1", "mta", nullptr, 1, 1));
    auto full = Payload(CMetaRingBuffer::kSlotSize, 7);
    // A frame of exactly kSlotSize bytes fills the one slot; the empty frame then reuses it.
    ASSERT_EQ(QVX_OK, ring.Add(Header(1), full.data(), CMetaRingBuffer::kSlotSize, false));
    ASSERT_EQ(QVX_OK, ring.Add(Header(2), nullptr, 0, false));
    auto entries = ring.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0, entries[0].m_slice.m_dataSize);
    // Every byte of the slot is checked, so any leftover of the full frame would show.
    for (int i = 0; i < CMetaRingBuffer::kSlotSize; ++i) {
        ASSERT_EQ(0, entries[0].m_slice.m_pData[i]) << "byte " << i;
    }

    // One byte over kSlotSize is refused; the log line's 2049 shows kSlotSize is 2048.
    std::vector<uint8_t> big(CMetaRingBuffer::kSlotSize + 1, 0xAB);
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              ring.Add(Header(3), big.data(), static_cast<int>(big.size()), false));
    // A negative size is refused too.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, ring.Add(Header(3), big.data(), -1, false));
    EXPECT_TRUE(ring.Logged("[Cam1] Illegal frame size: 2049."));
    entries = ring.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(2u, entries[0].m_slice.m_recvTime) << "a refused frame changes nothing";
}

TEST(MetaRingBuffer, FramesPerSecondCountsFramesOfTheLastReceptionSecond) {
    CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(8, nullptr, "Cam1", "mta", nullptr, 1, 1));
    for (int i = 0; i < 5; ++i) {
        // noRecord frames only fill the ring, so no catalogue is needed for the count.
        ring.Add(Header(100), nullptr, 0, true);
    }
    ring.Add(Header(101), nullptr, 0, true);
    // When second 101 begins, the five frames of second 100 give 5.
    EXPECT_EQ(5, ring.FramesPerSecond());
    ring.Add(Header(103), nullptr, 0, true);
    EXPECT_EQ(0, ring.FramesPerSecond()) << "one frame over two seconds";
}

TEST(MetaRingBuffer, ClearEmptiesTheListAndTheGettersSaySo) {
    CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(4, nullptr, "Cam1", "mta", nullptr, 1, 1));
    auto frame = Payload(16, 3);
    ring.Add(Header(5), frame.data(), 16, true);
    ring.Add(Header(6), frame.data(), 16, true);
    // Clear resets NextSlot to 0 and empties the list; both getters then return QVX_ERR_NO_BUFFER
    // and log a line each.
    EXPECT_EQ(QVX_OK, ring.Clear());
    EXPECT_EQ(0, ring.NextSlot());
    SMetaSliceEntry entry{};
    EXPECT_EQ(QVX_ERR_NO_BUFFER, ring.GetCurrentMetaSlice(&entry));
    EXPECT_EQ(QVX_ERR_NO_BUFFER, ring.GetPlayMetaSlice(&entry));
    EXPECT_TRUE(
        ring.Logged("2 CMetaRingBuffer::GetCurrentMetaSlice [Cam1] No data in ring buffer."));
    EXPECT_TRUE(ring.Logged("2 CMetaRingBuffer::GetPlayMetaSlice [Cam1] No data in ring buffer."));
    ring.Add(Header(7), frame.data(), 16, true);
    EXPECT_EQ(1u, ring.Entries().size());
    EXPECT_EQ(0, ring.Entries()[0].m_slot) << "filling starts again at slot 0";

    // Init again drops the list together with the slots.
    ASSERT_EQ(QVX_OK, ring.Init(2, nullptr, "Cam1", "mta", nullptr, 1, 1));
    EXPECT_TRUE(ring.Entries().empty());
    EXPECT_EQ(2, ring.SlotCount());
}

TEST(MetaRingBuffer, RecordingRequestsAreRefusedWhileRecording) {
    CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(4, nullptr, "Cam1", "mta", nullptr, 1, 1));
    // Nothing with data was recorded: the stop writes no end record and needs no catalogue.
    EXPECT_EQ(QVX_OK, ring.StopRecording());
    // Stopping while idle only changes the state to a stop request.
    EXPECT_EQ(CMetaRingBuffer::kStopRequested, ring.RecordingState());
    // From that state a start is accepted.
    EXPECT_EQ(QVX_OK, ring.StartRecording());
    EXPECT_TRUE(ring.IsRecording());
    // A second start, with or without new settings, is refused, as is RecordQueuedMetaSlices in
    // either form.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, ring.StartRecording());
    EXPECT_TRUE(ring.Logged("2 CMetaRingBuffer::StartRecording [Cam1] Now recording."));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, ring.StartRecording(1, 1, "/nonexistent/x", "Other"));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, ring.RecordQueuedMetaSlices(10));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND,
              ring.RecordQueuedMetaSlices(10, 1, 1, "/nonexistent/x", "Other"));
    EXPECT_TRUE(ring.Logged("1 CMetaRingBuffer::RecordQueuedMetaSlices [Cam1] Recording now."));
    EXPECT_FALSE(ring.Logged("[Other]")) << "a refused call applies no setting";

    // Recording without a catalogue cannot place the frame: it stays pending.
    auto frame = Payload(16, 3);
    // Add reports the failure, yet the frame still entered the list, as the check on the last
    // entry shows.
    EXPECT_EQ(QVX_ERR_CANNOT_OPEN_INDEX, ring.Add(Header(5), frame.data(), 16, false));
    EXPECT_EQ(1, ring.Entries().back().m_pending);
    EXPECT_EQ(QVX_OK, ring.Add(Header(6), frame.data(), 16, true)) << "noRecord frames only fill";
}

}  // namespace
