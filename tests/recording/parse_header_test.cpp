#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "recording/local_clock.h"
#include "recording_kit.h"

namespace {

using reckit::CProbeBuffer;
using reckit::Local;

class ParseHeaderTest : public ::testing::Test {
protected:
    ParseHeaderTest() : m_zone(reckit::kBerlin) {
        m_ring.Init(1, nullptr, "Cam1", "mta", nullptr, 1, 1);
    }

    int Parse(const std::string& text) {
        // The text is handed over without a terminator, followed by bytes that must not be
        // read.
        std::string buffer = text + "CamTim: 2001-01-01 Mon 01:01:01\r\nTimStamp: 999\r\n";
        return m_ring.ParseHeader(buffer.data(), static_cast<int>(text.size()), &m_out);
    }

    reckit::CScopedZone m_zone;
    CProbeBuffer m_ring;
    SMetaFrameHeader m_out{};
};

TEST_F(ParseHeaderTest, CamTimIsReadInTheCamerasDateOrder) {
    const uint32_t expected = static_cast<uint32_t>(Local(2024, 5, 17, 14, 3, 5));
    const int64_t before = plat::UnixTimeNow();
    ASSERT_EQ(QVX_OK, Parse("Content-Length: 4\r\nCamTim: 2024-05-17 Fri 14:03:05\r\n"
                            "TimStamp: 123456\r\n"));
    EXPECT_EQ(expected, m_out.m_camTime);
    EXPECT_EQ(123456u, m_out.m_timeStamp);
    EXPECT_GE(static_cast<int64_t>(m_out.m_recvTime), before);
    EXPECT_LE(static_cast<int64_t>(m_out.m_recvTime), plat::UnixTimeNow());

    m_ring.SetDateFormat(1);
    ASSERT_EQ(QVX_OK, Parse("CamTim: 05-17-2024 Fri 14:03:05\r\nTimStamp: 1\r\n"));
    EXPECT_EQ(expected, m_out.m_camTime);
    m_ring.SetDateFormat(2);
    ASSERT_EQ(QVX_OK, Parse("CamTim: 17-05-2024 Fri 14:03:05\r\nTimStamp: 1\r\n"));
    EXPECT_EQ(expected, m_out.m_camTime);

    // Year first does not fit the day-first order: no camera time, the stamp is still read.
    ASSERT_EQ(QVX_OK, Parse("CamTim: 2024-05-17 Fri 14:03:05\r\nTimStamp: 42\r\n"));
    EXPECT_EQ(0u, m_out.m_camTime);
    EXPECT_EQ(42u, m_out.m_timeStamp);
    EXPECT_TRUE(m_ring.Logged(
        "2 CMetaRingBuffer::ParseHeader [Cam1] Illegal time string: 2024-05-17 Fri 14:03:05."));
    m_ring.SetDateFormat(3);
    ASSERT_EQ(QVX_OK, Parse("CamTim: 2024-05-17 Fri 14:03:05\r\nTimStamp: 42\r\n"));
    EXPECT_EQ(0u, m_out.m_camTime) << "an unknown order reads nothing";
}

TEST_F(ParseHeaderTest, MissingAndMalformedValuesGiveZeroAndALogLine) {
    ASSERT_EQ(QVX_OK, Parse("Content-Length: 4\r\nTimestamp: 77\r\n"));
    EXPECT_EQ(77u, m_out.m_timeStamp) << "the second spelling is accepted";
    EXPECT_EQ(0u, m_out.m_camTime);
    EXPECT_TRUE(m_ring.Logged("[Cam1] CamTim not found."));

    ASSERT_EQ(QVX_OK, Parse("Content-Length: 4\r\n"));
    EXPECT_EQ(0u, m_out.m_timeStamp);
    EXPECT_TRUE(m_ring.Logged("[Cam1] TimStamp not found."))
        << "the lines after the given length are not looked at";

    ASSERT_EQ(QVX_OK, Parse("TimStamp: x\r\n"));
    EXPECT_EQ(0u, m_out.m_timeStamp);
    EXPECT_TRUE(m_ring.Logged("[Cam1] Illegal TimStamp value."));
    ASSERT_EQ(QVX_OK, Parse("Timestamp=5\r\n"));
    EXPECT_TRUE(m_ring.Logged("[Cam1] Illegal Timestamp value."));

    // A value cut by the end of the text is not completed by what follows it.
    ASSERT_EQ(QVX_OK, Parse("CamTim: 2024-05-17 Fri 14:03"));
    EXPECT_EQ(0u, m_out.m_camTime);
    ASSERT_EQ(QVX_OK, Parse("CamTim:"));
    EXPECT_EQ(0u, m_out.m_camTime);
    EXPECT_EQ(QVX_OK, m_ring.ParseHeader(nullptr, 10, &m_out));
}

TEST_F(ParseHeaderTest, ACameraTimeOutsideTheFileFieldIsRefused) {
    // Before 1970 in UTC (midnight local time in Central Europe), and after 2106.
    EXPECT_EQ(QVX_ERR_INVALID_FIGURE, Parse("CamTim: 1970-01-01 Thu 00:00:05\r\n"));
    EXPECT_EQ(QVX_ERR_INVALID_FIGURE, Parse("CamTim: 2107-01-01 Sat 00:00:00\r\n"));
    ASSERT_EQ(QVX_OK, Parse("CamTim: 1970-01-01 Thu 01:00:05\r\n"));
    EXPECT_EQ(5u, m_out.m_camTime);
}

TEST(LocalClock, AgreesWithTheCLibraryAcrossTheYearAndItsChanges) {
    reckit::CScopedZone zone(reckit::kBerlin);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> instant(0, 4102444800);  // 1970 .. 2100
    for (int i = 0; i < 20000; ++i) {
        const int64_t t = instant(random);
        time_t tt = static_cast<time_t>(t);
        std::tm local{};
        ASSERT_NE(nullptr, localtime_r(&tt, &local));
        int64_t back = 0;
        ASSERT_TRUE(localclock::UnixFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec, &back));
        // Only the second pass of a repeated hour maps back to another (the earlier) instant.
        if (back != t) {
            ASSERT_EQ(t - 3600, back) << t;
            ASSERT_EQ(0, local.tm_isdst) << t;
        }
    }
    int64_t out = 0;
    // Carried over like mktime: 13th month, 32nd day, 25th hour.
    ASSERT_TRUE(localclock::UnixFromLocal(2023, 13, 32, 25, 0, 0, &out));
    EXPECT_EQ(Local(2024, 2, 2, 1, 0, 0), out);
    // Clocks going forward at 02:00 on 31 March 2024: 02:30 is read with winter time.
    ASSERT_TRUE(localclock::UnixFromLocal(2024, 3, 31, 2, 30, 0, &out));
    EXPECT_EQ(Local(2024, 3, 31, 3, 30, 0), out);
    // Clocks going back: the first 02:30 of 27 October 2024 (summer time, 00:30 UTC).
    ASSERT_TRUE(localclock::UnixFromLocal(2024, 10, 27, 2, 30, 0, &out));
    EXPECT_EQ(1729989000, out);

    int64_t hourStart = 0;
    char name[16];
    ASSERT_TRUE(
        localclock::LocalHour(Local(2024, 5, 17, 14, 59, 59), &hourStart, name, sizeof(name)));
    EXPECT_STREQ("2024051714N", name);
    EXPECT_EQ(Local(2024, 5, 17, 14, 0, 0), hourStart);
    EXPECT_FALSE(localclock::LocalHour(0, &hourStart, name, 8)) << "no room for the name";
}

}  // namespace
