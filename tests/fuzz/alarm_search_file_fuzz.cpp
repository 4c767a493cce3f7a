// Feeds arbitrary bytes, as one data file, to the fast alarm search: the whole-file read, the
// format checks, the walk over the records, the decoding of each frame and the engine with a
// line, an enter and a present filter and a combination. The sanitizers catch any read beyond
// the file or a record; the checks below catch results that do not describe the bytes given.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "facade/alarm_search_access.h"
#include "platform/file_opener.h"
#include "quorvex/alarm_search.h"

namespace {

// The fuzz input as the only file there is.
class CInputFile : public plat::CFile {
public:
    explicit CInputFile(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int WriteAt(int64_t, const void*, size_t) override { return EBADF; }
    int Append(const void*, size_t) override { return EBADF; }
    int Truncate(int64_t) override { return EBADF; }
    int Sync() override { return 0; }
    int Close() override { return 0; }
    int Size(int64_t* size) override {
        *size = static_cast<int64_t>(m_bytes.size());
        return 0;
    }
    int ReadAt(int64_t offset, void* data, size_t size, size_t* done) override {
        *done = 0;
        if (offset < 0) {
            return EINVAL;
        }
        if (static_cast<uint64_t>(offset) >= m_bytes.size()) {
            return 0;
        }
        const size_t from = static_cast<size_t>(offset);
        *done = size < m_bytes.size() - from ? size : m_bytes.size() - from;
        std::memcpy(data, m_bytes.data() + from, *done);
        return 0;
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

class CInputOpener : public plat::CFileOpener {
public:
    std::vector<uint8_t> bytes;
    int Open(const char*, plat::EFileAccess, std::unique_ptr<plat::CFile>* file) override {
        *file = std::make_unique<CInputFile>(bytes);
        return 0;
    }
    int CreateNew(const char*, const void*, size_t, std::unique_ptr<plat::CFile>*) override {
        return EROFS;
    }
};

SFilterSetting Filter(uint16_t event, std::initializer_list<SHaqPoint> nodes) {
    SFilterSetting s;
    s.m_active = true;
    s.m_filter.m_event = event;
    s.m_filter.m_enableDv = false;
    s.m_filter.m_minWidth = 4;
    s.m_filter.m_maxWidth = 320;
    s.m_filter.m_minHeight = 4;
    s.m_filter.m_maxHeight = 240;
    for (const SHaqPoint& p : nodes) {
        s.m_filter.m_nodeList[s.m_filter.m_numNode++] = p;
    }
    return s;
}

struct SCounts {
    int64_t hits = 0;
};

void OnHit(void* user, const SAlarmSearchHit* hit) {
    if (hit->slot < 0 || hit->slot >= kAmfAlertSlots) {
        std::abort();
    }
    ++static_cast<SCounts*>(user)->hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CInputOpener* opener = new CInputOpener();
    static CAlarmSearch* search = [] {
        auto* s = new CAlarmSearch();
        SAlarmSearchSettings settings;
        settings.filters[0] = Filter(4, {{40, 120}, {280, 120}});
        settings.filters[1] = Filter(1, {{20, 20}, {200, 20}, {200, 200}, {20, 200}});
        settings.filters[2] = Filter(0, {{100, 40}, {300, 40}, {300, 220}});
        settings.combo.m_combo.m_filterNo[0] = 1;
        settings.combo.m_combo.m_filterNo[1] = 0;
        settings.combo.m_combo.m_interval[0] = 10;
        s->SetSettings(settings);
        CAlarmSearchAccess::SetFileOpener(*s, opener);
        return s;
    }();
    static SCounts counts;
    opener->bytes.assign(data, data + size);
    counts.hits = 0;
    search->SetCallbacks(&OnHit, nullptr, &counts);
    const int result = CAlarmSearchAccess::SearchDataFile(*search, "input.mta", 0, 0x7FFFFFFF);
    const SAlarmSearchProgress p = search->Progress();
    // A file is read or passed over, never both; what it yields is bounded by its size.
    if (p.filesRead + p.filesSkipped > 1 || p.alerts != counts.hits) {
        std::abort();
    }
    if (p.frames > static_cast<int64_t>(size / 20)) {
        std::abort();
    }
    if (result == QVX_OK && p.filesRead != 1) {
        std::abort();
    }
    return 0;
}
