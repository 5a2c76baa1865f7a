// The application's run: the title, the main window's placement, and the end
// when the window is closed.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "WindowFixture.h"
#include "tests/vcl/QtPrinters.h"

namespace {

TEST(Application, TitleComesFromTheExecutablesName) {
    EXPECT_EQ(Application->Title(), "window_tests");
}

// Runs last in this program: the main window it makes lives to the end.
TEST(Application, RunShowsTheMainWindowCentredAndEndsWhenItIsClosed) {
    Application->CreateForm(Form1);
    ASSERT_EQ(Application->MainForm(), Form1);
    bool checked = false;
    QTimer::singleShot(0, [&checked] {
        checked = true;
        EXPECT_TRUE(Form1->isVisible());
        // The placement rule stated on its own: half the desktop's room
        // beside the window, truncated, never negative.
        const QSize room = QGuiApplication::primaryScreen()->virtualGeometry().size() -
                           Form1->frameGeometry().size();
        EXPECT_EQ(Form1->frameGeometry().topLeft(),
                  QPoint(std::max(room.width() / 2, 0), std::max(room.height() / 2, 0)));
        EXPECT_EQ(Form1->Caption(), "AVI Compressed File Writer by Tolvaran");
        Form1->close();
    });
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Form1->isVisible());
}

}  // namespace
