// Linked with the tool's own main into a program that tests can end from
// outside: at start-up it types the file name from AVIWRITER_TEST_FILE into
// the window, presses the button, and writes "dialog" on its standard output
// once the compression dialog is up. With AVIWRITER_TEST_EXIT_IN_DIALOG it
// then calls exit(1) there, as Qt does when the display connection is lost;
// with AVIWRITER_TEST_NAMED_FILES the unfinished file gets a hidden name, as
// on file systems without O_TMPFILE. With AVIWRITER_TEST_LONG_WRITE naming a
// picture it writes that picture 2,000 times with Motion JPEG instead, as a
// long write of the user's own pictures from the window goes, on a clock
// that moves a millisecond each time it is read; it says "progress" once its
// progress dialog is up and, at the end of the write, how it ended (a result
// box is closed as it comes up). With AVIWRITER_TEST_START_UP_BOX it drives
// nothing: it says "box" once an error box is up and "window" if the main
// window ever shows. Given arguments other than Qt's own, it is the command
// line, with only the unnamed-file setting.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "MotionJpegChooser.h"
#include "app/frames/TerminationSignals.h"
#include "app/window/Main.h"
#include "platform/avifile/AviFileTesting.h"
#include "tests/app/frames/TestClocks.h"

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

void CloseResultBoxes() {
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    watch->start(20);
}

// Timers run in the loop of a start-up error box as well as in the window's.
void WatchTheStart() {
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [] {
        static bool boxSeen = false;
        if (!boxSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxSeen = true;
            Say("box\n");
        }
        if (Form1 != nullptr && Form1->isVisible()) {
            Say("window\n");
        }
    });
    watch->start(20);
}

void LongWrite(const char* name, const char* picture) {
    static const testclocks::SteppingClock clock(std::chrono::milliseconds(1));
    ChooseMotionJpegWithoutTheDialog();
    Form1->SetWriteClock(clock);
    Form1->ChooseOwnPictures(QStringList(2000, QString::fromLocal8Bit(picture)));
    Form1->Edit1->setText(QString::fromLocal8Bit(name));
    WatchForProgress();
    CloseResultBoxes();
    Form1->WriteImagesToAvi();
    Say(TerminationSignals::Pending() != 0 ? "interrupted\n" : "not interrupted\n");
}

void Drive() {
    if (std::getenv("AVIWRITER_TEST_NAMED_FILES") != nullptr) {
        avifile::testing::UseNamedUnfinishedFiles(true);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;  // the command line: there is no window to drive
    }
    if (std::getenv("AVIWRITER_TEST_START_UP_BOX") != nullptr) {
        WatchTheStart();
        return;
    }
    // Once the event loop runs, the main window is there and shown.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const char* name = std::getenv("AVIWRITER_TEST_FILE");
            if (const char* picture = std::getenv("AVIWRITER_TEST_LONG_WRITE")) {
                LongWrite(name != nullptr ? name : "", picture);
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
