// quorvex demo: the library's whole job at once. A private database and the camera simulator
// playing a scripted minute are started; the minute is recorded with pre-alarm while its
// alarms are shown live, replayed forward and backward, searched, and the alerts are printed
// beside the ones derived by hand for the scenario; the plot and the alerts' JSON go into the
// output folder. Everything the demo starts, it stops.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_context.h"
#include "commands.h"
#include "interrupt.h"
#include "play_options.h"
#include "plot_options.h"
#include "record_options.h"
#include "search_options.h"
#include "time_text.h"

namespace qcli {

namespace {

namespace fs = std::filesystem;

// Empty helper paths mean the default found beside the program. The output folder defaults to
// demo-output under the working folder.
struct SDemoOptions {
    std::string out = "demo-output";
    std::string camsim;
    std::string scenario;
    std::string rules;
    bool keepDatabase = false;
};

// An alert as the scenario file states it, and whether each road found it.
struct SExpected {
    int64_t t = 0;  // ms after the scenario's start
    int slot = 0;
    uint32_t object = 0;
    bool hasDetail = false;
    int32_t detail = 0;
    bool hasStay = false;
    int32_t stay = 0;
    // live and search are the marks Compare sets, one for each road; both start false.
    bool live = false;
    bool search = false;
};

// A path given on the command line wins. Otherwise the first existing candidate is used, or an
// empty string when none exists.
std::string Helper(const std::string& given, std::initializer_list<std::string> candidates) {
    return !given.empty() ? given : CCliContext::FindBeside(candidates);
}

// The database script, the simulator and the scenario, where an install or a build puts them.
std::string ServerScript() {
    return CCliContext::FindBeside({"quorvex-pg-server", QUORVEX_SOURCE_DIR "/scripts/pg-server"});
}

bool LoadExpected(const std::string& scenario, std::vector<SExpected>* expected, std::string* name,
                  std::string* error) {
    std::ifstream in(scenario);
    // Parsing without exceptions turns a missing or malformed file into a discarded value, which
    // is checked next.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = scenario + ": not a scenario file";
        return false;
    }
    *name = doc.value("name", std::string("scenario"));
    // A missing or non-object "expected" member gives no alerts, and the empty check below then
    // fails.
    const nlohmann::json alerts = doc.contains("expected") && doc["expected"].is_object()
                                      ? doc["expected"].value("alerts", nlohmann::json::array())
                                      : nlohmann::json::array();
    for (const nlohmann::json& a : alerts) {
        SExpected e;
        e.t = a.value("t", 0LL);
        const nlohmann::json slot = a.value("slot", nlohmann::json(0));
        // A slot given as a string stands for kAmfComboSlot; a missing slot is 0.
        e.slot = slot.is_string() ? kAmfComboSlot : slot.get<int>();
        e.object = a.value("object", 0u);
        // hasDetail and hasStay record whether the scenario states each field, so Matches compares
        // a field only when it was stated.
        if (a.contains("detail")) {
            e.hasDetail = true;
            e.detail = a["detail"].get<int32_t>();
        }
        if (a.contains("stay_ms")) {
            e.hasStay = true;
            e.stay = a["stay_ms"].get<int32_t>();
        }
        expected->push_back(e);
    }
    if (expected->empty()) {
        *error = scenario + ": no expected alerts to compare with";
        return false;
    }
    return true;
}

// Milliseconds of scenario time at camera time 0: from the simulator's own list of the
// scenario's parts, whose first line is "t=T SEC.MSEC ...".
bool ScenarioStart(const std::string& camsim, const std::string& scenario, int64_t* startMs,
                   std::string* error) {
    CChildProcess list;
    // The simulator runs here only to list frames, with its output captured. It is stopped once
    // the first line is read or 10 s have passed.
    if (!list.Start({camsim, "--scenario", scenario, "--list-frames"}, true, false, true, error)) {
        return false;
    }
    std::string line;
    const bool got = list.ReadLine(&line, 10000);
    list.Stop(1000);
    long long t = 0;
    unsigned long long sec = 0;
    unsigned msec = 0;
    if (!got || std::sscanf(line.c_str(), "t=%lld %llu.%u", &t, &sec, &msec) != 3) {
        *error = "cannot read the scenario's frames from " + camsim;
        return false;
    }
    *startMs = static_cast<int64_t>(sec) * 1000 + msec - t;
    return true;
}

bool Matches(const SExpected& e, const SFoundAlert& a, int64_t startMs) {
    // The alert's time is converted to milliseconds from the scenario's start and must equal the
    // expected time exactly.
    const int64_t t = static_cast<int64_t>(a.sec) * 1000 + a.msec - startMs;
    return t == e.t && a.slot == e.slot && a.entry.m_objectId == e.object &&
           (!e.hasDetail || a.entry.m_detail == e.detail) &&
           (!e.hasStay || a.entry.m_stayMs == e.stay);
}

// Marks the expected alerts found and returns how many found ones were not expected.
size_t Compare(std::vector<SExpected>& expected, const std::vector<SFoundAlert>& found,
               int64_t startMs, bool SExpected::*mark) {
    size_t unexpected = 0;
    for (const SFoundAlert& a : found) {
        bool known = false;
        for (SExpected& e : expected) {
            // One found alert may mark several expected ones; it counts as unexpected only when it
            // matches none.
            if (Matches(e, a, startMs)) {
                e.*mark = true;
                known = true;
            }
        }
        unexpected += known ? 0 : 1;
    }
    return unexpected;
}

int RunDemo(CCliContext& context, const SDemoOptions& o) {
    // Line buffering makes each progress line appear at once, even when standard output is a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    const std::string camsim = Helper(o.camsim, {"quorvex-camsim", "../camsim/quorvex-camsim"});
    const std::string scenario = Helper(
        o.scenario, {"../share/quorvex/demo.json", QUORVEX_SOURCE_DIR "/scenarios/demo.json"});
    const std::string rules = Helper(
        o.rules,
        {"../share/quorvex/demo-rules.json", QUORVEX_SOURCE_DIR "/tools/quorvex/demo-rules.json"});
    const std::string script = ServerScript();
    // All four helpers must be found before anything is started.
    if (camsim.empty() || scenario.empty() || rules.empty() || script.empty()) {
        return Fail(
            "the demo needs quorvex-camsim, demo.json, demo-rules.json and "
            "quorvex-pg-server beside the program (cmake --install, or the build tree)");
    }
    std::vector<SExpected> expected;
    std::string name;
    int64_t startMs = 0;
    // The expected alerts and the scenario's start are read before the database is created, so a
    // bad scenario starts nothing.
    if (!LoadExpected(scenario, &expected, &name, &error) ||
        !ScenarioStart(camsim, scenario, &startMs, &error)) {
        return Fail(error);
    }
    std::error_code ec;
    fs::create_directories(o.out, ec);
    // The output folder is made absolute so that the database and recording paths do not depend on
    // any child's working folder.
    const std::string out = fs::absolute(o.out, ec).string();
    const std::string dbFolder = out + "/db";
    const std::string root = out + "/recordings";
    std::printf("quorvex demo: scenario \"%s\", results in %s\n\n", name.c_str(),
                ShownPath(out).c_str());

    // 1. The database.
    std::printf("1. database: a private PostgreSQL in %s\n", ShownPath(dbFolder).c_str());
    {
        CChildProcess start;
        // The start script runs in its own group with its output discarded, and it must exit 0.
        if (!start.Start({script, "start", dbFolder}, false, true, true, &error) ||
            start.Wait() != 0) {
            return Fail("cannot start the database in " + dbFolder +
                        (error.empty() ? "" : ": " + error));
        }
    }
    // This object is declared after the database started. Its destructor stops the database on
    // every return below, unless --keep-database was given.
    struct SDatabaseStop {
        std::string script, folder;
        bool keep;
        ~SDatabaseStop() {
            if (!keep) {
                CChildProcess child;
                std::string e;
                if (child.Start({script, "stop", folder}, false, true, false, &e)) {
                    child.Wait();
                }
                std::printf("stopped the database\n");
            }
        }
    } stopDatabase{script, dbFolder, o.keepDatabase};

    // 2. The camera. It stops by itself after two minutes should this program die.
    CChildProcess camera;
    // Output is captured because the port the simulator listens on is read back from its output
    // below.
    if (!camera.Start({camsim, "--scenario", scenario, "--port", "0", "--seconds", "120"}, true,
                      false, true, &error)) {
        return Fail("cannot start the simulator: " + error);
    }
    std::string line;
    unsigned port = 0;
    // Lines are read until one states the port. Each read may wait 10 s, and the end of output
    // leaves port at 0.
    while (port == 0 && camera.ReadLine(&line, 10000)) {
        std::sscanf(line.c_str(), "quorvex-camsim listening on 127.0.0.1:%u", &port);
    }
    if (port == 0) {
        return Fail("the simulator did not say its port");
    }
    std::printf("2. camera: quorvex-camsim playing %s on 127.0.0.1:%u\n",
                ShownPath(scenario).c_str(), port);

    // 3. Record the minute; the recording starts after 5 s and takes those 5 s with it.
    std::printf("3. record: 61 s with 5 s of pre-alarm, live alarms of %s\n",
                ShownPath(rules).c_str());
    SRecordOptions rec;
    rec.db = dbFolder;
    rec.camera = "127.0.0.1:" + std::to_string(port);
    rec.device = "Demo";
    rec.deviceId = 1;
    rec.root = root;
    rec.seconds = 61;
    rec.preAlarm = 5;
    rec.rulesFile = rules;
    SRecordResult recorded;
    int rc = RunRecord(context, rec, &recorded);
    // The camera is stopped whether or not the recording succeeded.
    camera.Stop(2000);
    std::printf("stopped the camera\n");
    if (rc != kExitOk) {
        return rc;
    }
    if (recorded.interrupted) {
        std::printf("interrupted\n");
        return kExitInterrupted;
    }

    // The steps after the recording read only its own range: a demo folder kept from an
    // earlier run holds that run's recording too.
    const std::string from = "@" + std::to_string(recorded.streamStart - 1);
    const std::string to = "@" + std::to_string(recorded.end + 1);

    // 4. Replay, forward and backward.
    std::printf("4. replay:\n");
    SPlayOptions play;
    play.db = dbFolder;
    play.root = root;
    play.device = "Demo";
    play.from = from;
    play.to = to;
    play.step = true;
    play.quiet = true;
    SPlayResult forward;
    SPlayResult backward;
    if ((rc = RunPlay(context, play, &forward)) != kExitOk) {
        return rc;
    }
    // The same options are reused for the backward pass; only the direction changes.
    play.backward = true;
    if ((rc = RunPlay(context, play, &backward)) != kExitOk) {
        return rc;
    }

    // 5. Search the recording with the same rules.
    std::printf("5. search:\n");
    SSearchOptions search;
    search.db = dbFolder;
    search.root = root;
    search.device = "Demo";
    search.from = from;
    search.to = to;
    search.rulesFile = rules;
    search.quiet = true;
    std::vector<SFoundAlert> found;
    if ((rc = RunSearch(context, search, &found)) != kExitOk) {
        return rc;
    }

    // 6. Beside the alerts derived by hand.
    const size_t unexpectedLive = Compare(expected, recorded.alerts, startMs, &SExpected::live);
    const size_t unexpectedSearch = Compare(expected, found, startMs, &SExpected::search);
    std::printf("6. alerts: expected (derived by hand in %s) beside found\n",
                ShownPath(scenario).c_str());
    std::printf("   %8s  %4s  %-12s %6s  %-14s  %-5s %-6s\n", "t (s)", "slot", "rule", "object",
                "detail", "live", "search");
    size_t missing = 0;
    size_t missingLive = 0;
    for (const SExpected& e : expected) {
        std::string rule;
        std::string event;
        // The rule and event names come from the last found alert with the same slot; they stay
        // empty when the search found none there.
        for (const SFoundAlert& a : found) {
            if (a.slot == e.slot) {
                rule = a.rule;
                event = a.event;
            }
        }
        // For example, a stay of 12500 ms prints "stay 12 s". A detail of 1 prints left-to-right,
        // and any other value prints right-to-left.
        std::string detail = e.hasStay     ? "stay " + std::to_string(e.stay / 1000) + " s"
                             : e.hasDetail ? (e.detail == 1 ? "left-to-right" : "right-to-left")
                                           : "";
        std::printf("   %8.1f  %4d  %-12s %6u  %-14s  %-5s %-6s\n", e.t / 1000.0, e.slot,
                    rule.c_str(), e.object, detail.c_str(), e.live ? "yes" : "NO",
                    e.search ? "yes" : "NO");
        // An expected alert counts as missing for each road that did not mark it.
        missing += e.search ? 0 : 1;
        missingLive += e.live ? 0 : 1;
    }
    std::printf("   search: %zu of %zu expected alerts, %zu others; live: %zu of %zu, %zu others\n",
                expected.size() - missing, expected.size(), unexpectedSearch,
                expected.size() - missingLive, expected.size(), unexpectedLive);

    // 7. The files.
    std::printf("7. files:\n");
    SPlotOptions plot;
    plot.db = dbFolder;
    plot.root = root;
    plot.device = "Demo";
    plot.from = from;
    plot.to = to;
    plot.rulesFile = rules;
    plot.out = out + "/plot.svg";
    // No result is taken from the plot, only the file it writes.
    if ((rc = RunPlot(context, plot, nullptr)) != kExitOk) {
        return rc;
    }
    const std::string alertsPath = out + "/alerts.json";
    std::ofstream alerts(alertsPath, std::ios::trunc);
    alerts << CFrameAnalysis::ToJson(found).dump(2) << "\n";
    // The stream is checked after writing, so a failed open and a failed write both give this
    // error.
    if (!alerts) {
        return Fail("cannot write " + alertsPath);
    }
    std::printf("wrote %s: %zu alerts\n", ShownPath(alertsPath).c_str(), found.size());
    std::printf("open %s in a browser to see the tracks, zones and alerts\n",
                ShownPath(plot.out).c_str());
    // Both roads must give the scenario's alerts: the live one is what a recorder shows as it
    // happens, the search what it finds afterwards.
    if (missing > 0 || unexpectedSearch > 0) {
        // The search is checked first; when both roads differ, only the search's difference is
        // reported.
        return Fail("the search's alerts differ from the scenario's: " + std::to_string(missing) +
                    " missing, " + std::to_string(unexpectedSearch) + " unexpected");
    }
    // The live alarms are checked only after the search has matched the scenario.
    if (missingLive > 0 || unexpectedLive > 0) {
        return Fail("the live alarms differ from the scenario's: " + std::to_string(missingLive) +
                    " missing, " + std::to_string(unexpectedLive) + " unexpected");
    }
    return kExitOk;
}

}  // namespace

void AddDemoCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SDemoOptions>();
    CLI::App* demo = app.add_subcommand(
        "demo", "record, replay and search a scripted minute of the camera simulator");
    // capture_default_str shows "demo-output" as the default in the help text; the other helper
    // options stay empty unless given.
    demo->add_option("--out", o->out, "folder for the database, recordings, plot and alerts")
        ->capture_default_str();
    demo->add_option("--camsim", o->camsim, "the simulator program (default: beside quorvex)");
    demo->add_option("--scenario", o->scenario, "the scenario (default: demo.json)");
    demo->add_option("--rules", o->rules, "the rules (default: demo-rules.json)");
    demo->add_flag("--keep-database", o->keepDatabase, "leave the database running");
    demo->callback([&context, o]() { context.exitCode = RunDemo(context, *o); });
}

}  // namespace qcli
