#ifndef QUORVEX_META_SLICE_H
#define QUORVEX_META_SLICE_H

#include <cstdint>

// One frame inside the library: the frame values in the order the data files keep them,
// led by the frame's index in its data file, and a pointer to its data. The facade keeps
// one per replay slot, so its declaration is public; hosts use META_DATA.
struct SMetaSlice {
    int32_t m_frameIndex;  // filled in when the frame is written to a data file
    uint32_t m_recvTime;   // host clock when the frame's part header was parsed
    uint32_t m_camTime;    // the frame's "CamTim:" value, 0 when absent
    uint32_t m_timeStamp;  // the frame's "TimStamp:" value, 0 when absent
    int32_t m_dataSize;
    uint8_t* m_pData;
};

#endif  // QUORVEX_META_SLICE_H
