/*
 * Table tests for three form helpers: the application title taken from an executable path, the
 * closing period added to a message, and the top-left point that centres a window on the desktop.
 * Each test walks its case list and streams the input with any failure.
 */
#include "platform/vcl/FormRules.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>
#include "QtPrinters.h"

namespace {

TEST(DefaultApplicationTitle, FollowsTheExecutablesFileName) {
    struct Case {
        QString path;
        QString title;
    };
    // By these cases, only the part after the last '/' or '\' counts, and it is cut at its first
    // dot. The first character stays as it is and the rest is lower-cased: "myTool" gives
    // "mytool", "AVIWRITER" gives "Aviwriter". A leading dot gives an empty title.
    const std::vector<Case> cases{
        {"VIDEO.EXE", "Video"},
        {"myTool.old.exe", "mytool"},
        {"/usr/bin/aviwriter", "aviwriter"},
        {"/opt/Tools/AVIWRITER", "Aviwriter"},
        {"/home/u/build.dir/app/Writer.bin", "Writer"},  // dots in folders do not cut
        {"C:\\Program Files\\Tool\\MyApp.exe", "Myapp"},
        {"./Project1", "Project1"},
        {"/usr/bin/x", "x"},
        {"/usr/bin/.hidden", ""},  // cut at the very first character
        {"ÄBC.exe", "Äbc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultApplicationTitle(c.path), c.title) << c.path.toStdString();
    }
}

TEST(WithClosingPeriod, AppendsOnlyAfterCharactersThatSortAfterThePeriod) {
    struct Case {
        QString message;
        QString shown;
    };
    // A period is added only when the last character sorts after '.'. Empty text stays empty, and
    // a trailing space, '!', '-' or ',' blocks it. '/' is the first character that sorts after
    // '.', and it does get one.
    const std::vector<Case> cases{
        {"", ""},
        {"abc", "abc."},
        {"abc.", "abc."},
        {"x!", "x!"},  // '!' sorts before '.'
        {"x-", "x-"},
        {"x,", "x,"},
        {"x/", "x/."},  // '/' is the first character after '.'
        {"ends in space ", "ends in space "},
        {"Failed to add frame to AVI. Err=80044065", "Failed to add frame to AVI. Err=80044065."},
        {"Err=8004406F", "Err=8004406F."},
        {"Größe", "Größe."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithClosingPeriod(c.message), c.shown) << c.message.toStdString();
    }
}

TEST(DesktopCenteredPosition, CentresAndNeverGoesNegative) {
    struct Case {
        QRect desktop;
        QSize window;
        QPoint topLeft;
    };
    // Worked: (1024 - 535) / 2 = 244 and (768 - 596) / 2 = 86. With 1025 x 769, 489 / 2 truncates
    // to 244. A negative difference is clamped to 0. With 3840 x 1080, 3305 / 2 = 1652 and 484 / 2
    // = 242, whatever the desktop's left edge.
    const std::vector<Case> cases{
        {{0, 0, 1024, 768}, {535, 596}, {244, 86}},
        {{0, 0, 1025, 769}, {536, 597}, {244, 86}},  // odd differences truncate
        {{0, 0, 527, 562}, {527, 562}, {0, 0}},
        {{0, 0, 400, 300}, {535, 596}, {0, 0}},  // desktop smaller than the window
        {{0, 0, 600, 300}, {535, 596}, {32, 0}},
        {{0, 0, 400, 900}, {535, 596}, {0, 152}},
        {{0, 0, 534, 595}, {535, 596}, {0, 0}},             // -1 / 2 truncates to 0
        {{0, 0, 3840, 1080}, {535, 596}, {1652, 242}},      // two monitors side by side
        {{-1920, 0, 3840, 1080}, {535, 596}, {1652, 242}},  // only the size counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopCenteredPosition(c.desktop, c.window), c.topLeft)
            << c.desktop.width() << " x " << c.desktop.height();
    }
}

}  // namespace
