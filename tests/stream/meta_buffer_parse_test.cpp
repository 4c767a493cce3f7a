// The stream client's handling of received bytes, fed straight into Parse as the monitor
// thread would after each receive: frames, leftovers, status lines and Digest challenges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "stream/meta_buffer.h"
#include "stream_kit.h"
#include "support/meta_file_logger.h"

namespace {

using streamkit::CEventLog;
using streamkit::Errors;
using streamkit::Part;
using streamkit::StreamHead;

class MetaBufferParseTest : public streamkit::CStreamTest {
protected:
    void SetUp() override {
        CStreamTest::SetUp();
        ASSERT_EQ(QVX_OK, m_buffer.Initialize(nullptr, "cam1", "127.0.0.1", 80, 8, 2000, 0, "mta",
                                              "/metadata.cgi?x=1", "user", "pass",
                                              CEventLog::Callback, 5, &m_log, nullptr, 0, 0, ""));
        m_buffer.SetDigestCredentials("viewer", "secret");
        m_buffer.SetQueryInfo(false);
        m_buffer.SetMonitorState(CMetaBuffer::kMonitoring);
        m_buffer.BeginResponse();
    }

    // Appends bytes behind the leftover and parses, as one receive.
    void Feed(const std::string& bytes) {
        ASSERT_LE(m_fill + bytes.size(), m_recv.size());
        std::memcpy(m_recv.data() + m_fill, bytes.data(), bytes.size());
        int fill = 0;
        m_buffer.Parse(static_cast<int>(m_fill + bytes.size()), &fill, m_recv.data());
        ASSERT_GE(fill, 0);
        m_fill = static_cast<size_t>(fill);
    }
    std::string Leftover() const { return std::string(m_recv.data(), m_fill); }
    streamkit::CBufferProbe m_buffer;
    std::vector<char> m_recv = std::vector<char>(CMetaBuffer::kReceiveBufferSize);
    size_t m_fill = 0;
};

}  // namespace

TEST_F(MetaBufferParseTest, OnePartAndTheStartOfTheNextOne) {
    const std::string next = "--myboundary\r\nContent-Type: app";
    Feed(StreamHead() + Part("ABCD", 17) + next);
    auto frames = m_log.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(4, frames[0].meta.m_dataSize);
    EXPECT_EQ("ABCD", std::string(frames[0].data.begin(), frames[0].data.end()));
    EXPECT_EQ(17u, frames[0].meta.m_timeStamp);
    EXPECT_NE(0, frames[0].meta.m_camTime);
    EXPECT_EQ(5, frames[0].cam);
    EXPECT_EQ(QVX_OK, frames[0].status);
    // Without camera inquiries the host gets the part's header lines, terminated.
    ASSERT_TRUE(frames[0].hasText2);
    EXPECT_EQ(0u, frames[0].text2.rfind("--myboundary\r\nContent-Type: "));
    EXPECT_TRUE(frames[0].text2.ends_with("\r\nTimStamp: 17\r\n\r\n")) << frames[0].text2;
    // The next part's bytes now lead the buffer.
    EXPECT_EQ("\r\n" + next, Leftover());

    // The newest frame is the ring's copy.
    META_DATA meta{};
    ASSERT_EQ(QVX_OK, m_buffer.GetCurrentMetaSlice(&meta));
    EXPECT_EQ("ABCD", std::string(reinterpret_cast<char*>(meta.m_pData), 4));
    EXPECT_EQ(17u, meta.m_timeStamp);
    EXPECT_EQ(frames[0].meta.m_recvTime, meta.m_recvTime);
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(MetaBufferParseTest, TwoPartsInOneReceiveAndOneCompletedByTheNext) {
    const std::string third = Part("0123456789", 3);
    const size_t cut = third.find("\r\n\r\n") + 4 + 6;
    Feed(StreamHead() + Part("first", 1) + Part(std::string("se\0nd", 5), 2) +
         third.substr(0, cut));
    auto frames = m_log.Frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ("first", std::string(frames[0].data.begin(), frames[0].data.end()));
    EXPECT_EQ(std::string("se\0nd", 5), std::string(frames[1].data.begin(), frames[1].data.end()));
    EXPECT_EQ(2u, frames[1].meta.m_timeStamp);
    EXPECT_TRUE(Logged("[cam1] Less than Content-Length."));

    // Six of ten data bytes: nothing yet, and nothing is lost or delivered twice.
    Feed("");
    EXPECT_EQ(2, m_log.FrameCount());
    Feed(third.substr(cut));
    frames = m_log.Frames();
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ("0123456789", std::string(frames[2].data.begin(), frames[2].data.end()));
    EXPECT_EQ("\r\n", Leftover());
}

TEST_F(MetaBufferParseTest, IllegalContentLengthStopsMonitoringAfterTheGoodParts) {
    const std::string bad = Part("xyz", 2, "2024-05-06 Mon 07:08:09", "abc");
    Feed(StreamHead() + Part("good", 1) + bad);
    EXPECT_EQ(1, m_log.FrameCount());
    EXPECT_EQ((Errors{{-1027, "Illegal Content-Length"}}), m_log.Errors());
    EXPECT_EQ(CMetaBuffer::kIdle, m_buffer.MonitorState());
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_buffer.LastError());
    EXPECT_TRUE(Logged("[cam1] Illegal Content-Length."));
    // The frame already delivered is not kept for another delivery.
    EXPECT_EQ("\r\n" + bad, Leftover());

    // A negative length is just as illegal.
    m_log.Clear();
    m_buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    m_fill = 0;
    Feed(Part("xyz", 3, "2024-05-06 Mon 07:08:09", "-3"));
    EXPECT_EQ((Errors{{-1027, "Illegal Content-Length"}}), m_log.Errors());
    EXPECT_EQ(0, m_log.FrameCount());
}

TEST_F(MetaBufferParseTest, AnUnreadablePartHeaderKeepsOnlyTheBytesFromItOn) {
    const std::string bad = Part("bad", 2, "1900-01-01 Mon 00:00:00");
    Feed(StreamHead() + Part("good", 1) + bad);
    ASSERT_EQ(1, m_log.FrameCount());
    EXPECT_TRUE(Logged("[cam1] CamTim error."));
    EXPECT_EQ("\r\n" + bad, Leftover());
    // The next receive meets the bad part again; the good frame is not delivered twice.
    Feed(Part("later", 3));
    EXPECT_EQ(1, m_log.FrameCount());
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(MetaBufferParseTest, PartsWithoutLengthAreSkippedAndStatusWordsInDataAreData) {
    const std::string bare = "--myboundary\r\nCamTim: 2024-05-06 Mon 07:08:09\r\n\r\nzz\r\n";
    Feed(StreamHead() + bare + Part("HTTP/1.0 404 Not Found", 4));
    auto frames = m_log.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(4u, frames[0].meta.m_timeStamp);
    EXPECT_TRUE(m_log.Errors().empty());
    EXPECT_TRUE(Logged("[cam1] No Content-Length."));
}

TEST_F(MetaBufferParseTest, EndMarkerBeyondTheLengthIsTakenOnlyWhenReceivedAndWithinASlot) {
    const std::vector<uint8_t> frame = streamkit::Frame(160, 120, 2);
    const std::string data(frame.begin(), frame.end());
    const std::string shortLength = std::to_string(frame.size() - 4);
    // The camera counted the frame without its end marker: the marker that follows is taken.
    Feed(StreamHead() + Part(data.substr(0, data.size() - 4) + "\xff\xff\xff\xff", 1,
                             "2024-05-06 Mon 07:08:09", shortLength));
    auto frames = m_log.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(static_cast<int>(frame.size()), frames[0].meta.m_dataSize);
    EXPECT_EQ(frame, frames[0].data);
    EXPECT_EQ("\r\n", Leftover());

    // Not yet received: the frame goes as announced, the late marker is passed over.
    m_log.Clear();
    const std::string counted =
        Part(data.substr(0, data.size() - 4), 2, "2024-05-06 Mon 07:08:09", shortLength);
    Feed(counted.substr(0, counted.size() - 2));
    frames = m_log.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(static_cast<int>(frame.size()) - 4, frames[0].meta.m_dataSize);
    Feed("\xff\xff\xff\xff\r\n" + Part("next", 3));
    ASSERT_EQ(2, m_log.FrameCount());
    EXPECT_EQ(3u, m_log.Frames()[1].meta.m_timeStamp);

    // Never beyond the 2048 bytes a ring slot holds: this frame is refused by the ring
    // (and still delivered), and its marker stays outside it.
    m_log.Clear();
    const std::vector<uint8_t> big = streamkit::Frame(160, 120, 102);
    ASSERT_GT(big.size(), 2048u);
    const std::string bigData(big.begin(), big.end());
    Feed(Part(bigData, 4, "2024-05-06 Mon 07:08:09", std::to_string(big.size() - 4)));
    frames = m_log.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(static_cast<int>(big.size()) - 4, frames[0].meta.m_dataSize);
    EXPECT_EQ((Errors{{QVX_ERR_INVALID_PARAMETERS, "Save error"}}), m_log.Errors());
}

TEST_F(MetaBufferParseTest, FirstFrameSetsTheFacadesGeometry) {
    int16_t scale = 2;
    int32_t width = 320;
    int32_t height = 240;
    m_buffer.SetGeometry(&scale, &width, &height);
    m_buffer.SetQueryInfo(true);
    m_buffer.ClearScaleCheck();
    Feed(StreamHead() + Part(streamkit::Frame(80, 60)) + Part(streamkit::Frame(640, 480)));
    auto frames = m_log.Frames();
    ASSERT_EQ(2u, frames.size());
    // Only the first frame of a run counts; neither carries the header text.
    EXPECT_TRUE(frames[0].gridChanged);
    EXPECT_FALSE(frames[1].gridChanged);
    EXPECT_FALSE(frames[0].hasText2);
    EXPECT_EQ(4, scale);
    EXPECT_EQ(320, width);

    // A wider grid than 320 gives scale 0 and takes the grid as the frame size.
    m_buffer.ClearScaleCheck();
    Feed(Part(streamkit::Frame(640, 480)));
    EXPECT_TRUE(m_log.Frames().back().gridChanged);
    EXPECT_EQ(0, scale);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);

    // Undecodable data leaves the geometry for a later frame.
    m_buffer.ClearScaleCheck();
    Feed(Part("not metadata"));
    EXPECT_FALSE(m_log.Frames().back().gridChanged);
    EXPECT_TRUE(Logged("ID[cam1]: BinaryMetadata invalid."));
    Feed(Part(streamkit::Frame(160, 120)));
    EXPECT_TRUE(m_log.Frames().back().gridChanged);
    EXPECT_EQ(2, scale);
}

TEST_F(MetaBufferParseTest, HttpErrorsOfTheStreamAnswer) {
    struct {
        const char* answer;
        int event;
        const char* text;
        int lastError;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", -1011, "HTTP error:404", -1011},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", -1011,
         "HTTP error:401", -1011},
        {"HTTP/1.0 503 Service Unavailable\r\n\r\n", -1025, "Service Unavailable Error", -1025},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", -1001, "HTTP error:500", -1001},
        {"HTTP/1.0 301 Moved\r\n\r\n", -1026, "HTTP error:301", -1001},
    };
    for (const auto& c : cases) {
        m_log.Clear();
        m_buffer.BeginResponse();
        m_fill = 0;
        // The status line arrives in two pieces.
        const std::string answer = c.answer;
        Feed(answer.substr(0, 10));
        EXPECT_TRUE(m_log.Errors().empty()) << c.text;
        Feed(answer.substr(10) + Part("after the error"));
        EXPECT_EQ((Errors{{c.event, c.text}}), m_log.Errors()) << c.text;
        EXPECT_EQ(c.lastError, m_buffer.LastError()) << c.text;
        // The rest of the answer is not the stream.
        EXPECT_EQ(0, m_log.FrameCount()) << c.text;
        EXPECT_EQ(0u, m_fill);
        EXPECT_FALSE(m_buffer.ReconnectRequested());
    }
    EXPECT_TRUE(Logged("[cam1] HTTP error:503."));
}

TEST_F(MetaBufferParseTest, DigestChallengesOfTheStreamAnswer) {
    const std::string basicRequest = m_buffer.StreamRequest();
    // The challenge is only read once the whole header has arrived.
    const std::string first =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
        "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n\r\n";
    Feed(first.substr(0, 60));
    EXPECT_FALSE(m_buffer.ReconnectRequested());
    Feed(first.substr(60));
    EXPECT_TRUE(m_buffer.ReconnectRequested());
    EXPECT_TRUE(m_log.Errors().empty());
    std::string request = m_buffer.StreamRequest();
    EXPECT_EQ(0u, request.rfind("GET /metadata.cgi?x=1 HTTP/1.0\r\nAuthorization: Digest "
                                "username=\"viewer\", realm=\"cam\", nonce=\"n1\", "
                                "uri=\"/metadata.cgi?x=1\", qop=auth, nc=00000001, ",
                                0));
    EXPECT_EQ(std::string::npos, request.find("opaque"));
    EXPECT_TRUE(request.ends_with("\"\r\n\r\n")) << request;

    // The answer refused with a fresh challenge: wrong credentials, an HTTP error and no
    // hurry; the next attempt answers the new nonce.
    m_buffer.ClearReconnect();
    m_buffer.BeginResponse();
    m_fill = 0;
    Feed(
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", "
        "opaque=\"op\"\r\n\r\n");
    EXPECT_FALSE(m_buffer.ReconnectRequested());
    EXPECT_EQ((Errors{{-1011, "HTTP error:401"}}), m_log.Errors());
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_buffer.LastError());
    request = m_buffer.StreamRequest();
    EXPECT_NE(std::string::npos, request.find("nonce=\"n2\""));
    EXPECT_NE(std::string::npos, request.find(", opaque=\"op\"\r\n"));

    // A nonce that went stale is answered again at once.
    m_log.Clear();
    m_buffer.BeginResponse();
    m_fill = 0;
    Feed(
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n3\", "
        "stale=true\r\n\r\n");
    EXPECT_TRUE(m_buffer.ReconnectRequested());
    EXPECT_TRUE(m_log.Errors().empty());
    EXPECT_NE(std::string::npos, m_buffer.StreamRequest().find("nonce=\"n3\""));

    // A challenge that would break the request line is refused and changes nothing.
    m_buffer.ClearReconnect();
    m_buffer.BeginResponse();
    m_fill = 0;
    request = m_buffer.StreamRequest();
    Feed(
        std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"c\", "
                    "nonce=\"a\nX-Evil: 1\"\r\n\r\n"));
    EXPECT_FALSE(m_buffer.ReconnectRequested());
    EXPECT_EQ((Errors{{-1027, "Unexpected Data Received"}}), m_log.Errors());
    EXPECT_EQ(request, m_buffer.StreamRequest());
    EXPECT_TRUE(Logged("[cam1] Illegal Digest challenge."));
    EXPECT_NE(basicRequest, request);
}
