// How far a write has come, on a clock the test moves, and the texts a
// person reads of it.
#include <gtest/gtest.h>

#include <chrono>

#include "app/frames/WriteProgress.h"
#include "tests/app/frames/TestClocks.h"

namespace {

using namespace std::chrono_literals;

TEST(WriteProgress, RateAndTimeLeftFollowTheClock) {
    testclocks::ManualClock clock;
    clock.Advance(1h);  // a clock's zero is its own: only differences count
    WriteProgress progress(clock, 40);
    EXPECT_FALSE(progress.FramesPerSecond());
    EXPECT_FALSE(progress.SecondsLeft());
    progress.FrameWritten(10);
    EXPECT_FALSE(progress.FramesPerSecond()) << "no time has passed";
    // Ten frames over these 2 s make 5 frames a second, and the 30 still to come of the 40 take 6
    // s at that rate.
    clock.Advance(2s);
    ASSERT_TRUE(progress.FramesPerSecond());
    EXPECT_DOUBLE_EQ(*progress.FramesPerSecond(), 5.0);
    EXPECT_DOUBLE_EQ(*progress.SecondsLeft(), 6.0);
    EXPECT_EQ(progress.Elapsed(), 2s);
    progress.FrameWritten(40);
    EXPECT_DOUBLE_EQ(*progress.SecondsLeft(), 0.0);
}

// One case: a length in seconds and the text DurationText should give for it.
struct Duration {
    double seconds;
    const char* text;
};

class DurationTextTest : public ::testing::TestWithParam<Duration> {};

TEST_P(DurationTextTest, ReadsAsAPersonReadsIt) {
    EXPECT_EQ(DurationText(GetParam().seconds), GetParam().text);
}

// 59.5 s already reads as 1:00, so seconds are rounded before the form is chosen; hours go past
// 24, as 90061 s gives 25:01:01.
INSTANTIATE_TEST_SUITE_P(Durations, DurationTextTest,
                         ::testing::Values(Duration{0, "0 s"}, Duration{59.4, "59 s"},
                                           Duration{59.5, "1:00"}, Duration{185, "3:05"},
                                           Duration{3599.4, "59:59"}, Duration{3600, "1:00:00"},
                                           Duration{3723, "1:02:03"}, Duration{90061, "25:01:01"}));

// One case: a byte count and the text SizeText should give for it.
struct Size {
    std::uint64_t bytes;
    const char* text;
};

class SizeTextTest : public ::testing::TestWithParam<Size> {};

TEST_P(SizeTextTest, ReadsAsAPersonReadsIt) {
    EXPECT_EQ(SizeText(GetParam().bytes), GetParam().text);
}

// Below 1'048'576 bytes the text stays in KB, so 1'048'064 bytes read as 1024 KB; megabytes take
// one decimal and gigabytes two.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeTextTest,
                         ::testing::Values(Size{0, "0 KB"}, Size{524'288, "512 KB"},
                                           Size{1'048'064, "1024 KB"}, Size{1'048'576, "1.0 MB"},
                                           Size{3'565'158, "3.4 MB"},
                                           Size{1'288'490'189, "1.20 GB"}));

}  // namespace
