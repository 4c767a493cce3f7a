// Feeds arbitrary frames to an engine configured with every event, two masks and a
// combination. The input is read as a chain of frames: a byte for the object list's type,
// a signed 16-bit time step in milliseconds (backwards steps included), a byte for the object
// count and then, per object, an identifier byte and four box coordinates of one byte each.
// The sanitizers catch bad memory use; the checks below catch reports that contradict
// themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analytics/haq_amf.h"

namespace {

SHaqAmfFilter Area(uint16_t event, uint16_t collision, std::vector<SHaqPoint> nodes) {
    SHaqAmfFilter f{};
    f.m_event = event;
    f.m_numNode = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        f.m_nodeList[i] = nodes[i];
    }
    f.m_collision = collision;
    f.m_minWidth = 1;
    f.m_maxWidth = 200;
    f.m_minHeight = 1;
    f.m_maxHeight = 200;
    f.m_maxStay = 5000;
    f.m_minCapacity = 1;
    f.m_maxCapacity = 3;
    f.m_sparseAlertInterval = event == 2 ? 300 : 0;
    return f;
}

// Every input starts from the same configuration.
void Configure(CHaqAmf& e) {
    std::vector<SHaqAmfFilter> filters = {
        Area(1, 0, {{10, 10}, {120, 10}, {120, 100}, {10, 100}}),
        Area(2, 4, {{40, 0}, {160, 60}, {40, 120}}),
        Area(4, 2, {{0, 0}, {80, 0}, {80, 60}, {0, 60}}),
        Area(8, 1, {{0, 0}, {255, 0}, {255, 255}, {0, 255}}),
        Area(16, 0, {{20, 60}, {140, 60}}),
        Area(32, 3, {{30, 30}, {200, 30}, {200, 200}, {30, 200}}),
    };
    filters[1].m_enableDv = true;
    filters[1].m_maxDv = 0.5f;
    SHaqAmfNonDetectionArea masks[2] = {};
    masks[0].m_numNode = 3;
    masks[0].m_nodeList[0] = {0, 200};
    masks[0].m_nodeList[1] = {50, 255};
    masks[0].m_nodeList[2] = {0, 255};
    masks[1].m_numNode = 4;
    masks[1].m_nodeList[0] = {200, 0};
    masks[1].m_nodeList[1] = {255, 0};
    masks[1].m_nodeList[2] = {255, 50};
    masks[1].m_nodeList[3] = {200, 50};
    SHaqAmfComboFilter combo{};
    combo.m_filterNo[0] = 1;
    combo.m_filterNo[1] = 4;
    combo.m_filterNo[2] = 3;
    combo.m_interval[0] = 2000;
    if (e.SetNonDetectionAreas(2, masks, nullptr) != 0 ||
        e.SetFilters(6, filters.data(), nullptr) != 0 || e.SetComboFilter(&combo) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHaqAmf engine;
    Configure(engine);
    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    SDwbMetaObjectList lists[2] = {};
    lists[0].m_pObject = objects.data();
    SDwbMetaObjectsInFrame frame{};
    frame.m_numList = 1;
    frame.m_pList = lists;
    std::vector<SHaqAmfAlertInfo> info(kAmfAlertSlots);
    int64_t t = 100000;
    const uint16_t types[] = {0x1001, 0x1002, 0x1003, 0x0000, 0x1001, 0x1001, 0x1002, 0x0101};
    size_t p = 0;
    while (p + 4 <= size) {
        lists[0].m_packageType = types[data[p] & 7];
        t += static_cast<int16_t>(data[p + 1] | (data[p + 2] << 8));
        t = t < 0 ? 0 : t;
        frame.m_sec = static_cast<uint32_t>(t / 1000);
        frame.m_msec = static_cast<uint32_t>(t % 1000);
        uint32_t n = data[p + 3];
        p += 4;
        uint32_t k = 0;
        for (; k < n && p + 5 <= size; ++k, p += 5) {
            SHaqMetaBinaryObjectData& o = objects[k];
            o.m_objectId = data[p];
            o.m_boxX1 = data[p + 1];
            o.m_boxY1 = data[p + 2];
            o.m_boxX2 = data[p + 3];
            o.m_boxY2 = data[p + 4];
        }
        lists[0].m_numObject = k;
        SHaqAmfAlert flags{};
        if (engine.SetObjectMetadata(&frame, 6, &flags) != 0 ||
            engine.GetAlertDetail(6, info.data()) != 0) {
            std::abort();
        }
        for (int s = 0; s < kAmfAlertSlots; ++s) {
            // A slot fires exactly when it has entries, and never beyond the combination.
            if ((flags.m_fired[s] != 0) != (info[s].m_numAlert > 0) ||
                info[s].m_numAlert > kAmfMaxAlertEntries) {
                std::abort();
            }
            for (uint32_t e = 0; e < info[s].m_numAlert; ++e) {
                const SHaqAmfAlertEntry& a = info[s].m_alert[e];
                if (s == 3 && (a.m_objectId != 0 || a.m_detail < 1 || a.m_detail > 3)) {
                    std::abort();  // a count entry carries the count within its limits
                }
                if (s == 4 && a.m_detail != 1 && a.m_detail != 2) {
                    std::abort();  // a crossing has a direction
                }
            }
        }
    }
    return 0;
}
