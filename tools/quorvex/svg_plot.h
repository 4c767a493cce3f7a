#ifndef QUORVEX_TOOLS_QUORVEX_SVG_PLOT_H
#define QUORVEX_TOOLS_QUORVEX_SVG_PLOT_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rules_file.h"

namespace qcli {

// A picture of a camera's view over a time range, as an SVG a browser shows: the grid of the
// settings' 320 x 240 space, the rules' areas, lines and masks, every object's track through
// its box centres, and each alert marked where it fired and labelled. All coordinates given
// to it are in the 320 x 240 space.
class CSvgPlot {
public:
    void SetTitle(std::string title, std::string subtitle);
    void SetRules(const SRules& rules);
    void AddPoint(uint32_t objectId, bool unattended, double x, double y);
    // slot 0 to 5: the filter of that setting; 6: the sequence.
    void AddAlert(int slot, double x, double y, std::string label);

    size_t TrackCount() const { return m_tracks.size(); }
    size_t AlertCount() const { return m_alerts.size(); }

    std::string Render() const;
    bool Write(const std::string& path, std::string* error) const;

private:
    struct STrack {
        uint32_t id = 0;
        bool unattended = false;
        std::vector<std::pair<double, double>> points;
    };
    struct SAlert {
        int slot = 0;
        double x = 0;
        double y = 0;
        std::string label;
    };

    std::string m_title;
    std::string m_subtitle;
    SRules m_rules;
    std::vector<STrack> m_tracks;
    std::map<std::pair<uint32_t, bool>, size_t> m_trackIndex;
    std::vector<SAlert> m_alerts;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_SVG_PLOT_H
