#ifndef QUORVEX_RECORDING_META_SLICE_H
#define QUORVEX_RECORDING_META_SLICE_H

#include <cstdint>

// One frame inside the library: the frame values in the order the data files keep them,
// led by the frame's index in its data file, and a pointer to its data.
struct SMetaSlice {
    int32_t m_frameIndex;  // filled in when the frame is written to a data file
    uint32_t m_recvTime;   // host clock when the frame's part header was parsed
    uint32_t m_camTime;    // the frame's "CamTim:" value, 0 when absent
    uint32_t m_timeStamp;  // the frame's "TimStamp:" value, 0 when absent
    int32_t m_dataSize;
    uint8_t* m_pData;
};

// One frame held by the ring: its slot, whether it still waits to be written to a
// recording, and the frame.
struct SMetaSliceEntry {
    int32_t m_slot;
    uint8_t m_pending;  // 1 not yet written to a data file, 0 written
    SMetaSlice m_slice;
};

// The times read from a stream part's header lines (ParseHeader), in the order of a frame
// record's first words.
struct SMetaFrameHeader {
    uint32_t m_lead;  // not used, 0
    uint32_t m_recvTime;
    uint32_t m_camTime;
    uint32_t m_timeStamp;
};

#endif  // QUORVEX_RECORDING_META_SLICE_H
