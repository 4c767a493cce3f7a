// Frames per second through the analytics engine (SetObjectMetadata + GetAlertDetail) with
// six filters (present, enter, leave, count, line, enter on a second area), two masks and a
// combination, for 5 and for 50 objects per frame, beside decoding the same frames' binary
// metadata alone (the decoder's Decode and the copy of the objects), measured in the same run.
// The objects walk across the scene, so tracks begin and end and the filters fire.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "camsim/meta_encoder.h"

namespace {

constexpr int kFrames = 512;

struct SScene {
    std::vector<std::vector<SHaqMetaBinaryObjectData>> objects;  // per frame
    std::vector<std::vector<uint8_t>> encoded;                   // the same frames, binary
};

SScene MakeScene(int perFrame) {
    SScene s;
    for (int k = 0; k < kFrames; ++k) {
        camsim::CMetaEncoder enc;
        enc.SetTime(1700000000u + static_cast<uint32_t>(k / 10),
                    static_cast<uint32_t>(k % 10) * 100);
        std::vector<SHaqMetaBinaryObjectData> frame;
        for (int i = 0; i < perFrame; ++i) {
            // Each object walks a diagonal and is replaced by a new one every 64 frames.
            const int life = (k + i * 11) / 64;
            const uint32_t id = static_cast<uint32_t>(i + 1 + life * 1000);
            const int x = (i * 29 + k * 2) % 150;
            const int y = (i * 17 + k) % 110;
            camsim::SMetaObject o;
            o.objectId = id;
            o.boxX1 = static_cast<uint16_t>(x);
            o.boxY1 = static_cast<uint16_t>(y);
            o.boxX2 = static_cast<uint16_t>(x + 8);
            o.boxY2 = static_cast<uint16_t>(y + 10);
            enc.AddObject(o);
            SHaqMetaBinaryObjectData d{};
            d.m_objectId = o.objectId;
            d.m_boxX1 = o.boxX1;
            d.m_boxY1 = o.boxY1;
            d.m_boxX2 = o.boxX2;
            d.m_boxY2 = o.boxY2;
            frame.push_back(d);
        }
        s.objects.push_back(frame);
        s.encoded.push_back(enc.Encode());
    }
    return s;
}

SHaqAmfFilter Area(uint16_t event, std::vector<SHaqPoint> nodes) {
    SHaqAmfFilter f{};
    f.m_event = event;
    f.m_numNode = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        f.m_nodeList[i] = nodes[i];
    }
    f.m_minWidth = 2;
    f.m_maxWidth = 80;
    f.m_minHeight = 2;
    f.m_maxHeight = 60;
    f.m_enableDv = true;
    f.m_maxDv = 4.9995f / 2;
    f.m_maxStay = 60000;
    f.m_minCapacity = 3;
    f.m_maxCapacity = 20;
    return f;
}

void Configure(CHaqAmf& engine) {
    std::vector<SHaqAmfFilter> filters = {
        Area(1, {{10, 10}, {80, 10}, {80, 70}, {10, 70}}),
        Area(2, {{40, 30}, {120, 30}, {120, 90}, {40, 90}}),
        Area(4, {{40, 30}, {120, 30}, {120, 90}, {40, 90}}),
        Area(8, {{0, 0}, {160, 0}, {160, 120}, {0, 120}}),
        Area(16, {{20, 60}, {140, 60}}),
        Area(2, {{90, 0}, {160, 0}, {130, 60}}),
    };
    filters[3].m_collision = 2;
    filters[5].m_collision = 4;
    SHaqAmfNonDetectionArea masks[2] = {};
    masks[0].m_numNode = 4;
    masks[0].m_nodeList[0] = {0, 100};
    masks[0].m_nodeList[1] = {25, 100};
    masks[0].m_nodeList[2] = {25, 120};
    masks[0].m_nodeList[3] = {0, 120};
    masks[1].m_numNode = 3;
    masks[1].m_nodeList[0] = {140, 90};
    masks[1].m_nodeList[1] = {160, 90};
    masks[1].m_nodeList[2] = {160, 120};
    SHaqAmfComboFilter combo{};
    combo.m_filterNo[0] = 1;
    combo.m_filterNo[1] = 4;
    combo.m_filterNo[2] = kAmfComboUnused;
    combo.m_interval[0] = 10000;
    if (engine.SetNonDetectionAreas(2, masks, nullptr) != 0 ||
        engine.SetFilters(6, filters.data(), nullptr) != 0 || engine.SetComboFilter(&combo) != 0) {
        std::abort();
    }
}

void BM_EngineFrame(benchmark::State& state) {
    const SScene scene = MakeScene(static_cast<int>(state.range(0)));
    CHaqAmf engine;
    Configure(engine);
    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    SDwbMetaObjectList lists[2] = {};
    lists[0].m_pObject = objects.data();
    lists[0].m_packageType = 0x1001;
    SDwbMetaObjectsInFrame frame{};
    frame.m_numList = 1;
    frame.m_pList = lists;
    std::vector<SHaqAmfAlertInfo> info(kAmfAlertSlots);
    // Each pass through the scene's frames moves the clock on, so the engine sees one long
    // walk rather than a jump back in time. Copying a frame's objects into the list is part of
    // the measured work, as it is of a host's.
    int64_t t = 1700000000000;
    size_t k = 0;
    int64_t entries = 0;
    for (auto _ : state) {
        const auto& src = scene.objects[k];
        lists[0].m_numObject = static_cast<uint32_t>(src.size());
        std::copy(src.begin(), src.end(), objects.begin());
        frame.m_sec = static_cast<uint32_t>(t / 1000);
        frame.m_msec = static_cast<uint32_t>(t % 1000);
        SHaqAmfAlert flags{};
        engine.SetObjectMetadata(&frame, 6, &flags);
        engine.GetAlertDetail(6, info.data());
        entries += info[1].m_numAlert + info[4].m_numAlert + info[6].m_numAlert;
        benchmark::DoNotOptimize(info.data());
        t += 100;
        k = (k + 1) % scene.objects.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries_per_frame"] =
        static_cast<double>(entries) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineFrame)->Arg(5)->Arg(50);

// Baseline: decoding the same frames into an object list, as GetMetaObjInFrame does.
void BM_DecodeFrame(benchmark::State& state) {
    const SScene scene = MakeScene(static_cast<int>(state.range(0)));
    CHaqMetaBinary decoder;
    decoder.Init(3, static_cast<int>(kMetaMaxObjects));
    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    size_t k = 0;
    for (auto _ : state) {
        const auto& bytes = scene.encoded[k];
        decoder.Decode(bytes.data(), static_cast<int32_t>(bytes.size()));
        const uint32_t n = decoder.CopyObjects(objects.data(), kMetaMaxObjects);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(objects.data());
        k = (k + 1) % scene.encoded.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame)->Arg(5)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
