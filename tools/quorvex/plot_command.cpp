// quorvex plot: a camera's recording of a time range drawn as an SVG: the rules' zones, every
// track, every alert.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "catalogue_view.h"
#include "cli_context.h"
#include "commands.h"
#include "frame_analysis.h"
#include "plot_options.h"
#include "recording_frames.h"
#include "rule_engines.h"
#include "rules_source.h"
#include "svg_plot.h"
#include "time_text.h"

namespace qcli {

// Order: log, range, catalogue, rules file, device, package, engine check, then a frame-by-frame
// pass that feeds the plot before it is written. Each step stops with its own error.
int RunPlot(CCliContext& context, const SPlotOptions& o, std::vector<SFoundAlert>* found) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    int64_t from = -1;
    int64_t to = -1;
    if (!ParseRange(o, &from, &to, &error)) {
        return Fail(error);
    }
    CSaveMeta* catalogue = context.Catalogue(o.db, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    SRules rules;
    // Rules are in use when either source is given. With both, the file is read first and the
    // package is read into the same SRules afterwards.
    const bool withRules = !o.rulesFile.empty() || o.package >= 0;
    if (!o.rulesFile.empty() && !CRulesSource::FromFile(o.rulesFile, &rules, &error)) {
        return Fail(error);
    }
    SDeviceRef device;
    if (!CCatalogueView::Resolve(*catalogue, o.device, o.deviceId, &device, &error)) {
        return Fail(error);
    }
    // The package is read after Resolve because it needs the resolved device id.
    if (o.package >= 0 && !CRulesSource::FromPackage(*catalogue, static_cast<int>(device.deviceId),
                                                     o.package, &rules, &error)) {
        return Fail(error);
    }
    // The rules are checked as they go into the engines.
    CRuleEngines engines(context.Quorvex());
    // Without rules, the engines stay unloaded and the analysis gets null rules, so only tracks
    // are drawn.
    if (withRules) {
        SRulesError fault;
        if (engines.Load(rules, 0, 1, &fault) != QVX_OK) {
            return Fail(CRulesSource::Describe(
                o.rulesFile.empty() ? "package " + std::to_string(o.package) : o.rulesFile, fault));
        }
    }
    CRecordingFrames frames(*catalogue, o.root);
    if (!frames.Open(device, from, to, &error)) {
        return Fail(error);
    }
    CSvgPlot plot;
    plot.SetRules(rules);
    CFrameAnalysis analysis(context.Quorvex(), withRules ? &rules : nullptr, engines.Slots());
    std::vector<SFoundAlert> alerts;
    int64_t first = -1;
    int64_t last = -1;
    long count = 0;
    for (;;) {
        META_DATA frame{};
        const int rc = frames.Next(&frame, &error);
        if (rc == QVX_END_OF_RECORD) {
            break;
        }
        if (rc != QVX_OK) {
            return Fail(error);
        }
        // Frames are counted and their times taken before analysis, so frames skipped below still
        // count in the range and the frame total.
        ++count;
        first = first < 0 ? frame.m_recvTime : first;
        last = frame.m_recvTime;
        SFrameObjects objects;
        const size_t before = alerts.size();
        // A frame the analysis rejects, or one with a zero grid dimension, adds no points; the
        // zero check also keeps the division below safe.
        if (!analysis.Run(frame, &objects, &alerts) || objects.gridWidth == 0 ||
            objects.gridHeight == 0) {
            continue;
        }
        // Grid coordinates are scaled to a 320x240 canvas. For a 64x48 grid, sx = 5; a box
        // spanning 10..14 has its centre at 12, which lands at x = 60.
        const double sx = 320.0 / objects.gridWidth;
        const double sy = 240.0 / objects.gridHeight;
        // Every block type other than 0x1001 is drawn as unattended.
        const bool unattended = objects.blockType != 0x1001;
        for (const SHaqMetaBinaryObjectData& ob : objects.objects) {
            plot.AddPoint(ob.m_objectId, unattended, (ob.m_boxX1 + ob.m_boxX2) / 2.0 * sx,
                          (ob.m_boxY1 + ob.m_boxY2) / 2.0 * sy);
        }
        // Only the alerts this frame added, from index before onward, are drawn.
        for (size_t i = before; i < alerts.size(); ++i) {
            const SFoundAlert& a = alerts[i];
            // The label holds the rule, the first ten characters of the alert's clock, then "#id"
            // for an object or "n=detail" for a count.
            const std::string label =
                a.rule + " " + CTimeText::FormatClock(a.sec, a.msec).substr(0, 10) +
                (a.entry.m_objectId != 0 ? " #" + std::to_string(a.entry.m_objectId)
                                         : " n=" + std::to_string(a.entry.m_detail));
            double x = a.entry.m_x * 320.0 / a.gridWidth;
            double y = a.entry.m_y * 240.0 / a.gridHeight;
            if (a.entry.m_objectId == 0) {
                // A count has no position: it is marked at the first point of its area.
                const auto& f =
                    rules.filters[static_cast<size_t>(std::min(a.slot, 5))].setting.m_filter;
                x = f.m_nodeList[0].m_x;
                y = f.m_nodeList[0].m_y;
            }
            plot.AddAlert(a.slot, x, y, label);
        }
    }
    // An empty range is a failure, and no SVG is written.
    if (count == 0) {
        return Fail("no frames of " + device.name + " in the range");
    }
    std::string title = device.name + " (device id " + std::to_string(device.deviceId) + ")";
    std::string subtitle = CTimeText::Format(first) + " .. " + CTimeText::Format(last) + ", " +
                           std::to_string(count) + " frames";
    if (withRules) {
        // The subtitle names the package number, or only the rules file's base name.
        subtitle += ", rules: " + (o.rulesFile.empty()
                                       ? "package " + std::to_string(o.package)
                                       : std::filesystem::path(o.rulesFile).filename().string());
    }
    plot.SetTitle(title, subtitle);
    if (!plot.Write(o.out, &error)) {
        return Fail(error);
    }
    std::printf("wrote %s: %zu tracks, %zu alerts, %ld frames (%s .. %s)\n",
                ShownPath(o.out).c_str(), plot.TrackCount(), plot.AlertCount(), count,
                CTimeText::Format(first).c_str(), CTimeText::Format(last).c_str());
    if (found != nullptr) {
        *found = alerts;
    }
    return kExitOk;
}

// Each bound stays -1 when its text is empty. A range with to before from is refused; equal bounds
// pass.
bool ParseRange(const SRecordingOptions& o, int64_t* from, int64_t* to, std::string* error) {
    *from = -1;
    *to = -1;
    // Each pair holds a copy of the option text and the pointer that receives its parsed value.
    for (const auto& [text, out] : {std::make_pair(o.from, from), std::make_pair(o.to, to)}) {
        if (!text.empty() && !CTimeText::Parse(text, out)) {
            *error = "cannot read the time \"" + text +
                     "\" (2024-05-01 10:00:00, 10:00:00, @seconds, now, -10m)";
            return false;
        }
    }
    if (*from >= 0 && *to >= 0 && *to < *from) {
        *error = "the range ends before it starts";
        return false;
    }
    return true;
}

void AddRecordingOptions(CLI::App* sub, SRecordingOptions* o) {
    // --db and --root can also come from QUORVEX_DB and QUORVEX_ROOT; --root defaults to
    // "recordings".
    sub->add_option("--db", o->db, "database: connection string or `quorvex db` folder")
        ->envname("QUORVEX_DB");
    sub->add_option("--root", o->root, "root folder of the recordings")
        ->envname("QUORVEX_ROOT")
        ->capture_default_str();
    sub->add_option("--device", o->device, "the camera's device name");
    sub->add_option("--device-id", o->deviceId, "the camera's device id");
    sub->add_option("--from", o->from, "start: 2024-05-01 10:00:00, 10:00:00, @seconds, -10m");
    sub->add_option("--to", o->to, "end, the same forms");
}

void AddPlotCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SPlotOptions>();
    CLI::App* plot =
        app.add_subcommand("plot", "draw a camera's recording as an SVG: zones, tracks and alerts");
    AddRecordingOptions(plot, o.get());
    plot->add_option("--rules", o->rulesFile, "rules file whose zones are drawn and evaluated");
    plot->add_option("--package", o->package, "or a stored package of the camera");
    plot->add_option("--out", o->out, "the SVG file")->capture_default_str();
    // The plot command has no use for the alerts, so nothing is collected.
    plot->callback([&context, o]() { context.exitCode = RunPlot(context, *o, nullptr); });
}

}  // namespace qcli
