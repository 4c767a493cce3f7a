/*
 * Test inputs and a fixture for the stream client tests. Frame, Part and StreamHead build the
 * bytes a camera would send, while CStreamTest points the file logger at a temporary folder before
 * each test and lets tests read that log file and drain the callbacks recorded in m_log.
 */
#include "stream_kit.h"

#include "camsim/meta_encoder.h"
#include "support/meta_file_logger.h"

namespace streamkit {

std::vector<uint8_t> Frame(uint16_t gridWidth, uint16_t gridHeight, int objects, uint32_t seconds) {
    camsim::CMetaEncoder encoder;
    encoder.SetTime(seconds, 0);
    encoder.SetGrid(gridWidth, gridHeight);
    // Object i gets id i + 1 and box (i, i)-(i + 10, i + 10), so the default 2 objects have ids 1
    // and 2 with boxes (0,0)-(10,10) and (1,1)-(11,11).
    for (int i = 0; i < objects; ++i) {
        camsim::SMetaObject object;
        object.objectId = static_cast<uint32_t>(i + 1);
        object.boxX1 = static_cast<uint16_t>(i);
        object.boxY1 = static_cast<uint16_t>(i);
        object.boxX2 = static_cast<uint16_t>(i + 10);
        object.boxY2 = static_cast<uint16_t>(i + 10);
        encoder.AddObject(object);
    }
    return encoder.Encode();
}

std::string Part(const std::string& data, uint32_t timeStamp, const std::string& camTim,
                 const std::string& length) {
    // An empty length announces the data's real size; any other text is sent as given, so tests
    // can announce wrong or malformed lengths.
    return "--myboundary\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           (length.empty() ? std::to_string(data.size()) : length) + "\r\nCamTim: " + camTim +
           "\r\nTimStamp: " + std::to_string(timeStamp) + "\r\n\r\n" + data + "\r\n";
}

std::string Part(const std::vector<uint8_t>& data, uint32_t timeStamp) {
    return Part(std::string(data.begin(), data.end()), timeStamp);
}

std::string StreamHead() {
    return "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
}

void CStreamTest::SetUp() {
    // The test fails unless the logger accepts the temporary folder.
    ASSERT_EQ(1, CMetaFileLogger::Instance().Configure(m_dir.Path().c_str(), 1024, 2, 4));
}

bool CStreamTest::Logged(const std::string& text) {
    return testkit::ReadFile(m_dir.File("QuorvexLog.txt")).find(text) != std::string::npos;
}

Errors CStreamTest::TakeErrors() {
    Errors errors;
    for (const SEvent& e : m_log.All()) {
        // A failed check is reported with the event's text, but the event is still returned; the
        // Clear below makes the next call see only newer events.
        EXPECT_EQ(kSlot, e.cam) << e.text;
        EXPECT_FALSE(e.hasFrame || e.hasText2 || e.gridChanged) << e.text;
        errors.emplace_back(e.status, e.text);
    }
    m_log.Clear();
    return errors;
}

}  // namespace streamkit
