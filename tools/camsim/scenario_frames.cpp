// Turning a scenario into the parts of the stream.
#include <cmath>

#include "scenario.h"

namespace camsim {

namespace {

// The largest camera time, in milliseconds, whose second count still fits in 32 bits: 0xFFFFFFFF
// seconds plus 999 ms.
constexpr int64_t kMaxAbsoluteMs = 0xFFFFFFFFll * 1000 + 999;

// Rounds to the nearest grid cell and clamps into [0, extent - 1]. With extent 160: 2.5 gives 3,
// -1.5 gives floor(-1.0) = -1 and so 0, and 159.6 gives 160, which is clamped to 159.
uint16_t Clip(double v, uint16_t extent) {
    const double rounded = std::floor(v + 0.5);  // halves round up
    const double top = extent > 0 ? extent - 1 : 0;
    return static_cast<uint16_t>(rounded < 0 ? 0 : rounded > top ? top : rounded);
}

// Linear interpolation, multiplying before dividing so that integer keyframes give exact
// values wherever the exact value is representable.
double Lerp(double a, double b, int64_t t, int64_t ta, int64_t tb) {
    // Example: a = 10, b = 20, ta = 0, tb = 10 and t = 5 give 10 + 10 * 5 / 10 = 15. SampleObject
    // only passes ta < t < tb, so the divisor is never zero.
    return a + (b - a) * static_cast<double>(t - ta) / static_cast<double>(tb - ta);
}

// Checks the rules the pass builder relies on and stops at the first broken one. Keyframe times
// must rise strictly. Explicit frame times may repeat but not go back, and each must lie in [0,
// durationMs).
bool CheckStructure(const SScenario& s, std::string* error) {
    if (s.gridWidth == 0 || s.gridHeight == 0) {
        *error = "the grid must not be empty";
        return false;
    }
    // The negated form also refuses a NaN frame rate, because every comparison with NaN is false.
    // The same holds for !(k.w >= 0) below.
    if (!(s.fps > 0 && s.fps <= 1000)) {
        *error = "the frame rate must lie above 0 and at most 1000";
        return false;
    }
    if (s.durationMs <= 0) {
        *error = "the duration must be positive";
        return false;
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
        const SScenarioObject& o = s.objects[i];
        if (o.track.empty()) {
            *error = "object " + std::to_string(o.id) + " has no keyframe";
            return false;
        }
        for (size_t j = 0; j < o.track.size(); ++j) {
            const SKeyframe& k = o.track[j];
            if ((j > 0 && k.t <= o.track[j - 1].t) || k.t < 0 || !std::isfinite(k.x) ||
                !std::isfinite(k.y) || !(k.w >= 0) || !(k.h >= 0) || !std::isfinite(k.w) ||
                !std::isfinite(k.h)) {
                *error = "object " + std::to_string(o.id) + ": keyframe " + std::to_string(j) +
                         " is out of order or out of range";
                return false;
            }
        }
        // Each id is compared only with the objects before it, so a duplicate is reported at its
        // second occurrence.
        for (size_t j = 0; j < i; ++j) {
            if (s.objects[j].id == o.id) {
                *error = "two objects share the id " + std::to_string(o.id);
                return false;
            }
        }
    }
    for (size_t i = 0; i < s.frames.size(); ++i) {
        const SExplicitFrame& f = s.frames[i];
        if (f.t < 0 || f.t >= s.durationMs || (i > 0 && f.t < s.frames[i - 1].t)) {
            *error = "frame " + std::to_string(i) + " at t=" + std::to_string(f.t) +
                     " ms is out of order or outside the duration of " +
                     std::to_string(s.durationMs) + " ms";
            return false;
        }
    }
    return true;
}

// Appends the parts of one pass to the caller's vector and writes the reason to the caller's text
// on failure. Parts added before a failure stay in the vector. One encoder is reused by every
// part.
class CPassBuilder {
public:
    // Pass `loop` is shifted by loop * durationMs; loop 2 with 5000 ms gives 10000. Tracks are
    // sampled at the unshifted time, and only Add applies the offset.
    CPassBuilder(const SScenario& s, uint32_t loop, std::vector<SScenarioFrame>* frames,
                 std::string* error)
        : m_s(s),
          m_offset(static_cast<int64_t>(loop) * s.durationMs),
          m_frames(frames),
          m_error(error) {
        m_encoder.SetGrid(s.gridWidth, s.gridHeight);
    }

    // The objects of the given kinds present at t, in the order of the scenario.
    std::vector<SMetaObject> Present(int64_t t, bool moving, uint16_t* type) const {
        std::vector<SMetaObject> out;
        for (const SScenarioObject& o : m_s.objects) {
            SMetaObject box;
            if ((o.kind == EObjectKind::kMoving) == moving &&
                SampleObject(o, t, m_s.gridWidth, m_s.gridHeight, &box)) {
                if (type != nullptr && *type == 0) {
                    *type = BlockTypeOf(o.kind);
                }
                out.push_back(box);
            }
        }
        return out;
    }

    // Keeps the last present object of each still kind and fails when both kinds are present at t.
    bool CheckOneStillKind(int64_t t) {
        const SScenarioObject* unattended = nullptr;
        const SScenarioObject* removed = nullptr;
        SMetaObject box;
        for (const SScenarioObject& o : m_s.objects) {
            if (o.kind != EObjectKind::kMoving &&
                SampleObject(o, t, m_s.gridWidth, m_s.gridHeight, &box)) {
                (o.kind == EObjectKind::kUnattended ? unattended : removed) = &o;
            }
        }
        if (unattended != nullptr && removed != nullptr) {
            // Both kinds are followed as one, and a part carries one block: each part would end
            // the other part's tracks.
            *m_error = "at t=" + std::to_string(t) + " ms the unattended object " +
                       std::to_string(unattended->id) + " and the removed object " +
                       std::to_string(removed->id) +
                       " are both present; one part carries one object block, so give them "
                       "different times or use explicit frames";
            return false;
        }
        return true;
    }

    // Example: startSec 100, startMsec 900, t 250 and offset 0 give 101150 ms, so sec 101 and msec
    // 150. An empty part gets only these times: its blockType stays 0, and its objects and size
    // are ignored.
    bool Add(int64_t t, uint16_t type, const std::vector<SMetaObject>& objects, uint32_t size,
             bool empty) {
        SScenarioFrame frame;
        frame.t = t + m_offset;
        const int64_t absolute =
            static_cast<int64_t>(m_s.startSec) * 1000 + m_s.startMsec + frame.t;
        if (absolute > kMaxAbsoluteMs) {
            *m_error = "at t=" + std::to_string(frame.t) + " ms the camera time passes 2106";
            return false;
        }
        frame.sec = static_cast<uint32_t>(absolute / 1000);
        frame.msec = static_cast<uint32_t>(absolute % 1000);
        if (!empty) {
            if (objects.size() > CMetaEncoder::kMaxObjects) {
                *m_error = "at t=" + std::to_string(t) + " ms a part would carry " +
                           std::to_string(objects.size()) + " objects, more than " +
                           std::to_string(CMetaEncoder::kMaxObjects) + " fit in one block";
                return false;
            }
            frame.blockType = type;
            frame.objects = objects;
            // The shared encoder is given this part's time, type, objects and padded size again
            // before Encode.
            m_encoder.SetTime(frame.sec, frame.msec);
            m_encoder.SetObjectBlockType(type);
            m_encoder.ClearObjects();
            for (const SMetaObject& o : objects) {
                m_encoder.AddObject(o);
            }
            m_encoder.SetPaddedSize(size);
            if (size != 0 && !m_encoder.CanPadTo(size)) {
                *m_error = "at t=" + std::to_string(t) + " ms a part of " +
                           std::to_string(m_encoder.EncodedSize()) + " bytes cannot be padded to " +
                           std::to_string(size) + " (padding takes 2 or at least 4 bytes)";
                return false;
            }
            frame.data = m_encoder.Encode();
        }
        m_frames->push_back(std::move(frame));
        return true;
    }

    // Each frame time in [0, durationMs) gets a moving part, even one without objects. stillType
    // holds the type of the last still part, so one part of that type without objects follows once
    // the still objects are gone. Example at 10 fps: an unattended object present from 0 to 300 ms
    // gives 0x1002 parts carrying it from 0 to 300, then one without objects at 400.
    bool Tracks() {
        // A still object present at the end of the pass before is still followed when this
        // pass begins; the first part without it must end its track.
        uint16_t stillType = 0;
        // Finds the pass's last frame time. At 10 fps with 1050 ms, FrameTime(11) = 1100 lies
        // outside, so last = 10 (1000 ms). The still objects present there set stillType.
        if (m_offset > 0) {
            uint64_t last = 0;
            while (FrameTime(m_s.fps, last + 1) < m_s.durationMs) {
                ++last;
            }
            Present(FrameTime(m_s.fps, last), false, &stillType);
        }
        for (uint64_t k = 0;; ++k) {
            const int64_t t = FrameTime(m_s.fps, k);
            if (t >= m_s.durationMs) {
                return true;
            }
            // The still kinds are checked first, so no part is added at a time where they clash.
            if (!CheckOneStillKind(t) ||
                !Add(t, 0x1001, Present(t, true, nullptr), m_s.frameSize, false)) {
                return false;
            }
            uint16_t type = 0;
            const std::vector<SMetaObject> still = Present(t, false, &type);
            if (!still.empty()) {
                if (!Add(t, type, still, m_s.frameSize, false)) {
                    return false;
                }
                stillType = type;
            } else if (stillType != 0) {
                if (!Add(t, stillType, still, m_s.frameSize, false)) {
                    return false;
                }
                stillType = 0;
            }
        }
    }

    // Sampled objects are the tracks' objects of the frame's kind at f.t. Listed boxes are used as
    // given, without clipping. A frame's own size overrides frameSize. No still-kind check is
    // made, since each part names its kind.
    bool Explicit() {
        for (const SExplicitFrame& f : m_s.frames) {
            std::vector<SMetaObject> objects;
            if (f.fromTracks) {
                for (const SScenarioObject& o : m_s.objects) {
                    SMetaObject box;
                    if (o.kind == f.kind &&
                        SampleObject(o, f.t, m_s.gridWidth, m_s.gridHeight, &box)) {
                        objects.push_back(box);
                    }
                }
            } else {
                for (const SExplicitObject& e : f.objects) {
                    SMetaObject box;
                    box.objectId = e.id;
                    box.boxX1 = e.x1;
                    box.boxY1 = e.y1;
                    box.boxX2 = e.x2;
                    box.boxY2 = e.y2;
                    objects.push_back(box);
                }
            }
            if (!Add(f.t, BlockTypeOf(f.kind), objects, f.size != 0 ? f.size : m_s.frameSize,
                     f.empty)) {
                return false;
            }
        }
        return true;
    }

private:
    const SScenario& m_s;
    int64_t m_offset;
    std::vector<SScenarioFrame>* m_frames;
    std::string* m_error;
    CMetaEncoder m_encoder;
};

}  // namespace

// kMoving falls to the default.
uint16_t BlockTypeOf(EObjectKind kind) {
    switch (kind) {
        case EObjectKind::kUnattended:
            return 0x1002;
        case EObjectKind::kRemoved:
            return 0x1003;
        default:
            return 0x1001;
    }
}

// At 30 fps, frames 1, 2 and 3 lie at floor(33.3) = 33, floor(66.7) = 66 and 100 ms.
int64_t FrameTime(double fps, uint64_t k) {
    return static_cast<int64_t>(std::floor(static_cast<double>(k) * 1000.0 / fps));
}

// Presence includes both end keyframes. The loop stops at the first keyframe at or after t. When
// that keyframe is not at t, i is above 0. Corners are clipped separately: x 10 with w 5 spans
// Clip(7.5) = 8 to Clip(12.5) = 13, and a box lying beyond a 160-wide grid collapses to 159.
bool SampleObject(const SScenarioObject& object, int64_t t, uint16_t gridWidth, uint16_t gridHeight,
                  SMetaObject* box) {
    const std::vector<SKeyframe>& track = object.track;
    if (track.empty() || t < track.front().t || t > track.back().t) {
        return false;
    }
    size_t i = 0;
    while (track[i].t < t) {
        ++i;
    }
    SKeyframe k = track[i];
    if (k.t != t) {
        const SKeyframe& a = track[i - 1];
        k.x = Lerp(a.x, k.x, t, a.t, k.t);
        k.y = Lerp(a.y, k.y, t, a.t, k.t);
        k.w = Lerp(a.w, k.w, t, a.t, k.t);
        k.h = Lerp(a.h, k.h, t, a.t, k.t);
    }
    *box = SMetaObject();
    box->objectId = object.id;
    box->boxX1 = Clip(k.x - k.w / 2, gridWidth);
    box->boxY1 = Clip(k.y - k.h / 2, gridHeight);
    box->boxX2 = Clip(k.x + k.w / 2, gridWidth);
    box->boxY2 = Clip(k.y + k.h / 2, gridHeight);
    return true;
}

// Generating pass 0 applies Add's checks of camera time, object count and padding. Later passes
// are checked only when they are generated.
bool ValidateScenario(const SScenario& scenario, std::string* error) {
    std::vector<SScenarioFrame> frames;
    return GenerateFrames(scenario, 0, &frames, error);
}

// A null error is replaced by a local string. frames is cleared first, so it holds only this
// call's parts.
bool GenerateFrames(const SScenario& scenario, uint32_t loop, std::vector<SScenarioFrame>* frames,
                    std::string* error) {
    std::string ignored;
    std::string* why = error != nullptr ? error : &ignored;
    frames->clear();
    if (!CheckStructure(scenario, why)) {
        return false;
    }
    CPassBuilder pass(scenario, loop, frames, why);
    return scenario.frames.empty() ? pass.Tracks() : pass.Explicit();
}

}  // namespace camsim
