// quorvex-camsim: a network camera with video analytics on 127.0.0.1, for tests and demos.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "camera_simulator.h"
#include "scenario.h"

namespace {

// Set only by OnSignal and polled by the wait loop in main; sig_atomic_t makes the write from a
// signal handler well defined.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Maps the object block types 0x1001..0x1003 to the names that --list-frames prints; any other
// type prints as "empty".
const char* KindName(uint16_t type) {
    switch (type) {
        case 0x1001:
            return "moving";
        case 0x1002:
            return "unattended";
        case 0x1003:
            return "removed";
        default:
            return "empty";
    }
}

// Prints one line per scenario frame: time t, then seconds and milliseconds with the milliseconds
// zero-padded to three digits (sec 12, msec 34 prints 12.034), the kind, the data size, and each
// object as id[x1,y1-x2,y2].
void ListFrames(const camsim::SScenario& scenario) {
    std::vector<camsim::SScenarioFrame> frames;
    std::string error;
    camsim::GenerateFrames(scenario, 0, &frames, &error);
    for (const camsim::SScenarioFrame& f : frames) {
        std::printf("t=%lld %u.%03u %s %zu bytes:", static_cast<long long>(f.t), f.sec, f.msec,
                    KindName(f.blockType), f.data.size());
        for (const camsim::SMetaObject& o : f.objects) {
            std::printf(" %u[%u,%u-%u,%u]", o.objectId, o.boxX1, o.boxY1, o.boxX2, o.boxY2);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    camsim::SSimulatorConfig config;
    long seconds = 0;
    std::string grid = "160x120";
    std::string cgiFault = "none";
    std::string streamFault = "none";
    std::string scenarioFile;
    bool listFrames = false;
    bool noAuth = false;
    bool noUriCheck = false;

    // The description lists the fault names that --cgi-fault and --stream-fault take; ParseFault
    // below does the actual check.
    CLI::App app{
        "quorvex-camsim: serves camera inquiries, CGI commands and a multipart binary metadata\n"
        "stream on 127.0.0.1 over HTTP/1.0.\n"
        "Faults: none, 404, 500, 503, 301 (status codes), missing-length, wrong-length,\n"
        "short-body, stall, close-mid-part, garbage, no-status-line."};
    // With port 0, the port actually bound comes back from Start and is printed below.
    app.add_option("--port", config.port, "listening port; 0: an ephemeral port, printed")
        ->capture_default_str();
    app.add_option("--fps", config.fps, "frames per second of the generated objects' stream")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--frames", config.maxFrames, "parts per stream connection; 0: unlimited")
        ->capture_default_str();
    app.add_option("--objects", config.objects, "generated moving objects per frame")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--grid", grid, "object grid of the generated frames, WxH")
        ->capture_default_str();
    app.add_option("--frame-size", config.frameSize,
                   "pad each generated frame's data to this many bytes; 0: no padding")
        ->capture_default_str();
    app.add_option("--user", config.user, "user name for Basic and Digest")->capture_default_str();
    app.add_option("--password", config.password, "password")->capture_default_str();
    // Stored inverted: requireAuth is set from it after parsing.
    app.add_flag("--no-auth", noAuth, "accept every request without credentials");
    app.add_flag("--digest", config.digest,
                 "the stream demands Digest authentication (CGI stays Basic)");
    app.add_option("--realm", config.realm, "authentication realm")->capture_default_str();
    app.add_option("--nonce-lifetime", config.digestNonceLifetimeMs,
                   "milliseconds after which a Digest nonce is stale (answered with "
                   "stale=true); 0: never")
        ->capture_default_str();
    app.add_option("--opaque", config.digestOpaque,
                   "opaque value of the Digest challenge, required back; empty: none");
    app.add_flag("--refuse-stray-opaque", config.digestRefuseStrayOpaque,
                 "with no opaque issued, refuse answers that carry one (even opaque=\"\")");
    app.add_flag("--check-nc", config.digestCheckNonceCount,
                 "refuse a Digest answer whose nonce count is not above the last one for its "
                 "nonce (replays)");
    app.add_flag("--no-uri-check", noUriCheck,
                 "do not compare the Digest answer's uri with the request's URI");
    app.add_option("--qop", config.digestQop,
                   "qop values offered (auth, auth-int, both comma-separated); empty: none")
        ->capture_default_str();
    // Takes several values split on commas, each checked against the three names; their order is
    // the order of the headers sent.
    app.add_option("--challenges", config.streamChallenges,
                   "WWW-Authenticate headers of a refused stream request, in order, "
                   "comma-separated: digest, basic (then also accepted), negotiate")
        ->delimiter(',')
        ->check(CLI::IsMember({"digest", "basic", "negotiate"}))
        ->capture_default_str();
    app.add_option("--date-format", config.dateFormat,
                   "order of the inquiry answer's date and of CamTim")
        ->check(CLI::IsMember({"ymd", "mdy", "dmy"}))
        ->capture_default_str();
    app.add_option("--dmo-version", config.dmoVersion, "MovingObjectDetectionVersion answered")
        ->capture_default_str();
    app.add_option("--dso-version", config.dsoVersion, "UnattendedObjectDetectionVersion answered")
        ->capture_default_str();
    app.add_option("--cgi-fault", cgiFault, "fault in every CGI answer")->capture_default_str();
    app.add_option("--stream-fault", streamFault, "fault in the metadata stream")
        ->capture_default_str();
    app.add_option("--fault-after", config.faultAfterFrames,
                   "good parts before the stream fault starts")
        ->capture_default_str();
    // ExistingFile makes CLI11 reject a path that does not exist before anything starts.
    app.add_option("--scenario", scenarioFile,
                   "play this scenario file (see scenarios/README.md) instead of generated "
                   "objects")
        ->check(CLI::ExistingFile);
    app.add_flag("--loop", config.loop,
                 "play the scenario again and again, its times advancing by its duration");
    app.add_flag("--fast", config.fast,
                 "no pause between frames, parts sent in large writes (tests, throughput)");
    app.add_flag("--list-frames", listFrames,
                 "print the scenario's parts (time, kind, size, boxes) and exit");
    app.add_option("--seconds", seconds, "stop after N seconds; 0: until SIGINT or SIGTERM")
        ->capture_default_str();
    // CLI11_PARSE returns from main itself for --help or a parse error, so nothing below runs in
    // those cases.
    CLI11_PARSE(app, argc, argv);

    // The two negative flags become the positive config fields only after parsing.
    config.requireAuth = !noAuth;
    config.digestCheckUri = !noUriCheck;
    unsigned w = 0;
    unsigned h = 0;
    char tail = 0;
    // sscanf returns 2 only when nothing follows the height: "160x120" passes, while "160x120p"
    // reads a third item and "160" reads only one, so both are rejected. Each side must be
    // 1..65535 to fit the uint16_t grid fields.
    if (std::sscanf(grid.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 ||
        w > 0xFFFF || h > 0xFFFF) {
        std::fprintf(stderr, "quorvex-camsim: bad --grid %s (WxH, e.g. 160x120)\n", grid.c_str());
        // Exit status 2 is used for every bad argument, 1 for a failed listen and 0 otherwise.
        return 2;
    }
    config.gridWidth = static_cast<uint16_t>(w);
    config.gridHeight = static_cast<uint16_t>(h);
    // Both fault names are checked before any scenario file is read or socket opened.
    if (!camsim::ParseFault(cgiFault, &config.cgiFault) ||
        !camsim::ParseFault(streamFault, &config.streamFault)) {
        std::fprintf(stderr, "quorvex-camsim: unknown fault (see --help)\n");
        return 2;
    }
    if (!scenarioFile.empty()) {
        // Held by a shared_ptr so that config can keep the scenario after this block ends.
        auto scenario = std::make_shared<camsim::SScenario>();
        std::string error;
        if (!camsim::LoadScenarioFile(scenarioFile, scenario.get(), &error)) {
            std::fprintf(stderr, "quorvex-camsim: %s\n", error.c_str());
            return 2;
        }
        // --list-frames prints the frames and exits without ever listening.
        if (listFrames) {
            ListFrames(*scenario);
            return 0;
        }
        std::printf("quorvex-camsim: scenario \"%s\", %zu objects, %lld ms%s\n",
                    scenario->name.c_str(), scenario->objects.size(),
                    static_cast<long long>(scenario->durationMs), config.loop ? ", looping" : "");
        config.scenario = scenario;
    } else if (listFrames) {
        std::fprintf(stderr, "quorvex-camsim: --list-frames needs --scenario\n");
        return 2;
    }

    // Handlers are installed before Start, so a signal during startup still ends the wait loop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    camsim::CCameraSimulator sim(config);
    // A return of 0 from Start means it is not listening; the configured port is reported because
    // there is no bound one.
    uint16_t port = sim.Start();
    if (port == 0) {
        std::fprintf(stderr, "quorvex-camsim: cannot listen on 127.0.0.1:%u\n", config.port);
        return 1;
    }
    std::printf("quorvex-camsim listening on 127.0.0.1:%u\n", port);
    // Flushed so that a process reading stdout through a pipe sees the port at once.
    std::fflush(stdout);
    // Polls every 100 ms: --seconds 3 allows 30 ticks, about three seconds, while 0 or below waits
    // only for SIGINT or SIGTERM.
    for (long waited = 0; !g_stop && (seconds <= 0 || waited < seconds * 10); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The counters are read after Stop for the closing summary.
    sim.Stop();
    std::printf("quorvex-camsim stopped: %d connections, %d frames\n", sim.Connections(),
                sim.FramesSent());
    return 0;
}
