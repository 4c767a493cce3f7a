// Feeds arbitrary part headers to the recorder's header parser in each date order. The text
// is handed over in a heap copy of exactly its length, unterminated, so any read past it is
// caught; the checks below catch results that the text cannot have produced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quorvex/error_codes.h"
#include "recording/meta_ring_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CMetaRingBuffer* ring = [] {
        auto* r = new CMetaRingBuffer();
        r->Init(1, nullptr, "fuzz", "mta", nullptr, 1, 1);
        return r;
    }();
    if (size == 0) {
        return 0;
    }
    ring->SetDateFormat(data[0] % 4);
    std::vector<char> text(data + 1, data + size);
    SMetaFrameHeader out{};
    const int result = ring->ParseHeader(text.empty() ? nullptr : text.data(),
                                         static_cast<int>(text.size()), &out);
    if (result != QVX_OK && result != QVX_ERR_INVALID_FIGURE) {
        std::abort();
    }
    const bool hasCamTim =
        text.size() >= 7 && memmem(text.data(), text.size(), "CamTim:", 7) != nullptr;
    if (out.m_camTime != 0 && !hasCamTim) {
        std::abort();
    }
    const bool hasStamp =
        text.size() >= 9 && memmem(text.data(), text.size(), "TimStamp:", 9) != nullptr;
    const bool hasOther =
        text.size() >= 9 && memmem(text.data(), text.size(), "Timestamp", 9) != nullptr;
    if (out.m_timeStamp != 0 && !hasStamp && !hasOther) {
        std::abort();
    }
    return 0;
}
