/*
 * Draws a scene on a 320 x 240 space as one SVG document: masks, rule zones with line-crossing
 * arrows, object tracks, alerts with labels, and a legend with per-rule alert counts. Callers hand
 * over the title, rules, track points and alerts in any order, and Render builds the whole image
 * from that stored state. Layers are written in a fixed order, so later ones draw on top: grid,
 * masks, zones, tracks, alerts, legend. A single CLabelPlacer is shared by alert labels and track
 * names so they avoid each other, and Write saves Render's output to a file.
 */
#include "svg_plot.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qcli {

namespace {

// Screen units per unit of the 320 x 240 space, and the frame around the view.
constexpr double kScale = 2.0;
// Left and top margins of the view; the title and subtitle baselines, at 26 and 48, fit above
// kTop.
constexpr double kLeft = 44;
constexpr double kTop = 64;
// The view measures 640 x 480 screen units.
constexpr double kViewWidth = 320 * kScale;
constexpr double kViewHeight = 240 * kScale;
// Width of the legend column, which sits 16 units to the right of the view.
constexpr double kLegendWidth = 250;
constexpr double kBottom = 36;

// Seven colours: index i is used for filter i, and the last one, at index 6, also serves the
// sequence and any out-of-range slot.
const char* const kRuleColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd",
                                    "#ff7f0e", "#8c564b", "#e377c2"};
// Tracks are coloured by object id modulo 10, so ids 3 and 13 share a colour.
const char* const kTrackColours[] = {"#4e79a7", "#59a14f", "#b07aa1", "#76b7b2", "#edc948",
                                     "#9c755f", "#f28e2b", "#bab0ac", "#ff9da7", "#e15759"};

// Maps scene units to screen units. For example, x = 100 gives 44 + 100 * 2 = 244.
double X(double x) {
    return kLeft + x * kScale;
}
double Y(double y) {
    return kTop + y * kScale;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters have no place in XML text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                    out += c;
                }
        }
    }
    return out;
}

// One decimal place keeps the coordinates short.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", v);
    return text;
}

std::string PointsOf(const SHaqPoint* nodes, int count) {
    std::string out;
    // At most kAmfMaxNodes points are written, and a count of zero or less gives an empty list.
    for (int i = 0; i < count && i < kAmfMaxNodes; ++i) {
        out += (i == 0 ? "" : " ") + Num(X(nodes[i].m_x)) + "," + Num(Y(nodes[i].m_y));
    }
    return out;
}

const char* RuleColour(int slot) {
    return kRuleColours[slot >= 0 && slot < 7 ? slot : 6];
}

// Draws a 14-unit shaft from (x, y) along (dx, dy), which is expected to be a unit vector, and
// then an open head at the tip. For dx = 1, dy = 0 the head strokes run from the tip back to (tip
// x - 6, y - 3.6) and (tip x - 6, y + 3.6).
void Arrow(std::ostringstream& svg, double x, double y, double dx, double dy, const char* colour) {
    const double length = 14;
    const double ex = x + dx * length;
    const double ey = y + dy * length;
    svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(y) << "\" x2=\"" << Num(ex) << "\" y2=\""
        << Num(ey) << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n";
    // The head: two short strokes back from the tip.
    const double hx = -dx * 6;
    const double hy = -dy * 6;
    svg << "<polyline points=\"" << Num(ex + hx - hy * 0.6) << "," << Num(ey + hy + hx * 0.6) << " "
        << Num(ex) << "," << Num(ey) << " " << Num(ex + hx + hy * 0.6) << ","
        << Num(ey + hy - hx * 0.6) << "\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"2\"/>\n";
}

// Puts small labels beside their points where no label placed before lies: to the right of
// the point, or further down or up, or to its left near the view's right edge.
class CLabelPlacer {
public:
    // `x` is the text anchor and `y` its baseline; `rightAligned` means the text ends at `x`.
    struct SPlace {
        double x;
        double y;
        bool rightAligned;
    };

    // The text's width is estimated as 0.6 em per character, so "#12" at size 10 is 18 wide and 11
    // high. Each side is tried with vertical shifts 0, 12, -12, 24, and so on up to 60 and -60.
    // Only a box that is actually placed is reserved, so the crowded fallback may overlap later
    // labels too.
    SPlace Place(double px, double py, const std::string& text, double fontSize) {
        const double width = static_cast<double>(text.size()) * fontSize * 0.6;
        const double height = fontSize + 1;
        const double offsets[] = {0, 12, -12, 24, -24, 36, -36, 48, -48, 60, -60};
        for (int side = 0; side < 2; ++side) {
            // The first side tried is the right unless the label would pass the view's right edge
            // (screen x 684); the other side is tried second.
            const bool left = (side == 0) == (px + 9 + width > X(320));
            for (double dy : offsets) {
                const double x0 = left ? px - 9 - width : px + 9;
                const double baseline = py + 4 + dy;
                const SBox box{x0, baseline - fontSize, x0 + width, baseline - fontSize + height};
                if (!Overlaps(box)) {
                    m_boxes.push_back(box);
                    return SPlace{left ? px - 9 : px + 9, baseline, left};
                }
            }
        }
        // Crowded everywhere: on top of the rest, to the right.
        return SPlace{px + 9, py + 4, false};
    }

private:
    struct SBox {
        double x0, y0, x1, y1;
    };
    bool Overlaps(const SBox& b) const {
        for (const SBox& o : m_boxes) {
            // The comparisons are strict, so boxes that only touch do not count as overlapping.
            if (b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) {
                return true;
            }
        }
        return false;
    }
    std::vector<SBox> m_boxes;
};

// Builds one text element at a place returned by Place; a right-aligned place gets text-anchor
// end.
std::string LabelText(const CLabelPlacer::SPlace& at, double fontSize, const char* colour,
                      const std::string& text) {
    std::ostringstream out;
    out << "<text x=\"" << Num(at.x) << "\" y=\"" << Num(at.y) << "\" font-size=\"" << fontSize
        << "\" fill=\"" << colour << "\"" << (at.rightAligned ? " text-anchor=\"end\"" : "") << ">"
        << Escape(text) << "</text>";
    return out.str();
}

}  // namespace

void CSvgPlot::SetTitle(std::string title, std::string subtitle) {
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
}

void CSvgPlot::SetRules(const SRules& rules) {
    m_rules = rules;
}

// Tracks are keyed by the pair (id, unattended), so one id seen both moving and unattended gives
// two tracks. m_trackIndex maps each key to its position in m_tracks, which keeps the order of
// first appearance. A new track always receives its first point, so every track has at least one
// point.
void CSvgPlot::AddPoint(uint32_t objectId, bool unattended, double x, double y) {
    const auto key = std::make_pair(objectId, unattended);
    auto it = m_trackIndex.find(key);
    if (it == m_trackIndex.end()) {
        it = m_trackIndex.emplace(key, m_tracks.size()).first;
        STrack track;
        track.id = objectId;
        track.unattended = unattended;
        m_tracks.push_back(track);
    }
    auto& points = m_tracks[it->second].points;
    // A still object adds nothing to its line.
    if (points.empty() || points.back().first != x || points.back().second != y) {
        points.emplace_back(x, y);
    }
}

// The slot chooses the alert's colour and which legend row counts it.
void CSvgPlot::AddAlert(int slot, double x, double y, std::string label) {
    m_alerts.push_back(SAlert{slot, x, y, std::move(label)});
}

std::string CSvgPlot::Render() const {
    // The canvas is 44 + 640 + 16 + 250 = 950 wide and 64 + 480 + 36 = 580 high.
    const double width = kLeft + kViewWidth + 16 + kLegendWidth;
    const double height = kTop + kViewHeight + kBottom;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(width) << "\" height=\""
        << Num(height) << "\" viewBox=\"0 0 " << Num(width) << " " << Num(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<defs><pattern id=\"hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" "
           "stroke=\"#888888\" stroke-width=\"3\"/></pattern></defs>\n";
    svg << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">"
        << Escape(m_title) << "</text>\n"
        << "<text x=\"" << kLeft << "\" y=\"48\" font-size=\"12\" fill=\"#444444\">"
        << Escape(m_subtitle) << "</text>\n";

    // The view and its grid, every 20 units, numbered every 40.
    svg << "<g id=\"grid\">\n<rect x=\"" << Num(X(0)) << "\" y=\"" << Num(Y(0)) << "\" width=\""
        << Num(kViewWidth) << "\" height=\"" << Num(kViewHeight)
        << "\" fill=\"#f7f7f7\" stroke=\"#333333\"/>\n";
    // Inner lines run at 20 through 300 across and 20 through 220 down; the view's rectangle draws
    // the edges.
    for (int x = 20; x < 320; x += 20) {
        svg << "<line x1=\"" << Num(X(x)) << "\" y1=\"" << Num(Y(0)) << "\" x2=\"" << Num(X(x))
            << "\" y2=\"" << Num(Y(240)) << "\" stroke=\"#dddddd\"/>\n";
    }
    for (int y = 20; y < 240; y += 20) {
        svg << "<line x1=\"" << Num(X(0)) << "\" y1=\"" << Num(Y(y)) << "\" x2=\"" << Num(X(320))
            << "\" y2=\"" << Num(Y(y)) << "\" stroke=\"#dddddd\"/>\n";
    }
    for (int x = 0; x <= 320; x += 40) {
        svg << "<text x=\"" << Num(X(x)) << "\" y=\"" << Num(Y(240) + 16)
            << "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#666666\">" << x << "</text>\n";
    }
    for (int y = 0; y <= 240; y += 40) {
        svg << "<text x=\"" << Num(X(0) - 6) << "\" y=\"" << Num(Y(y) + 4)
            << "\" font-size=\"10\" text-anchor=\"end\" fill=\"#666666\">" << y << "</text>\n";
    }
    svg << "</g>\n";

    svg << "<g id=\"masks\">\n";
    for (const SRuleMask& m : m_rules.masks) {
        const SDwbAmfNonDetectionArea& a = m.setting.m_area;
        svg << "<polygon points=\"" << PointsOf(a.m_nodeList, a.m_numNode)
            << "\" fill=\"url(#hatch)\" fill-opacity=\"0.5\" stroke=\"#666666\" "
               "stroke-dasharray=\"4 3\"/>\n";
        // A mask with no nodes still gets an empty polygon but no label.
        if (a.m_numNode > 0) {
            svg << "<text x=\"" << Num(X(a.m_nodeList[0].m_x) + 4) << "\" y=\""
                << Num(Y(a.m_nodeList[0].m_y) + 14) << "\" font-size=\"11\" fill=\"#444444\">"
                << "mask: " << Escape(m.name) << "</text>\n";
        }
    }
    svg << "</g>\n<g id=\"zones\">\n";
    // Filter i takes colour i, the same index OnHit-style slots use for alerts, so zones, alerts
    // and legend rows match.
    for (size_t i = 0; i < m_rules.filters.size(); ++i) {
        const SDwbAmfFilter& f = m_rules.filters[i].setting.m_filter;
        const char* colour = RuleColour(static_cast<int>(i));
        const std::string label = m_rules.filters[i].name + " (" + RuleEventName(f.m_event) + ")";
        const std::string opacity = m_rules.filters[i].setting.m_active ? "" : " opacity=\"0.4\"";
        // Filters with no nodes are not drawn, but the legend still lists them.
        if (f.m_numNode == 0) {
            continue;
        }
        // A line rule uses its first two nodes. A single node gives a zero-length line with no
        // arrows.
        if (f.m_event == kEventLine) {
            const SHaqPoint& a = f.m_nodeList[0];
            const SHaqPoint& b = f.m_nodeList[f.m_numNode > 1 ? 1 : 0];
            svg << "<g class=\"line\"" << opacity << "><line x1=\"" << Num(X(a.m_x)) << "\" y1=\""
                << Num(Y(a.m_y)) << "\" x2=\"" << Num(X(b.m_x)) << "\" y2=\"" << Num(Y(b.m_y))
                << "\" stroke=\"" << colour << "\" stroke-width=\"3\"/>\n";
            // Arrows across the line for the crossing directions that count: towards the right
            // of the line's first-to-second point for left-to-right.
            const double dx = X(b.m_x) - X(a.m_x);
            const double dy = Y(b.m_y) - Y(a.m_y);
            const double length = std::sqrt(dx * dx + dy * dy);
            if (length > 0) {
                // The normal is (-dy, dx) over the length. From a = (0, 0) to b = (100, 0) it is
                // (0, 1), which points down on screen.
                const double nx = -dy / length;
                const double ny = dx / length;
                const double mx = (X(a.m_x) + X(b.m_x)) / 2;
                const double my = (Y(a.m_y) + Y(b.m_y)) / 2;
                // A direction of 2 omits the arrow along the normal and 1 omits the opposite
                // arrow; any other value draws both.
                if (f.m_direction != 2) {
                    Arrow(svg, mx, my, nx, ny, colour);
                }
                if (f.m_direction != 1) {
                    Arrow(svg, mx, my, -nx, -ny, colour);
                }
            }
            svg << "<text x=\"" << Num(X(a.m_x)) << "\" y=\"" << Num(Y(a.m_y) - 6)
                << "\" font-size=\"12\" font-weight=\"bold\" fill=\"" << colour << "\">"
                << Escape(label) << "</text></g>\n";
        } else {
            // Area labels of odd-indexed filters sit 14 units lower, so zones sharing a first
            // corner do not stack their labels.
            svg << "<g class=\"area\"" << opacity << "><polygon points=\""
                << PointsOf(f.m_nodeList, f.m_numNode) << "\" fill=\"" << colour
                << "\" fill-opacity=\"0.12\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n"
                << "<text x=\"" << Num(X(f.m_nodeList[0].m_x) + 4) << "\" y=\""
                << Num(Y(f.m_nodeList[0].m_y) + 14 + 14.0 * static_cast<double>(i % 2))
                << "\" font-size=\"12\" font-weight=\"bold\" fill=\"" << colour << "\">"
                << Escape(label) << "</text></g>\n";
        }
    }
    // Alert labels first, then the tracks' names, each where no earlier label lies.
    CLabelPlacer placer;
    // Alert labels are placed before any track name so they get first choice of space, even though
    // they are drawn after the tracks. alertLabels[i] belongs to m_alerts[i].
    std::vector<CLabelPlacer::SPlace> alertLabels;
    for (const SAlert& a : m_alerts) {
        alertLabels.push_back(placer.Place(X(a.x), Y(a.y), a.label, 10));
    }
    svg << "</g>\n<g id=\"tracks\">\n";
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const STrack& t = m_tracks[i];
        const char* colour = kTrackColours[t.id % 10];
        std::string points;
        for (const auto& [x, y] : t.points) {
            points += (points.empty() ? "" : " ") + Num(X(x)) + "," + Num(Y(y));
        }
        svg << "<g class=\"track\"><polyline points=\"" << points << "\" fill=\"none\" stroke=\""
            << colour << "\" stroke-width=\"" << (t.unattended ? "3" : "1.6") << "\""
            << (t.unattended ? " stroke-dasharray=\"6 3\"" : "") << "/>\n";
        const auto& first = t.points.front();
        const auto& last = t.points.back();
        // The name uses "u" for unattended and "#" for moving objects, as the legend explains. It
        // is placed 8 units above the track's last point.
        const std::string name = (t.unattended ? "u" : "#") + std::to_string(t.id);
        // A dot marks where the track starts.
        svg << "<circle cx=\"" << Num(X(first.first)) << "\" cy=\"" << Num(Y(first.second))
            << "\" r=\"3\" fill=\"" << colour << "\"/>\n"
            << LabelText(placer.Place(X(last.first), Y(last.second) - 8, name, 10), 10, colour,
                         name)
            << "</g>\n";
    }
    svg << "</g>\n<g id=\"alerts\">\n";
    for (size_t i = 0; i < m_alerts.size(); ++i) {
        const SAlert& a = m_alerts[i];
        const char* colour = RuleColour(a.slot);
        const double x = X(a.x);
        const double y = Y(a.y);
        svg << "<g class=\"alert\"><circle cx=\"" << Num(x) << "\" cy=\"" << Num(y)
            << "\" r=\"7\" fill=\"#ffffff\" fill-opacity=\"0.6\" stroke=\"" << colour
            << "\" stroke-width=\"2.5\"/>\n<circle cx=\"" << Num(x) << "\" cy=\"" << Num(y)
            << "\" r=\"2.5\" fill=\"" << colour << "\"/>\n"
            << LabelText(alertLabels[i], 10, colour, a.label) << "</g>\n";
    }
    svg << "</g>\n";

    // Legend: the rules with their alert counts, then what the marks mean.
    const double lx = kLeft + kViewWidth + 20;
    double ly = kTop + 12;
    svg << "<g id=\"legend\" font-size=\"12\">\n<text x=\"" << Num(lx) << "\" y=\"" << Num(ly)
        << "\" font-weight=\"bold\">Rules (alerts)</text>\n";
    // Counts alerts with a given slot; each legend row scans all alerts.
    auto alertsOf = [&](int slot) {
        int n = 0;
        for (const SAlert& a : m_alerts) {
            n += a.slot == slot ? 1 : 0;
        }
        return n;
    };
    for (size_t i = 0; i < m_rules.filters.size(); ++i) {
        ly += 20;
        const SRuleFilter& r = m_rules.filters[i];
        svg << "<rect x=\"" << Num(lx) << "\" y=\"" << Num(ly - 10) << "\" width=\"12\" "
            << "height=\"12\" fill=\"" << RuleColour(static_cast<int>(i)) << "\"/>\n"
            << "<text x=\"" << Num(lx + 18) << "\" y=\"" << Num(ly) << "\">" << i << " "
            << Escape(r.name) << " - " << RuleEventName(r.setting.m_filter.m_event) << " ("
            << alertsOf(static_cast<int>(i)) << ")</text>\n";
    }
    // The sequence row takes the colour and alert count of slot 6.
    if (m_rules.hasSequence) {
        ly += 20;
        svg << "<rect x=\"" << Num(lx) << "\" y=\"" << Num(ly - 10) << "\" width=\"12\" "
            << "height=\"12\" fill=\"" << RuleColour(6) << "\"/>\n<text x=\"" << Num(lx + 18)
            << "\" y=\"" << Num(ly) << "\">6 " << Escape(m_rules.sequenceName) << " - sequence ("
            << alertsOf(6) << ")</text>\n";
    }
    // The larger step leaves a gap between the rules and the marks key.
    ly += 34;
    svg << "<text x=\"" << Num(lx) << "\" y=\"" << Num(ly)
        << "\" font-weight=\"bold\">Marks</text>\n";
    ly += 20;
    svg << "<polyline points=\"" << Num(lx) << "," << Num(ly - 4) << " " << Num(lx + 24) << ","
        << Num(ly - 4) << "\" stroke=\"#4e79a7\" stroke-width=\"1.6\"/>\n<text x=\"" << Num(lx + 30)
        << "\" y=\"" << Num(ly) << "\">track of a moving object (#id)</text>\n";
    ly += 20;
    svg << "<polyline points=\"" << Num(lx) << "," << Num(ly - 4) << " " << Num(lx + 24) << ","
        << Num(ly - 4) << "\" stroke=\"#4e79a7\" stroke-width=\"3\" stroke-dasharray=\"6 3\"/>\n"
        << "<text x=\"" << Num(lx + 30) << "\" y=\"" << Num(ly)
        << "\">unattended object (u id)</text>\n";
    ly += 20;
    svg << "<circle cx=\"" << Num(lx + 12) << "\" cy=\"" << Num(ly - 4)
        << "\" r=\"7\" fill=\"#ffffff\" stroke=\"#d62728\" stroke-width=\"2.5\"/>\n<text x=\""
        << Num(lx + 30) << "\" y=\"" << Num(ly) << "\">alert, coloured by rule</text>\n";
    ly += 20;
    // The closing line gives totals; alerts include those from slots with no legend row.
    svg << "<text x=\"" << Num(lx) << "\" y=\"" << Num(ly) << "\" fill=\"#444444\">"
        << m_tracks.size() << " tracks, " << m_alerts.size() << " alerts</text>\n</g>\n";
    svg << "</svg>\n";
    return svg.str();
}

// The file is written binary and truncated. The state is checked again after close, so errors that
// only surface when the data is flushed are reported too. `error` must not be null.
bool CSvgPlot::Write(const std::string& path, std::string* error) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    out << Render();
    out.close();
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace qcli
