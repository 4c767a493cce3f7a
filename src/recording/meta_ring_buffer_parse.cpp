// CMetaRingBuffer: reading a stream part's header lines into the frame's times.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "recording/local_clock.h"
#include "recording/meta_ring_buffer.h"
#include "support/meta_file_logger.h"

namespace {

const char* const kTagParse = "CMetaRingBuffer::ParseHeader";

// The value scanned after a header name: the rest of the header, as far as a scan could
// read, terminated. The header text itself is not terminated.
template <size_t N>
void CopyFrom(std::string_view text, size_t from, char (&out)[N]) {
    size_t n = 0;
    if (from < text.size()) {
        n = std::min(text.size() - from, N - 1);
        std::memcpy(out, text.data() + from, n);
    }
    out[n] = '\0';
}

// For log lines: the value up to the end of its line.
void CutAtLineEnd(char* text) {
    text[std::strcspn(text, "\r\n")] = '\0';
}

}  // namespace

// Fills *out from length bytes of header text, which need not be terminated. The receive time is
// always the current time; camera time and time stamp stay 0 when their header is missing or
// unreadable, which is only logged. Only a camera time with no Unix time, or one outside 0 to
// UINT32_MAX, fails the call.
int CMetaRingBuffer::ParseHeader(const char* text, int length, SMetaFrameHeader* out) {
    out->m_lead = 0;
    out->m_recvTime = static_cast<uint32_t>(plat::UnixTimeNow());
    out->m_camTime = 0;
    out->m_timeStamp = 0;
    const std::string_view header(text != nullptr ? text : "",
                                  text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);

    const size_t cam = header.find("CamTim:");
    if (cam == std::string_view::npos) {
        LogDevice(kLogWarning, kTagParse, "CamTim not found.");
    } else {
        char value[128];
        // Skips the seven characters of the name with its colon and the one character after them,
        // normally a space.
        CopyFrom(header, cam + 8, value);
        int a = 0, b = 0, c = 0, hour = 0, minute = 0, second = 0;
        int fields = 0;
        // m_dateFormat picks the field order: 0 year-month-day, 1 month-day-year, 2
        // day-month-year. Any other value scans no fields and is logged as an illegal time. The
        // word between date and time is skipped by %*s.
        const int order = m_dateFormat.load(std::memory_order_relaxed);
        if (order == 0) {
            fields = std::sscanf(value, "%04d-%02d-%02d %*s %02d:%02d:%02d", &a, &b, &c, &hour,
                                 &minute, &second);
        } else if (order == 1 || order == 2) {
            fields = std::sscanf(value, "%02d-%02d-%04d %*s %02d:%02d:%02d", &a, &b, &c, &hour,
                                 &minute, &second);
        }
        if (fields < 6) {
            CutAtLineEnd(value);
            LogDevice(kLogWarning, kTagParse, "Illegal time string: %s.", value);
        } else {
            const int year = order == 0 ? a : c;
            const int month = order == 2 ? b : (order == 0 ? b : a);
            const int day = order == 0 ? c : (order == 1 ? b : a);
            int64_t t = 0;
            if (!localclock::UnixFromLocal(year, month, day, hour, minute, second, &t) || t < 0 ||
                t > static_cast<int64_t>(UINT32_MAX)) {
                return QVX_ERR_INVALID_FIGURE;
            }
            out->m_camTime = static_cast<uint32_t>(t);
        }
    }

    const char* format = "TimStamp: %lu";
    const char* illegal = "Illegal TimStamp value.";
    // Both spellings are tried; the copy starts at the name itself because the format string
    // matches it.
    size_t stamp = header.find("TimStamp:");
    if (stamp == std::string_view::npos) {
        stamp = header.find("Timestamp");
        format = "Timestamp: %lu";
        illegal = "Illegal Timestamp value.";
    }
    if (stamp == std::string_view::npos) {
        LogDevice(kLogWarning, kTagParse, "TimStamp not found.");
    } else {
        char value[64];
        CopyFrom(header, stamp, value);
        unsigned long number = 0;
        if (std::sscanf(value, format, &number) == 1) {
            out->m_timeStamp = static_cast<uint32_t>(number);
        } else {
            LogDevice(kLogWarning, kTagParse, "%s", illegal);
        }
    }
    return QVX_OK;
}
