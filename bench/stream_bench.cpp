// Stream rates beside their baselines, measured in the same run.
//
// Parsing: a recorded stream of 200-byte or 2000-byte frames goes through Parse in receives
// of up to 8 KB, as the monitor thread hands them over (part headers read, frames checked and
// added to the ring, the callback called), and through the splitter alone; the baseline is a
// memmem scan for the boundary over the same bytes. Throughput is in bytes and frames.
//
// Monitor thread: frames per second from the simulator at full speed through the monitor
// thread into the ring, without and with recording (data files and a catalogue on the server
// that PGHOST names; skipped without one), beside a plain reader of the same simulator stream
// that only counts boundaries, and a plain appender of the same bytes to a file.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camera_simulator.h"
#include "camsim/meta_encoder.h"
#include "platform/tcp_socket.h"
#include "quorvex/save_meta.h"
#include "stream/meta_buffer.h"
#include "stream/multipart_splitter.h"

namespace {

constexpr int kRecordedFrames = 20000;
constexpr int kThreadFrames = 100000;

std::vector<uint8_t> FrameOfSize(uint32_t size) {
    camsim::CMetaEncoder encoder;
    encoder.SetTime(1715000000, 0);
    for (int i = 0; i < 3; ++i) {
        camsim::SMetaObject object;
        object.objectId = static_cast<uint32_t>(i + 1);
        object.boxX2 = 10;
        object.boxY2 = 10;
        encoder.AddObject(object);
    }
    encoder.SetPaddedSize(size);
    return encoder.Encode();
}

// The stream as a camera sends it: the answer's head, then parts as the simulator writes them.
const std::string& Recorded(uint32_t frameSize) {
    static std::string small;
    static std::string large;
    std::string& stream = frameSize < 1000 ? small : large;
    if (stream.empty()) {
        const std::vector<uint8_t> frame = FrameOfSize(frameSize);
        const std::string data(frame.begin(), frame.end());
        stream =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary"
            "\r\n\r\n";
        for (int i = 0; i < kRecordedFrames; ++i) {
            stream += "--myboundary\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      std::to_string(data.size()) +
                      "\r\nCamTim: 2024-05-06 Mon 07:08:09\r\nTimStamp: " + std::to_string(i + 1) +
                      "\r\n\r\n" + data + "\r\n";
        }
    }
    return stream;
}

class CBenchBuffer : public CMetaBuffer {
public:
    using CMetaBuffer::SetMonitorState;
};

std::atomic<long> g_frames{0};

void CountFrame(int, void*, META_DATA* frame, int, const char*, const char*, bool) {
    if (frame != nullptr) {
        g_frames.fetch_add(1, std::memory_order_relaxed);
    }
}

void BM_Parse(benchmark::State& state) {
    const std::string& stream = Recorded(static_cast<uint32_t>(state.range(0)));
    CBenchBuffer buffer;
    if (buffer.Initialize(nullptr, "bench", "127.0.0.1", 80, 256, 2000, 0, "mta", "/metadata.cgi",
                          "u", "p", CountFrame, 0, nullptr, nullptr, 0, 0, "") != 1) {
        state.SkipWithError("Initialize failed");
        return;
    }
    buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    std::vector<char> recv(CMetaBuffer::kReceiveBufferSize);
    g_frames = 0;
    for (auto _ : state) {
        buffer.BeginResponse();
        int fill = 0;
        size_t pos = 0;
        while (pos < stream.size()) {
            const size_t n = std::min(stream.size() - pos,
                                      static_cast<size_t>(CMetaBuffer::kReceiveBufferSize - fill));
            std::memcpy(recv.data() + fill, stream.data() + pos, n);
            pos += n;
            buffer.Parse(fill + static_cast<int>(n), &fill, recv.data());
        }
    }
    if (g_frames.load() != static_cast<long>(state.iterations()) * kRecordedFrames) {
        state.SkipWithError("frames lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(state.iterations() * kRecordedFrames);
}

void BM_Split(benchmark::State& state) {
    const std::string& stream = Recorded(static_cast<uint32_t>(state.range(0)));
    CMultipartSplitter splitter(CMetaBuffer::kReceiveBufferSize);
    long parts = 0;
    for (auto _ : state) {
        size_t pos = 0;
        CMultipartSplitter::SPart part;
        while (splitter.NextPart(stream.data(), stream.size(), pos, &part) ==
               CMultipartSplitter::EPart::kComplete) {
            pos = part.dataStart + static_cast<size_t>(part.length);
            ++parts;
        }
    }
    if (parts != static_cast<long>(state.iterations()) * kRecordedFrames) {
        state.SkipWithError("parts lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(state.iterations() * kRecordedFrames);
}

long CountBoundaries(const char* data, size_t size) {
    long found = 0;
    const char* at = data;
    const char* end = data + size;
    while (at < end) {
        const void* hit = memmem(at, static_cast<size_t>(end - at), "--myboundary", 12);
        if (hit == nullptr) {
            break;
        }
        ++found;
        at = static_cast<const char*>(hit) + 12;
    }
    return found;
}

void BM_MemmemBaseline(benchmark::State& state) {
    const std::string& stream = Recorded(static_cast<uint32_t>(state.range(0)));
    long found = 0;
    for (auto _ : state) {
        found += CountBoundaries(stream.data(), stream.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(state.iterations() * kRecordedFrames);
}

camsim::SSimulatorConfig FastSim() {
    camsim::SSimulatorConfig config;
    config.fast = true;
    config.requireAuth = false;
    config.objects = 3;
    return config;
}

// A catalogue on a database of its own, when a server is there.
struct SCatalogue {
    bool ready = false;
    long storage = 0;
    CSaveMeta meta;
    std::string folder;

    SCatalogue() {
        if (std::getenv("PGHOST") == nullptr) {
            return;
        }
        PGconn* admin =
            PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, "postgres", nullptr, nullptr);
        if (PQstatus(admin) != CONNECTION_OK) {
            PQfinish(admin);
            return;
        }
        PQclear(PQexec(admin, "DROP DATABASE IF EXISTS qvx_stream_bench"));
        PQclear(PQexec(admin, "CREATE DATABASE qvx_stream_bench"));
        PQfinish(admin);
        folder = (std::filesystem::temp_directory_path() / "qvx_stream_bench").string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        PGconn* c =
            PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, "qvx_stream_bench", nullptr, nullptr);
        PQclear(PQexec(c,
                       "CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" "
                       "VARCHAR(255))"));
        PQclear(PQexec(
            c,
            ("INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('" + folder + "')").c_str()));
        PQfinish(c);
        storage = 1;
        ready = meta.Connect("qvx_stream_bench", nullptr, nullptr) == DWB_OK;
    }
    ~SCatalogue() {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }
};

void BM_MonitorThread(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    static SCatalogue catalogue;
    if (recording && !catalogue.ready) {
        state.SkipWithError("no catalogue server (PGHOST)");
        return;
    }
    camsim::CCameraSimulator sim(FastSim());
    if (sim.Start() == 0) {
        state.SkipWithError("simulator did not start");
        return;
    }
    CMetaBuffer buffer;
    if (buffer.Initialize(nullptr, "bench", "127.0.0.1", sim.Port(), 1024, 5000, 0, "mta",
                          "/metadata.cgi", "u", "p", CountFrame, 0, nullptr,
                          recording ? &catalogue.meta : nullptr, 1, catalogue.storage, "") != 1) {
        state.SkipWithError("Initialize failed");
        return;
    }
    for (auto _ : state) {
        g_frames = 0;
        if (buffer.StartMonitor(5000, false) != 1 ||
            (recording && buffer.StartRecording(catalogue.storage, 1,
                                                (catalogue.folder + "/").c_str(), "bench") != 1)) {
            state.SkipWithError("start failed");
            break;
        }
        while (g_frames.load() < kThreadFrames) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        buffer.StopMonitor();
    }
    state.SetItemsProcessed(state.iterations() * kThreadFrames);
}

// Reads the simulator's stream as fast as a socket gives it, counting boundaries; with
// appending, writes every received block to a file as well.
void BM_RawReaderBaseline(benchmark::State& state) {
    const bool append = state.range(0) != 0;
    camsim::CCameraSimulator sim(FastSim());
    if (sim.Start() == 0) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const std::string file =
        (std::filesystem::temp_directory_path() / "qvx_stream_bench_append").string();
    std::vector<char> recv(8192);
    for (auto _ : state) {
        plat::CSocket s(plat::SocketCreateTcp());
        plat::SIpv4Endpoint peer;
        plat::ParseIpv4("127.0.0.1", &peer.address);
        peer.port = sim.Port();
        if (plat::SocketConnect(s.Get(), peer) != 0) {
            state.SkipWithError("connect failed");
            break;
        }
        const std::string request = "GET /metadata.cgi HTTP/1.0\r\n\r\n";
        plat::SocketSend(s.Get(), request.data(), request.size());
        FILE* out = append ? std::fopen(file.c_str(), "wb") : nullptr;
        long frames = 0;
        while (frames < kThreadFrames) {
            const long n = plat::SocketRecv(s.Get(), recv.data(), recv.size());
            if (n <= 0) {
                break;
            }
            // Boundaries cut by a receive are rare enough not to matter for the rate.
            frames += CountBoundaries(recv.data(), static_cast<size_t>(n));
            if (out != nullptr) {
                std::fwrite(recv.data(), 1, static_cast<size_t>(n), out);
            }
        }
        if (out != nullptr) {
            std::fclose(out);
        }
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kThreadFrames);
}

}  // namespace

BENCHMARK(BM_Parse)->Arg(200)->Arg(2000);
BENCHMARK(BM_Split)->Arg(200)->Arg(2000);
BENCHMARK(BM_MemmemBaseline)->Arg(200)->Arg(2000);
BENCHMARK(BM_MonitorThread)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReaderBaseline)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
