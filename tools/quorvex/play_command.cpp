// quorvex play: a camera's recording from a time, forward or backward, at its recorded pace
// (or faster, or slower) on the library's play thread, or stepped frame by frame.
#include <quorvex/meta_data_file.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "catalogue_view.h"
#include "cli_context.h"
#include "commands.h"
#include "interrupt.h"
#include "play_options.h"
#include "time_text.h"

namespace qcli {

namespace {

using Clock = std::chrono::steady_clock;

// The player slot used by every call in this file; CPlayerGuard finalizes this same slot.
constexpr int kPlaySlot = 0;
// Mode values passed to both OpenMetaFile and StartReplay to choose the direction.
constexpr int kForward = 2;
constexpr int kBackward = 3;
// The facade's search slot decodes the frames for printing; it has its buffers from the
// start.
constexpr int kDecodeSlot = 1;

// Prints frames as the player hands them out, on the play thread or the command's own.
class CFramePrinter {
public:
    // It keeps references to the facade and the options, so both must outlive the printer; in
    // RunPlay all three are locals of the same scope.
    CFramePrinter(CQuorvex& quorvex, const SPlayOptions& options, int64_t from, int64_t to)
        : m_quorvex(quorvex), m_options(options), m_from(from), m_to(to) {}

    // Has the signature the library's play callback expects. user is the printer pointer given at
    // MetaPlayerInitialize. A null frame or any non-OK status is dropped without touching the
    // printer.
    static void Callback(int, void* user, META_DATA* frame, int status, const char*, const char*,
                         bool) {
        if (frame != nullptr && status == QVX_OK) {
            static_cast<CFramePrinter*>(user)->Print(*frame);
        }
    }

    // False once the frame lies beyond the range, or the limit is reached.
    bool Print(META_DATA& frame) {
        // Print runs on the library's play thread in paced mode while RunPlay polls Done and
        // Result, so all state is read and written under this mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_done) {
            return false;
        }
        // A -1 bound is open. Forward with to = 1000, a frame at 1001 ends the play; backward with
        // from = 500, a frame at 499 ends it.
        const bool outside = m_options.backward ? (m_from >= 0 && frame.m_recvTime < m_from)
                                                : (m_to >= 0 && frame.m_recvTime > m_to);
        // The limit is checked before counting. With --limit 3, the fourth frame sets done and is
        // neither counted nor printed.
        if (outside || (m_options.limit > 0 && m_result.frames >= m_options.limit)) {
            m_done = true;
            return false;
        }
        // An end mark neither counts as a frame nor ends the play, so playback can run on into a
        // following recording.
        if (frame.m_dataSize <= 0) {
            return true;  // the end mark of a recording
        }
        // first is taken only from the first counted frame; last follows every counted one.
        m_result.first = m_result.frames == 0 ? frame.m_recvTime : m_result.first;
        m_result.last = frame.m_recvTime;
        ++m_result.frames;
        uint16_t width = 0;
        uint16_t height = 0;
        uint16_t type = 0;
        CMetaDataFile::GetFrameGrid(frame, &width, &height, &type);
        SDwbMetaObjectsInFrame* decoded = nullptr;
        // Decoding uses the facade's decode slot. If it fails or yields nothing, the frame counts
        // zero objects and its camera time prints as "-".
        const bool ok = m_quorvex.GetMetaObjInFrame(kDecodeSlot, frame, false, 0, &decoded);
        // Only the first list entry's objects are counted and printed.
        const uint32_t n = ok && decoded != nullptr ? decoded->m_pList[0].m_numObject : 0;
        m_result.objects += n;
        if (m_options.quiet) {
            return true;
        }
        // Each line holds the reception time, the camera clock, the block type as a word, the
        // object count, and each object's id with its box corners.
        std::string line =
            CTimeText::Format(frame.m_recvTime) + "  camera " +
            (decoded != nullptr ? CTimeText::FormatClock(decoded->m_sec, decoded->m_msec % 1000)
                                : std::string("-")) +
            "  " +
            (type == 0x1002   ? "unattended"
             : type == 0x1003 ? "removed"
             : type == 0x1001 ? "moving"
                              : "-") +
            "  " + std::to_string(n) + (n == 1 ? " object" : " objects");
        // The bound on kMetaMaxObjects keeps the loop inside the object array even if the decoded
        // count exceeds it.
        for (uint32_t i = 0; i < n && i < kMetaMaxObjects; ++i) {
            const SHaqMetaBinaryObjectData& o = decoded->m_pList[0].m_pObject[i];
            line += " " + std::to_string(o.m_objectId) + "[" + std::to_string(o.m_boxX1) + "," +
                    std::to_string(o.m_boxY1) + "-" + std::to_string(o.m_boxX2) + "," +
                    std::to_string(o.m_boxY2) + "]";
        }
        std::printf("%s\n", line.c_str());
        return true;
    }

    bool Done() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_done;
    }
    SPlayResult Result() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_result;
    }

private:
    CQuorvex& m_quorvex;
    const SPlayOptions& m_options;
    int64_t m_from;
    int64_t m_to;
    std::mutex m_mutex;
    bool m_done = false;
    SPlayResult m_result;
};

// Stops the replay and finalizes the player slot on every return after MetaPlayerInitialize,
// including when that call itself failed.
class CPlayerGuard {
public:
    explicit CPlayerGuard(CQuorvex& quorvex) : m_quorvex(quorvex) {}
    ~CPlayerGuard() {
        m_quorvex.StopReplay(kPlaySlot);
        m_quorvex.MetaPlayerFinalize(kPlaySlot);
    }

private:
    CQuorvex& m_quorvex;
};

}  // namespace

int RunPlay(CCliContext& context, const SPlayOptions& o, SPlayResult* result) {
    // Line-buffered stdout makes each frame's line appear as it is printed, even into a pipe or
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    int64_t from = -1;
    int64_t to = -1;
    if (!ParseRange(o, &from, &to, &error)) {
        return Fail(error);
    }
    // With a speed of zero, the sync time below would stay at begin forever; with a negative
    // speed, it would run against the chosen direction.
    if (o.speed <= 0) {
        return Fail("--speed must be above 0");
    }
    CSaveMeta* catalogue = context.Catalogue(o.db, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    SDeviceRef device;
    if (!CCatalogueView::Resolve(*catalogue, o.device, o.deviceId, &device, &error)) {
        return Fail(error);
    }
    std::vector<SDwbRecItem> items;
    // The catalogue items of the resolved device within from..to, where -1 means unbounded.
    // Not-found gets a message naming the range.
    const int rc = CCatalogueView::Items(*catalogue, device.deviceId, device.storageId,
                                         static_cast<long>(from), static_cast<long>(to), &items);
    if (rc != DWB_OK) {
        return Fail(rc == DWB_ERR_NOT_FOUND
                        ? "no recordings of " + device.name + " from " +
                              (from >= 0 ? CTimeText::Format(from) : std::string("the start")) +
                              " to " + (to >= 0 ? CTimeText::Format(to) : std::string("the end"))
                        : "cannot read the catalogue: " + CatalogueCodeText(rc));
    }
    // Forward from the start of the range, backward from its end, but within the recordings
    // it holds: the player opens only at a time that a recording reaches.
    int64_t first = items.front().StartTime;
    int64_t last = -1;
    for (const SDwbRecItem& item : items) {
        first = std::min<int64_t>(first, item.StartTime);
        last = std::max<int64_t>(last, item.EndTime);
    }
    // Example: forward with from = 500 and the earliest item starting at 800 begins at 800; with
    // no --from it begins at 800 as well.
    int64_t begin = std::max(from, first);
    if (o.backward) {
        // Backward with to = 2000 and the items ending at 1500 begins at 1500; with no --to it
        // begins at the last end time.
        begin = to >= 0 ? std::min(to, last) : last;
    }
    CQuorvex& quorvex = context.Quorvex();
    CFramePrinter printer(quorvex, o, from, to);
    std::string before = context.LastLogLine();
    // In step mode, no callback is registered, so frames reach the printer only through the pulls
    // below. In paced mode, the play thread calls the printer.
    int r = quorvex.MetaPlayerInitialize(kPlaySlot, o.root.c_str(), device.name.c_str(), 1024,
                                         o.step ? nullptr : CFramePrinter::Callback, &printer,
                                         static_cast<int>(device.deviceId),
                                         static_cast<int>(device.storageId));
    // The guard is built before r is checked, so even a refused initialization is finalized.
    CPlayerGuard guard(quorvex);
    if (r != QVX_OK) {
        return Fail("cannot set up the player: " + context.Refusal(before, r));
    }
    const int mode = o.backward ? kBackward : kForward;
    CInterrupt::Install();
    std::printf(
        "playing %s %s from %s%s\n", device.name.c_str(), o.backward ? "backward" : "forward",
        CTimeText::Format(begin).c_str(),
        o.step ? ", stepped"
               : (", paced" + (o.speed != 1.0 ? " at " + std::to_string(o.speed).substr(0, 4) + "x"
                                              : std::string()))
                     .c_str());
    // Step mode opens the recording at begin and pulls frames until a read is not OK, the printer
    // declines, or Ctrl-C. End of record is a normal finish; any other code fails.
    if (o.step) {
        before = context.LastLogLine();
        r = quorvex.OpenMetaFile(kPlaySlot, static_cast<long>(begin), 0, mode);
        if (r != QVX_OK) {
            return Fail("cannot open the recording at " + CTimeText::Format(begin) + ": " +
                        context.Refusal(before, r));
        }
        META_DATA frame{};
        r = quorvex.GetReplayMetaData(kPlaySlot, &frame);
        while (r == QVX_OK && printer.Print(frame) && !CInterrupt::Requested()) {
            r = quorvex.GetReplayNextMeta(kPlaySlot, &frame);
        }
        if (r != QVX_OK && r != QVX_END_OF_RECORD) {
            return Fail("the replay stopped: " + context.Refusal(before, r));
        }
    } else {
        before = context.LastLogLine();
        r = quorvex.StartReplay(kPlaySlot, static_cast<long>(begin), mode);
        if (r != QVX_OK) {
            return Fail("cannot start the replay at " + CTimeText::Format(begin) + ": " +
                        context.Refusal(before, r));
        }
        const auto started = Clock::now();
        long seen = 0;
        auto lastNew = Clock::now();
        for (;;) {
            // The replay keeps pace with this clock: the recording's time at the speed asked
            // for. (A camera's time stamps pace it within a second, when they count
            // milliseconds.)
            const double played =
                std::chrono::duration<double>(Clock::now() - started).count() * o.speed;
            const long sync = static_cast<long>(o.backward ? begin - played : begin + played);
            // The sync time is pushed to the player every 50 ms, before the loop checks whether to
            // stop.
            quorvex.SynchronizeReplay(kPlaySlot, sync, 0);
            if (printer.Done() || CInterrupt::Requested()) {
                break;
            }
            const long frames = printer.Result().frames;
            // Records when the last newly counted frame arrived, so silence can be timed.
            if (frames != seen) {
                seen = frames;
                lastNew = Clock::now();
            } else if (Clock::now() - lastNew > std::chrono::milliseconds(200)) {
                // Quiet for a while: the end of the recordings, or a wait for the clock. After
                // the end the player hands the last frames out once more, one per call, and
                // then says so.
                META_DATA last{};
                int r = QVX_OK;
                // Up to 1101 slices are drained while they return OK. Only END_OF_RECORD ends the
                // play; anything else restarts the 200 ms quiet timer.
                for (int i = 0; i <= 1100 && r == QVX_OK; ++i) {
                    r = quorvex.GetReplayMetaSlice(kPlaySlot, &last);
                }
                if (r == QVX_END_OF_RECORD) {
                    break;
                }
                lastNew = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Stopped here already so no callback runs while the summary is read; the guard repeats
        // the stop on exit.
        quorvex.StopReplay(kPlaySlot);
    }
    const SPlayResult played = printer.Result();
    // Zero frames is a failure even when Ctrl-C ended the play.
    if (played.frames == 0) {
        return Fail("no frames of " + device.name + " to play from " + CTimeText::Format(begin));
    }
    std::printf("played %ld frames %s (%ld objects) from %s to %s%s\n", played.frames,
                o.backward ? "backward" : "forward", played.objects,
                CTimeText::Format(played.first).c_str(), CTimeText::Format(played.last).c_str(),
                CInterrupt::Requested() ? " (stopped by Ctrl-C)" : "");
    if (result != nullptr) {
        *result = played;
    }
    // An interrupted play still prints its summary but exits with the interrupt code.
    return CInterrupt::Requested() ? kExitInterrupted : kExitOk;
}

void AddPlayCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SPlayOptions>();
    CLI::App* play = app.add_subcommand(
        "play", "replay a camera's recording, printing each frame and its objects");
    AddRecordingOptions(play, o.get());
    play->add_flag("--backward", o->backward, "from the end of the range back to its start");
    play->add_flag("--step", o->step, "frame by frame as fast as they are read, not paced");
    play->add_option("--speed", o->speed, "paced replay at this many times the recorded pace")
        ->capture_default_str();
    play->add_option("--limit", o->limit, "stop after this many frames");
    play->add_flag("--quiet", o->quiet, "print only the summary");
    play->callback([&context, o]() {
        SPlayResult result;
        // The result is discarded here; the output parameter serves RunPlay's other callers.
        context.exitCode = RunPlay(context, *o, &result);
    });
}

}  // namespace qcli
