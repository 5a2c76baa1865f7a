// Which arguments open the window: Qt's own options, --reset-settings and
// names that exist; anything else stays the command line's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/WindowArguments.h"

namespace {

struct Arguments {
    std::vector<const char*> words;  // after the program's name
    bool window;
    bool reset;
};

class WindowArgumentsTest : public ::testing::TestWithParam<Arguments> {};

TEST_P(WindowArgumentsTest, QtsOptionsAndResetOpenTheWindow) {
    std::vector<const char*> argv{"aviwriter"};
    argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(StartsWindow(argc, argv.data()), GetParam().window);
    EXPECT_EQ(AsksToResetSettings(argc, argv.data()), GetParam().reset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArgumentsTest,
    ::testing::Values(
        Arguments{{}, true, false}, Arguments{{"-style", "fusion"}, true, false},
        Arguments{{"-style=fusion", "-reverse"}, true, false},
        Arguments{{"--style", "fusion", "--reverse"}, true, false},
        Arguments{{"-platform", "offscreen", "-qwindowgeometry", "640x480+0+0"}, true, false},
        Arguments{{"--reset-settings"}, true, true},
        Arguments{{"-style", "fusion", "--reset-settings"}, true, true},
        // A value missing is for the command line to refuse.
        Arguments{{"-style"}, false, false}, Arguments{{"-reverse=yes"}, false, false},
        // The command line's own options and pictures stay its.
        Arguments{{"-o", "take.avi"}, false, false},
        Arguments{{"--reset-settings", "-o", "take.avi"}, false, true},
        Arguments{{"--help"}, false, false},
        // Names that exist are pictures or folders for the window, unless an
        // option of the command line comes with them; others are its to refuse.
        Arguments{{"/", "-style", "fusion"}, true, false},
        Arguments{{"/", "-o", "take.avi"}, false, false},
        Arguments{{"no-such-picture.png"}, false, false}, Arguments{{"-nograb"}, false, false}));

}  // namespace
