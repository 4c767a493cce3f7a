// quorvex record: a camera's metadata stream recorded into data files and the catalogue,
// with the live frame and byte rates and the live alarms of a rules file shown meanwhile.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "catalogue_view.h"
#include "cli_context.h"
#include "commands.h"
#include "interrupt.h"
#include "live_session.h"
#include "record_options.h"
#include "recording_frames.h"
#include "rule_engines.h"
#include "rules_source.h"
#include "time_text.h"

namespace qcli {

namespace {

using Clock = std::chrono::steady_clock;

// The live camera's slot; the engines of its rules are slots 0 and 1 (CRuleEngines).
constexpr int kLiveSlot = 0;
// Frame count of the live buffer handed to MetaBufferInitializeEx.
constexpr unsigned kRingFrames = 1024;

// The split is at the last colon, so "cam.local:8080" gives host "cam.local" and port 8080. ":80"
// is refused for its empty host, "host:" and "host:80x" by the number check, and 70000 by the
// range check.
bool SplitCamera(const std::string& camera, std::string* host, unsigned short* port) {
    const size_t colon = camera.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    char* end = nullptr;
    const long p = std::strtol(camera.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || p <= 0 || p > 65535) {
        return false;
    }
    *host = camera.substr(0, colon);
    *port = static_cast<unsigned short>(p);
    return true;
}

// Stops the stream (and so the recording) on every way out.
class CStreamGuard {
public:
    explicit CStreamGuard(CQuorvex& quorvex) : m_quorvex(quorvex) {}
    ~CStreamGuard() { Stop(); }
    // Safe to call more than once. The first call stops recording, then monitoring, then finalizes
    // the buffer; later calls, including the destructor's, do nothing.
    void Stop() {
        if (!m_stopped) {
            m_quorvex.StopRecording(kLiveSlot);
            m_quorvex.StopMonitoring(kLiveSlot);
            m_quorvex.MetaBufferFinalize(kLiveSlot);
            m_stopped = true;
        }
    }

private:
    CQuorvex& m_quorvex;
    bool m_stopped = false;
};

// Moves the session's pending alerts into all. With a status line, each alarm first clears the
// current terminal line so the two do not mix.
void PrintAlerts(CLiveSession& session, std::vector<SFoundAlert>* all, bool statusLine) {
    for (const SFoundAlert& a : session.TakeAlerts()) {
        std::printf("%salarm  %s\n", statusLine ? "\r\033[K" : "", CFrameAnalysis::Line(a).c_str());
        all->push_back(a);
    }
}

}  // namespace

int RunRecord(CCliContext& context, const SRecordOptions& o, SRecordResult* result) {
    // Each line as it happens, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    std::string host;
    unsigned short port = 0;
    if (!SplitCamera(o.camera, &host, &port)) {
        return Fail("--camera wants HOST:PORT, not \"" + o.camera + "\"");
    }
    CSaveMeta* catalogue = context.Catalogue(o.db, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    CQuorvex& quorvex = context.Quorvex();
    SRules rules;
    // The package is looked up by --device-id as given, since record resolves no device from the
    // catalogue.
    const bool withRules = !o.rulesFile.empty() || o.package >= 0;
    if (!o.rulesFile.empty() && !CRulesSource::FromFile(o.rulesFile, &rules, &error)) {
        return Fail(error);
    }
    if (o.package >= 0 && !CRulesSource::FromPackage(*catalogue, static_cast<int>(o.deviceId),
                                                     o.package, &rules, &error)) {
        return Fail(error);
    }
    CRuleEngines engines(quorvex);
    if (withRules) {
        SRulesError fault;
        if (engines.Load(rules, 0, 1, &fault) != QVX_OK) {
            return Fail(CRulesSource::Describe(
                o.rulesFile.empty() ? "package " + std::to_string(o.package) : o.rulesFile, fault));
        }
    }
    std::error_code ec;
    // Errors here are ignored; the library gets the absolute path either way.
    std::filesystem::create_directories(o.root, ec);
    const std::string root = std::filesystem::absolute(o.root, ec).string();

    CFrameAnalysis analysis(quorvex, &rules, engines.Slots());
    // The session evaluates alarms only when rules were given, even though the analysis is always
    // built.
    CLiveSession session(withRules ? &analysis : nullptr);
    // When --digest-user is empty, Digest reuses the Basic user and password, and
    // --digest-password is not used.
    const std::string digestUser = o.digestUser.empty() ? o.user : o.digestUser;
    const std::string digestPassword = o.digestUser.empty() ? o.password : o.digestPassword;
    std::string before = context.LastLogLine();
    int rc = quorvex.MetaBufferInitializeEx(
        kLiveSlot, root.c_str(), o.device.c_str(), host.c_str(), port, kRingFrames, o.timeout,
        nullptr, 0, CLiveSession::Callback, &session, o.streamPath.c_str(), o.user.c_str(),
        o.password.c_str(), digestUser.c_str(), digestPassword.c_str(), 16, 16);
    // The guard is built before rc is checked, so a refused setup is still finalized.
    CStreamGuard guard(quorvex);
    if (rc != QVX_OK) {
        return Fail("cannot set up camera " + o.camera + ": " + context.Refusal(before, rc));
    }
    CInterrupt::Install();
    // The running status line is shown only when not --quiet and stdout is a terminal.
    const bool statusLine = !o.quiet && isatty(STDOUT_FILENO) != 0;
    // Wall-clock start, used later to bound the read-back of the catalogue.
    result->streamStart = static_cast<int64_t>(std::time(nullptr));
    const auto started = Clock::now();
    before = context.LastLogLine();
    rc = quorvex.StartMonitoring(kLiveSlot);
    if (rc != QVX_OK) {
        return Fail("cannot start the stream of " + o.camera + ": " + context.Refusal(before, rc));
    }

    // The first frame, or the reason there is none: a stream that fails before its first
    // frame is not retried here.
    const auto firstDeadline = started + std::chrono::seconds(o.timeout + 5);
    while (session.Frames() == 0) {
        int code = 0;
        const std::string event = session.FirstEvent(&code);
        // A negative code in the first event means the stream failed, and its text is reported.
        if (code < 0) {
            return Fail("no stream from " + o.camera + ": " + event);
        }
        if (Clock::now() > firstDeadline) {
            return Fail("no stream from " + o.camera + ": no frame within " +
                        std::to_string(o.timeout + 5) + " s");
        }
        // Ctrl-C before the first frame ends the run as interrupted, with nothing recorded.
        if (CInterrupt::Requested()) {
            result->interrupted = true;
            return kExitInterrupted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("streaming %s from %s into %s\n", o.device.c_str(), o.camera.c_str(), root.c_str());

    const auto elapsed = [&] {
        return std::chrono::duration<double>(Clock::now() - started).count();
    };
    bool recording = false;
    // With a pre-alarm of S seconds, the recording starts through RecordMetaPreAlarm, which is
    // given those S seconds; otherwise it starts plainly. Success sets recording.
    auto startRecording = [&]() -> int {
        before = context.LastLogLine();
        const int r = o.preAlarm > 0
                          ? quorvex.RecordMetaPreAlarm(kLiveSlot, static_cast<int>(o.storageId),
                                                       static_cast<int>(o.deviceId), root.c_str(),
                                                       o.device.c_str(), o.preAlarm)
                          : quorvex.StartRecording(kLiveSlot, static_cast<int>(o.storageId),
                                                   static_cast<int>(o.deviceId), root.c_str(),
                                                   o.device.c_str());
        if (r != QVX_OK) {
            return Fail("cannot start recording: " + context.Refusal(before, r));
        }
        recording = true;
        std::printf(
            "%srecording%s\n", statusLine ? "\r\033[K" : "",
            o.preAlarm > 0
                ? (" with the " + std::to_string(o.preAlarm) + " s before (pre-alarm)").c_str()
                : "");
        return kExitOk;
    };
    // Without a pre-alarm, recording starts now. With --pre-alarm 10, it starts in the loop once
    // 10 s have passed, counted from before StartMonitoring.
    if (o.preAlarm <= 0 && startRecording() != kExitOk) {
        return kExitFailure;
    }
    std::string lastEvent = session.LastEvent(nullptr);
    auto lastStatus = Clock::now() - std::chrono::seconds(1);
    // Runs until Ctrl-C, or until --seconds elapse; zero or less means no time limit.
    while (!CInterrupt::Requested() && (o.seconds <= 0 || elapsed() < o.seconds)) {
        if (!recording && elapsed() >= static_cast<double>(o.preAlarm) &&
            startRecording() != kExitOk) {
            return kExitFailure;
        }
        PrintAlerts(session, &result->alerts, statusLine);
        // A stream event is printed only when it differs from the previous one.
        const std::string event = session.LastEvent(nullptr);
        if (event != lastEvent) {
            std::printf("%sstream: %s\n", statusLine ? "\r\033[K" : "", event.c_str());
            lastEvent = event;
        }
        // The status line is refreshed at most once a second; without a terminal it is never
        // drawn.
        if (statusLine && Clock::now() - lastStatus >= std::chrono::seconds(1)) {
            int fps = 0;
            long bps = 0;
            const bool rates = quorvex.GetFramesPerSec(kLiveSlot, &fps) == QVX_OK &&
                               quorvex.GetBytesPerSec(kLiveSlot, &bps) == QVX_OK;
            std::printf(
                "\r\033[K%5.0f s  %s  %ld frames  %ld alarms%s", elapsed(),
                rates ? (std::to_string(fps) + " frames/s  " + std::to_string(bps) + " B/s").c_str()
                      : "measuring rates",
                session.Frames(), session.AlertCount(),
                recording ? "  recording" : "  buffering for the pre-alarm");
            std::fflush(stdout);
            lastStatus = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    result->interrupted = CInterrupt::Requested();
    // The last frame handed over before the stop: the library writes a frame before it hands
    // it to the callback, so this one must be in the files, however the recording ended.
    int32_t lastRecv = 0;
    uint32_t lastStamp = 0;
    int32_t lastSize = 0;
    // The last handed-over frame is taken before the stop, to check afterwards that the files hold
    // it.
    const bool haveLast = session.LastFrame(&lastRecv, &lastStamp, &lastSize);
    // Stopping writes what is pending and closes the item in the catalogue.
    guard.Stop();
    PrintAlerts(session, &result->alerts, statusLine);
    result->end = static_cast<int64_t>(std::time(nullptr));
    result->framesReceived = session.Frames();
    if (statusLine) {
        std::printf("\r\033[K");
    }

    // What the files hold, read back through the catalogue.
    SDeviceRef device{o.device, o.deviceId, o.storageId};
    CRecordingFrames frames(*catalogue, root);
    long onDisk = 0;
    bool lastFound = false;
    // The read-back is widened by a second on each side, because both stamps are whole seconds
    // from time(nullptr). Nothing is read back if recording never started.
    if (recording && frames.Open(device, result->streamStart - 1, result->end + 1, &error)) {
        META_DATA frame{};
        int r = QVX_OK;
        while ((r = frames.Next(&frame, &error)) == QVX_OK) {
            ++onDisk;
            // A frame matches only on reception time, time stamp and size together.
            lastFound =
                lastFound || (frame.m_recvTime == lastRecv && frame.m_timeStamp == lastStamp &&
                              frame.m_dataSize == lastSize);
        }
        if (r != QVX_END_OF_RECORD) {
            return Fail("the recording cannot be read back: " + error);
        }
    } else if (recording) {
        return Fail("the recording is not in the catalogue: " + error);
    }
    // The last received frame must be in the files. A run that never started recording, or saw no
    // frame, skips this check.
    if (recording && haveLast && !lastFound) {
        return Fail("the last frame received before the stop (time stamp " +
                    std::to_string(lastStamp) + ") is not in the files");
    }
    result->framesRecorded = onDisk;
    std::printf(
        "recorded %ld frames of %s (%ld received, %lld bytes) from %s to %s%s; %zu "
        "alarms\n",
        onDisk, o.device.c_str(), result->framesReceived, static_cast<long long>(session.Bytes()),
        CTimeText::Format(result->streamStart).c_str(), CTimeText::Format(result->end).c_str(),
        result->interrupted ? " (stopped by Ctrl-C)" : "", result->alerts.size());
    return kExitOk;
}

void AddRecordCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SRecordOptions>();
    CLI::App* rec = app.add_subcommand(
        "record", "record a camera's metadata stream into data files and the catalogue");
    rec->add_option("--camera", o->camera, "the camera, HOST:PORT")->required();
    rec->add_option("--user", o->user, "user name (Basic authentication)")->capture_default_str();
    rec->add_option("--password", o->password, "password (Basic)")->capture_default_str();
    rec->add_option("--digest-user", o->digestUser,
                    "user name when the camera demands Digest (default: --user)");
    rec->add_option("--digest-password", o->digestPassword, "password for Digest");
    rec->add_option("--stream-path", o->streamPath, "the metadata stream's request path")
        ->capture_default_str();
    rec->add_option("--device", o->device, "device name: names the recording folder")
        ->capture_default_str();
    rec->add_option("--device-id", o->deviceId, "device id in the catalogue")
        ->capture_default_str();
    rec->add_option("--storage-id", o->storageId, "storage location id in the catalogue")
        ->capture_default_str();
    rec->add_option("--root", o->root, "root folder of the recordings")
        ->envname("QUORVEX_ROOT")
        ->capture_default_str();
    rec->add_option("--db", o->db, "database: connection string or `quorvex db` folder")
        ->envname("QUORVEX_DB");
    rec->add_option("--seconds", o->seconds, "how long; 0: until Ctrl-C")->capture_default_str();
    // The pre-alarm is limited to 0..50 seconds; 0 starts recording at once.
    rec->add_option("--pre-alarm", o->preAlarm,
                    "start recording after S seconds, with those S seconds (pre-alarm)")
        ->check(CLI::Range(0, 50));
    // The receive time-out must be 2..7200 seconds; it also sets the wait for the first frame.
    rec->add_option("--timeout", o->timeout, "receive time-out in seconds")
        ->check(CLI::Range(2, 7200))
        ->capture_default_str();
    rec->add_option("--rules", o->rulesFile, "rules file: show its alarms live");
    rec->add_option("--package", o->package, "or a stored package of the camera");
    rec->add_flag("--quiet", o->quiet, "no running status line");
    rec->callback([&context, o]() {
        SRecordResult result;
        // The result stays local here; only the exit code leaves the callback.
        context.exitCode = RunRecord(context, *o, &result);
    });
}

}  // namespace qcli
