#ifndef QUORVEX_TESTS_COMMON_SCENARIO_ALERTS_H
#define QUORVEX_TESTS_COMMON_SCENARIO_ALERTS_H

// The simulator's scenario files and the alerts their "expected" blocks promise, for the
// suites that play them through the engine or search their recordings. Header-only: the
// scenario reader is a library of the simulator, which the test kit does not link.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "quorvex/amf_settings.h"
#include "scenario.h"

namespace testkit {

// One alert entry: frame time in ms after the scenario's start, alert slot (the combination
// as kAmfComboSlot), object, detail, stay, place, and the slot's counter after the frame.
struct SAlert {
    int64_t t;
    int slot;
    uint32_t object;
    int32_t detail;
    int32_t stay;
    float x;
    float y;
    int64_t cumulation;
    bool operator<(const SAlert& o) const {
        return std::tie(t, slot, object, detail, stay) <
               std::tie(o.t, o.slot, o.object, o.detail, o.stay);
    }
    bool operator==(const SAlert& o) const {
        return t == o.t && slot == o.slot && object == o.object && detail == o.detail &&
               stay == o.stay && x == o.x && y == o.y && cumulation == o.cumulation;
    }
};

inline std::string Describe(const std::vector<SAlert>& alerts) {
    std::string s;
    for (const SAlert& a : alerts) {
        s += "(t " + std::to_string(a.t) + " slot " + std::to_string(a.slot) + " obj " +
             std::to_string(a.object) + " d " + std::to_string(a.detail) + " stay " +
             std::to_string(a.stay) + " n " + std::to_string(a.cumulation) + ") ";
    }
    return s;
}

inline std::vector<SAlert> Sorted(std::vector<SAlert> alerts) {
    std::sort(alerts.begin(), alerts.end());
    return alerts;
}

// A scenario of scenarios/; a failure is added when it does not load.
inline camsim::SScenario LoadScenario(const std::string& file) {
    const std::filesystem::path dir =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "scenarios";
    camsim::SScenario s;
    std::string error;
    EXPECT_TRUE(camsim::LoadScenarioFile((dir / file).string(), &s, &error)) << error;
    return s;
}

// An expected alert list of a scenario, sorted; detail, stay and counter -1 where not given.
inline std::vector<SAlert> ExpectedAlerts(const nlohmann::json& list) {
    std::vector<SAlert> out;
    for (const auto& a : list) {
        SAlert x{};
        x.t = a.at("t").get<int64_t>();
        x.slot = a.at("slot").is_string() ? kAmfComboSlot : a.at("slot").get<int>();
        x.object = a.at("object").get<uint32_t>();
        x.detail = a.value("detail", -1);
        x.stay = a.value("stay_ms", -1);
        x.cumulation = a.value("cumulation", int64_t{-1});
        out.push_back(x);
    }
    return Sorted(out);
}

// Whether each expected alert is among the found ones with the same time, slot and object
// (and detail, stay and counter where given), and nothing else was found.
inline void ExpectFound(const std::vector<SAlert>& expected, const std::vector<SAlert>& found) {
    const std::vector<SAlert> got = Sorted(found);
    ASSERT_EQ(expected.size(), got.size())
        << "expected " << Describe(expected) << "\nfound " << Describe(got);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(Describe({expected[i]}));
        EXPECT_EQ(expected[i].t, got[i].t);
        EXPECT_EQ(expected[i].slot, got[i].slot);
        EXPECT_EQ(expected[i].object, got[i].object);
        if (expected[i].detail >= 0) {
            EXPECT_EQ(expected[i].detail, got[i].detail);
        }
        if (expected[i].stay >= 0) {
            EXPECT_EQ(expected[i].stay, got[i].stay);
        }
        if (expected[i].cumulation >= 0) {
            EXPECT_EQ(expected[i].cumulation, got[i].cumulation);
        }
    }
}

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_SCENARIO_ALERTS_H
