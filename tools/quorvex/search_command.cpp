// quorvex search: rules re-run over a camera's recordings with the library's fast search.
#include <quorvex/alarm_search.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "catalogue_view.h"
#include "cli_context.h"
#include "commands.h"
#include "interrupt.h"
#include "recording_frames.h"
#include "rule_engines.h"
#include "rules_source.h"
#include "search_options.h"
#include "time_text.h"

namespace qcli {

namespace {

// What the search's callbacks gather.
struct SSearchSink {
    // Filters are looked up by hit slot in these rules to name each alert; RunSearch points it at
    // its own local rules, which outlive every pass.
    const SRules* rules = nullptr;
    // The grid defaults to 160 x 120 and is replaced by the first frame of the range that reports
    // a nonzero grid; every alert carries the grid in force when it was found.
    uint16_t gridWidth = 160;
    uint16_t gridHeight = 120;
    // Alerts from every pass land here in arrival order; RunSearch sorts them once all passes end.
    std::vector<SFoundAlert> alerts;
    // Set only while a pass is being set up and run, so OnProgress can cancel that pass; null
    // between passes.
    CAlarmSearch* search = nullptr;
    bool progressBar = false;
    // The searched range's bounds; `to` is exclusive, and together they turn a frame time into a
    // fraction of the range.
    int64_t from = 0;
    int64_t to = 0;
    // Passes made (two when moving and unattended filters are searched apart) and this one.
    int passes = 1;
    // Zero-based index of the running pass, used to place its share on the single progress bar.
    int pass = 0;
};

// Turns a library hit into an SFoundAlert. A slot equal to kAmfComboSlot is named after the
// sequence, and a slot inside the filter list after that filter. Any other slot still records the
// alert, with an empty rule and event.
void OnHit(void* user, const SAlarmSearchHit* hit) {
    auto* sink = static_cast<SSearchSink*>(user);
    SFoundAlert a;
    a.slot = hit->slot;
    if (hit->slot == kAmfComboSlot) {
        a.rule = sink->rules->sequenceName;
        a.event = "sequence";
    } else if (hit->slot >= 0 && static_cast<size_t>(hit->slot) < sink->rules->filters.size()) {
        const SRuleFilter& rule = sink->rules->filters[static_cast<size_t>(hit->slot)];
        a.rule = rule.name;
        a.event = RuleEventName(rule.setting.m_filter.m_event);
    }
    a.sec = hit->frameSec;
    // Only the remainder below 1000 is kept, so a value of 1250 is stored as 250.
    a.msec = hit->frameMsec % 1000;
    a.recvTime = static_cast<int32_t>(hit->recvTime);
    a.gridWidth = sink->gridWidth;
    a.gridHeight = sink->gridHeight;
    a.entry = hit->entry;
    sink->alerts.push_back(a);
}

// Runs on each progress report from the library. The Ctrl-C check comes before the progress-bar
// test, so an interrupt cancels the search even under --json or --quiet.
void OnProgress(void* user, const SAlarmSearchProgress* progress) {
    auto* sink = static_cast<SSearchSink*>(user);
    if (CInterrupt::Requested() && sink->search != nullptr) {
        sink->search->Cancel();
    }
    if (!sink->progressBar) {
        return;
    }
    double done = 0;
    // This is the fraction of the range covered up to the last frame's time. It stays 0 before any
    // frame and when the range is empty or reversed.
    if (progress->lastFrameTime != 0 && sink->to > sink->from) {
        done = static_cast<double>(static_cast<int64_t>(progress->lastFrameTime) - sink->from) /
               static_cast<double>(sink->to - sink->from);
    }
    // Each pass fills an equal share of the bar. For example, the second of two passes at half its
    // range gives (0.5 + 1) / 2 = 0.75.
    done = (std::clamp(done, 0.0, 1.0) + sink->pass) / sink->passes;
    constexpr int kWidth = 30;
    // The result is rounded to whole cells, so 0.75 of 30 cells gives 23 '#' and 7 '.'.
    const int filled = static_cast<int>(done * kWidth + 0.5);
    // The leading carriage return makes each report overwrite the same stderr line.
    std::fprintf(stderr, "\r[%s%s] %3.0f%%  %lld frames  %lld alerts",
                 std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(),
                 done * 100.0, static_cast<long long>(progress->frames),
                 static_cast<long long>(sink->alerts.size()));
    std::fflush(stderr);
}

// Starts from default settings and copies at most six filters and six masks; any rules beyond six
// are not searched. The combination is set only when the rules have a sequence.
void ToSettings(const SRules& rules, SAlarmSearchSettings* settings) {
    *settings = SAlarmSearchSettings();
    for (size_t i = 0; i < rules.filters.size() && i < 6; ++i) {
        settings->filters[i] = rules.filters[i].setting;
    }
    for (size_t i = 0; i < rules.masks.size() && i < 6; ++i) {
        settings->masks[i] = rules.masks[i].setting;
    }
    if (rules.hasSequence) {
        settings->combo = rules.sequence;
    }
}

}  // namespace

// Checks every input before searching: the log, the range, one rules source, the catalogue, the
// device, and the rules through the library's engines. It then opens the range's frames, runs one
// search per engine half, and prints the sorted alerts. The return value is the process exit code.
int RunSearch(CCliContext& context, const SSearchOptions& o, std::vector<SFoundAlert>* found) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    int64_t from = -1;
    int64_t to = -1;
    if (!ParseRange(o, &from, &to, &error)) {
        return Fail(error);
    }
    // Both --rules and --package together fail, and so does giving neither.
    if (o.rulesFile.empty() == (o.package < 0)) {
        return Fail("search needs --rules FILE or --package N");
    }
    CSaveMeta* catalogue = context.Catalogue(o.db, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    SDeviceRef device;
    if (!CCatalogueView::Resolve(*catalogue, o.device, o.deviceId, &device, &error)) {
        return Fail(error);
    }
    SRules rules;
    // Used only to name where a rule fault lies in the message built by Describe.
    const std::string source =
        o.rulesFile.empty() ? "package " + std::to_string(o.package) : o.rulesFile;
    if (!o.rulesFile.empty()
            ? !CRulesSource::FromFile(o.rulesFile, &rules, &error)
            : !CRulesSource::FromPackage(*catalogue, static_cast<int>(device.deviceId), o.package,
                                         &rules, &error)) {
        return Fail(error);
    }
    // The library's checks first, with the rule at fault named (the search would only give
    // the code).
    CRuleEngines engines(context.Quorvex());
    SRulesError fault;
    // A fault here is reported with its rule and position, before any recording is read.
    if (engines.Load(rules, 0, 1, &fault) != QVX_OK) {
        return Fail(CRulesSource::Describe(source, fault));
    }
    // The range: what the catalogue holds of it, and the grid of its frames.
    CRecordingFrames frames(*catalogue, o.root);
    if (!frames.Open(device, from, to, &error)) {
        return Fail(error);
    }
    const std::vector<SDwbRecItem>& items = frames.Items();
    // `end` is exclusive. With --to, it is to + 1. Without it, it is one past the latest EndTime
    // of all items, so items ending at 100 and 250 give 251.
    const int64_t start = from >= 0 ? from : items.front().StartTime;
    int64_t end = to >= 0 ? to + 1 : items.front().EndTime + 1;
    for (const SDwbRecItem& item : items) {
        end = to >= 0 ? end : std::max<int64_t>(end, item.EndTime + 1);
    }
    SSearchSink sink;
    sink.rules = &rules;
    sink.from = start;
    sink.to = end;
    sink.progressBar = !o.json && !o.quiet && isatty(STDERR_FILENO) != 0;
    // Frames are read only until one reports a nonzero grid; when none does, the 160 x 120 default
    // stays.
    for (META_DATA frame{}; frames.Next(&frame, &error) == QVX_OK;) {
        uint16_t type = 0;
        if (CMetaDataFile::GetFrameGrid(frame, &sink.gridWidth, &sink.gridHeight, &type) &&
            sink.gridWidth != 0 && sink.gridHeight != 0) {
            break;
        }
    }

    // One search per engine: moving filters (with the sequence), unattended filters.
    std::vector<SRules> halves;
    // The first half holds the moving filters with the sequence. It is also kept when there are no
    // unattended filters, so there is always at least one pass and at most two.
    if (CRuleEngines::HasMoving(rules) || !CRuleEngines::HasUnattended(rules)) {
        halves.push_back(CRuleEngines::Half(rules, false));
    }
    if (CRuleEngines::HasUnattended(rules)) {
        halves.push_back(CRuleEngines::Half(rules, true));
    }
    // Installed before the passes so Ctrl-C during a pass reaches OnProgress instead of ending the
    // process.
    CInterrupt::Install();
    sink.passes = static_cast<int>(halves.size());
    bool cancelled = false;
    int64_t framesSearched = 0;
    int filesSkipped = 0;
    const std::string root = o.root;
    for (size_t h = 0; h < halves.size() && !cancelled; ++h) {
        // Each pass gets a fresh search object. A cancelled pass stops the loop, so the later half
        // never runs.
        CAlarmSearch search;
        sink.search = &search;
        sink.pass = static_cast<int>(h);
        SAlarmSearchSettings settings;
        ToSettings(halves[h], &settings);
        int rc = search.SetCamera(catalogue, device.deviceId, device.storageId, root.c_str());
        if (rc == QVX_OK) {
            rc = search.SetSettings(settings);
        }
        search.SetCallbacks(OnHit, OnProgress, &sink);
        // The last log line is taken before Run, so a failure can quote a line only when the
        // search itself logged something new.
        const std::string before = context.LastLogLine();
        if (rc == QVX_OK) {
            rc = search.Run(static_cast<long>(start), static_cast<long>(end));
        }
        // Cleared before `search` goes out of scope, so the sink never holds a pointer to a
        // destroyed object.
        sink.search = nullptr;
        // This result is counted as cancellation: the alerts found so far are still printed, and
        // the exit code becomes kExitInterrupted.
        if (rc == QVX_NOW_PAUSING) {
            cancelled = true;
        } else if (rc != QVX_OK) {
            // Ends the unfinished progress line so the error starts on its own line.
            if (sink.progressBar) {
                std::fprintf(stderr, "\n");
            }
            const std::string said = context.LastLogLine();
            return Fail("the search failed: " + (said != before ? said + " " : std::string()) +
                        "(" + CodeText(rc) + ")");
        }
        const SAlarmSearchProgress progress = search.Progress();
        // Both passes cover the same frames, so the maximum is kept and not the sum.
        framesSearched = std::max<int64_t>(framesSearched, progress.frames);
        filesSkipped = std::max(filesSkipped, progress.filesSkipped);
    }
    if (sink.progressBar) {
        // The final bar is drawn full even after a cancel, and its label says which case applies.
        std::fprintf(stderr, "\r[%s] %s  %lld frames  %zu alerts\n", std::string(30, '#').c_str(),
                     cancelled ? "cancelled" : "100%", static_cast<long long>(framesSearched),
                     sink.alerts.size());
    }
    // The two passes' alerts in recorded order; within a frame by slot.
    std::stable_sort(sink.alerts.begin(), sink.alerts.end(),
                     [](const SFoundAlert& a, const SFoundAlert& b) {
                         // Sorted by receive time, then frame second and millisecond, then slot.
                         // The stable sort keeps arrival order for fully equal keys.
                         if (a.recvTime != b.recvTime) {
                             return a.recvTime < b.recvTime;
                         }
                         if (a.sec != b.sec) {
                             return a.sec < b.sec;
                         }
                         if (a.msec != b.msec) {
                             return a.msec < b.msec;
                         }
                         return a.slot < b.slot;
                     });
    if (o.json) {
        std::printf("%s\n", CFrameAnalysis::ToJson(sink.alerts).dump(2).c_str());
    } else {
        if (!o.quiet) {
            CFrameAnalysis::PrintTable(sink.alerts);
        }
        // `end - 1` shows the last second that was included, because `end` is exclusive.
        std::printf("%zu alerts in %lld frames of %s from %s to %s%s\n", sink.alerts.size(),
                    static_cast<long long>(framesSearched), device.name.c_str(),
                    CTimeText::Format(start).c_str(), CTimeText::Format(end - 1).c_str(),
                    cancelled ? " (cancelled by Ctrl-C)" : "");
    }
    // The alerts are handed back even when some files could not be read.
    if (found != nullptr) {
        *found = sink.alerts;
    }
    // Unreadable files make the exit code a failure, even though the printed alerts stand.
    if (filesSkipped > 0) {
        // The alerts of the sound files stand; the damaged ones are named in the log.
        return Fail(std::to_string(filesSkipped) + " data file" + (filesSkipped == 1 ? "" : "s") +
                    " of the range could not be read: " + context.LastLogLine());
    }
    return cancelled ? kExitInterrupted : kExitOk;
}

// The options live in a shared_ptr captured by the callback, so they outlive this function. CLI11
// fills them during parsing, before the callback runs.
void AddSearchCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SSearchOptions>();
    CLI::App* search = app.add_subcommand(
        "search", "run rules over a camera's recordings and list every alert they give");
    AddRecordingOptions(search, o.get());
    search->add_option("--rules", o->rulesFile, "rules file");
    search->add_option("--package", o->package, "or a stored package of the camera");
    search->add_flag("--json", o->json, "the alerts as JSON on standard output");
    search->add_flag("--quiet", o->quiet, "no progress bar and no table, only the count");
    search->callback([&context, o]() { context.exitCode = RunSearch(context, *o, nullptr); });
}

}  // namespace qcli
