#ifndef QUORVEX_RECORDING_META_SLICE_H
#define QUORVEX_RECORDING_META_SLICE_H

#include <cstdint>

#include "quorvex/meta_slice.h"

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
