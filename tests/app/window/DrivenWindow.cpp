// Linked with the tool's own main into a program that tests can end from
// outside: at start-up it types the file name from AVIWRITER_TEST_FILE into
// the window, presses the button, and writes "dialog" on its standard output
// once the compression dialog is up. With AVIWRITER_TEST_EXIT_IN_DIALOG it
// then calls exit(1) there, as Qt does when the display connection is lost;
// with AVIWRITER_TEST_NAMED_FILES the unfinished file gets a hidden name, as
// on file systems without O_TMPFILE. With AVIWRITER_TEST_LONG_WRITE it
// writes 2,000 Motion JPEG frames of the colour presets instead, as a long
// write from the window goes, says "progress" once its progress dialog is
// up and, at the end of the write, how it ended. Given arguments other than
// Qt's own, it is the command line, with only the unnamed-file setting.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "MotionJpegOpen.h"
#include "app/window/FramesWithProgress.h"
#include "app/window/Main.h"
#include "platform/avifile/AviFileTesting.h"

namespace {

void Say(const char* line) {
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line, std::strlen(line));
}

bool DialogIsUp() {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->windowTitle() == QLatin1String("Video Compression");
}

void WatchForTheDialog() {
    // Owned by the application; it runs in the dialog's own event loop.
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch] {
        if (!DialogIsUp()) {
            return;
        }
        watch->stop();
        Say("dialog\n");
        if (std::getenv("AVIWRITER_TEST_EXIT_IN_DIALOG") != nullptr) {
            std::exit(1);
        }
    });
    watch->start(20);
}

void WatchForProgress() {
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch] {
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == QLatin1String("WriteProgress")) {
            watch->stop();
            Say("progress\n");
        }
    });
    watch->start(20);
}

void LongWrite(const char* name) {
    if (!OpenMotionJpegWrite(*Form1, name)) {
        Say("not opened\n");
        return;
    }
    WatchForProgress();
    const FramesEnd end =
        WriteFramesWithProgress(*Form1, 2000, [](int i) { Form1->LoadNextPicture(i % 3); });
    Say(end == FramesEnd::Interrupted ? "interrupted\n" : "not interrupted\n");
}

void Drive() {
    if (std::getenv("AVIWRITER_TEST_NAMED_FILES") != nullptr) {
        avifile::testing::UseNamedUnfinishedFiles(true);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;  // the command line: there is no window to drive
    }
    // Once the event loop runs, the main window is there and shown.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const char* name = std::getenv("AVIWRITER_TEST_FILE");
            if (std::getenv("AVIWRITER_TEST_LONG_WRITE") != nullptr) {
                LongWrite(name != nullptr ? name : "");
                return;
            }
            Form1->Edit1->setText(QString::fromLocal8Bit(name != nullptr ? name : ""));
            WatchForTheDialog();
            Form1->Button1->click();
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Drive)
