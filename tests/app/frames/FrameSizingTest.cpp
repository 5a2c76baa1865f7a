// The frame size from the first picture and the size asked for: sides that
// follow the aspect, and rounding to the multiple the compressor needs,
// which is found by asking the compressor's refusal.
#include <gtest/gtest.h>

#include <ostream>

#include "app/frames/FrameSizing.h"

namespace {

// A compressor that needs sides divisible by multiple.
std::function<QString(QSize)> Needing(int multiple) {
    return [multiple](QSize size) {
        return size.width() % multiple == 0 && size.height() % multiple == 0
                   ? QString()
                   : QStringLiteral("needs multiples of %1").arg(multiple);
    };
}

struct SizingCase {
    const char* name;
    QSize asked;
    int multiple;  // the compressor's
    QSize first;
    QSize frame;
    QSize unrounded;
};

void PrintTo(const SizingCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameSizingTest : public testing::TestWithParam<SizingCase> {};

TEST_P(FrameSizingTest, FrameSizeFollowsTheRules) {
    const SizingCase& c = GetParam();
    const FrameSizing sizing(c.asked, Needing(c.multiple));
    EXPECT_EQ(sizing.FrameFor(c.first), c.frame);
    EXPECT_EQ(sizing.Unrounded(c.first), c.unrounded);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrameSizingTest,
    testing::Values(
        SizingCase{
            "NoneAskedKeepsTheFirstEvenWhenOdd", {0, 0}, 2, {641, 359}, {641, 359}, {641, 359}},
        SizingCase{"BothSides", {1920, 1080}, 1, {4000, 3000}, {1920, 1080}, {1920, 1080}},
        SizingCase{"WidthKeepsTheAspect", {1920, 0}, 1, {4000, 3000}, {1920, 1440}, {1920, 1440}},
        SizingCase{"HeightKeepsTheAspect", {0, 1080}, 1, {4000, 3000}, {1440, 1080}, {1440, 1080}},
        SizingCase{"AspectSideRounded", {1000, 0}, 1, {3000, 1999}, {1000, 666}, {1000, 666}},
        SizingCase{"OddSidesToEvenTiesDown", {1001, 999}, 2, {10, 10}, {1000, 998}, {1001, 999}},
        SizingCase{"AspectSideToTheNearestEven", {640, 0}, 2, {1000, 563}, {640, 360}, {640, 360}},
        SizingCase{"MultiplesOfFour", {642, 0}, 4, {640, 480}, {640, 480}, {642, 482}},
        SizingCase{"NeverBelowTheMultiple", {1, 1}, 4, {8, 8}, {4, 4}, {1, 1}},
        SizingCase{
            "NeverAboveTheLargestFrame", {0, 16384}, 2, {2, 1}, {16384, 16384}, {16384, 16384}}),
    [](const testing::TestParamInfo<SizingCase>& info) { return info.param.name; });

TEST(FrameSizing, AskedOnlyWhenASideIsGiven) {
    EXPECT_FALSE(FrameSizing({0, 0}, Needing(2)).Asked());
    EXPECT_TRUE(FrameSizing({0, 5}, Needing(2)).Asked());
    EXPECT_EQ(FrameSizing({0, 0}, Needing(2)).Multiple(), 1) << "nothing asked, nothing rounded";
    EXPECT_EQ(FrameSizing({3, 0}, {}).Multiple(), 1);
    EXPECT_EQ(FrameSizing({3, 0}, Needing(4)).Multiple(), 4);
    // A compressor that refuses every size leaves the size alone: its
    // refusal is what the person is told.
    EXPECT_EQ(FrameSizing({3, 3}, [](QSize) { return QStringLiteral("no"); }).Multiple(), 1);
}

}  // namespace
