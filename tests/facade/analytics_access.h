#ifndef QUORVEX_TESTS_FACADE_ANALYTICS_ACCESS_H
#define QUORVEX_TESTS_FACADE_ANALYTICS_ACCESS_H

#include <memory>
#include <string>

#include "analytics/haq_amf.h"
#include "common/temp_dir.h"
#include "quorvex/quorvex.h"

// White-box access to the facade's analytics state for the analytics tests.
struct CQuorvexAnalyticsAccess {
    static CHaqAmf*& Engine(CQuorvex& q, int cam) { return q.m_pAmf[cam]; }
    static void SetGeometry(CQuorvex& q, int coordScale, int frameWidth, int frameHeight) {
        q.m_coordScale = static_cast<int16_t>(coordScale);
        q.m_frameWidth = frameWidth;
        q.m_frameHeight = frameHeight;
    }
    static int ValidateFilter(CQuorvex& q, int cam, const SDwbAmfFilter& f) {
        return q.ValidateFilter(cam, &f);
    }
    static int ValidateMask(CQuorvex& q, int cam, const SDwbAmfNonDetectionArea& a) {
        return q.ValidateMask(cam, &a);
    }
    static int ValidateCombo(CQuorvex& q, int cam, SDwbAmfComboFilter& c) {
        return q.ValidateComboFilter(cam, &c);
    }
    static int32_t& ActiveCount(CQuorvex& q, int cam) { return q.m_activeFilterCount[cam]; }
    static int LoadedSetting(CQuorvex& q, int cam, int k) { return q.m_loadedSetting[cam][k]; }
    static SDwbAmfAlertInfo* Alarm(CQuorvex& q, int cam, int slot) { return q.m_pAlarm[cam][slot]; }
};

namespace testkit {

// Settings as a host writes them, in the 320 x 240 space of the settings: an active area
// filter over a rectangle (a passing line takes its first two corners), an active mask, and
// an active combination of setting numbers.
inline SFilterSetting AreaSetting(uint16_t eventIndex, int x1, int y1, int x2, int y2) {
    SFilterSetting s;
    s.m_active = true;
    s.m_filter.m_event = eventIndex;
    s.m_filter.m_numNode = 4;
    s.m_filter.m_nodeList[0] = {x1, y1};
    s.m_filter.m_nodeList[1] = {x2, y1};
    s.m_filter.m_nodeList[2] = {x2, y2};
    s.m_filter.m_nodeList[3] = {x1, y2};
    return s;
}

inline SFilterSetting LineSetting(uint16_t eventIndex, int x1, int y, int x2) {
    SFilterSetting s = AreaSetting(eventIndex, x1, y, x2, y);
    s.m_filter.m_numNode = 2;
    return s;
}

inline SMaskAreaSetting MaskSetting(int x1, int y1, int x2, int y2) {
    SMaskAreaSetting m;
    m.m_active = true;
    m.m_area.m_numNode = 4;
    m.m_area.m_nodeList[0] = {x1, y1};
    m.m_area.m_nodeList[1] = {x2, y1};
    m.m_area.m_nodeList[2] = {x2, y2};
    m.m_area.m_nodeList[3] = {x1, y2};
    return m;
}

inline SComboSetting ComboSetting(uint8_t a, uint8_t b, uint8_t c = kAmfComboUnused) {
    SComboSetting s;
    s.m_active = true;
    s.m_combo.m_filterNo[0] = a;
    s.m_combo.m_filterNo[1] = b;
    s.m_combo.m_filterNo[2] = c;
    return s;
}

// A facade whose log goes to a temporary folder, for tests that read the lines it writes.
class CAnalyticsFacade {
public:
    CAnalyticsFacade() {
        CQuorvex::MetaLoggerInitialize(m_dir.Path().c_str(), 4096, 2, 4);
        m_q = std::make_unique<CQuorvex>();
        Mark();
    }
    CQuorvex& Q() { return *m_q; }
    std::string Log() const { return ReadFile(m_dir.File("QuorvexLog.txt")); }
    // Lines written since the last call of Mark().
    std::string NewLines() const { return Log().substr(m_mark); }
    void Mark() { m_mark = Log().size(); }
    // A line "<level>\t<tag>\t<text>" was written since Mark().
    bool Logged(const std::string& levelTagText) const {
        return NewLines().find("\t" + levelTagText + "\n") != std::string::npos;
    }
    size_t NewLineCount() const {
        std::string text = NewLines();
        size_t n = 0;
        for (char c : text) {
            n += c == '\n' ? 1 : 0;
        }
        return n;
    }

private:
    CTempDir m_dir;
    size_t m_mark = 0;
    std::unique_ptr<CQuorvex> m_q;
};

}  // namespace testkit

#endif  // QUORVEX_TESTS_FACADE_ANALYTICS_ACCESS_H
