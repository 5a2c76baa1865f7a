// The window's write as a user makes it, for bench/window_write_bench.py:
// the real main window with the pictures named on the command line chosen
// as the user's own, the output name typed into its edit box, the
// compressor CODE chosen in the compression dialog (answered as the command
// line answers it: that compressor at the dialog's defaults), the button
// pressed, and the box that ends the write closed as soon as it shows.
// Prints one line on stdout: the wall-clock seconds and the CPU seconds
// (the whole process, every thread) from the press to that box. Exit status
// 0 when the box says the file was saved, 1 otherwise.
//
//   window_write_bench CODE OUT.avi PICTURE...
//
// Runs on any display, QT_QPA_PLATFORM=offscreen included. The window keeps
// its settings under XDG_CONFIG_HOME: give it a scratch one.
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "app/command_line/CompressorChoice.h"
#include "app/window/Main.h"
#include "app/window/ProgramName.h"
#include "platform/avifile_dialog/CodecLogging.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

struct Moment {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0;

    static Moment Now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
        return {std::chrono::steady_clock::now(),
                seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    }
};

// The first message box shown after the press ends the timing: the result
// box, or the error box of a write that raised. It is answered at once and
// the application ends with it.
class ResultBoxWatch : public QObject {
  public:
    std::optional<Moment> pressed;
    std::optional<Moment> boxShown;
    bool saved = false;
    QString text;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show || !pressed || boxShown) {
            return false;
        }
        boxShown = Moment::Now();
        saved = box->icon() == QMessageBox::Information;
        text = box->text();
        if (!box->detailedText().isEmpty()) {
            text += QStringLiteral(": ") + box->detailedText();
        }
        QMetaObject::invokeMethod(
            box,
            [box] {
                box->done(QMessageBox::Ok);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }
};

struct WriterModuleLifetime {
    ~WriterModuleLifetime() { FinalizeAviWriter(); }
};

int Usage() {
    std::fprintf(stderr, "usage: window_write_bench CODE OUT.avi PICTURE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return Usage();
    }
    // As the tool's own start does.
    std::signal(SIGXFSZ, SIG_IGN);
    const WriterModuleLifetime writerModule;
    avifile::RouteCodecMessagesToQtLogging();
    TApplication application(argc, argv);
    Application->SetTitle(QString::fromUtf8(kProgramName));

    DialogSettings settings;
    QString problem;
    settings.compressor = CompressorNamed(QString::fromLocal8Bit(argv[1]), &problem);
    if (settings.compressor == nullptr) {
        std::fprintf(stderr, "window_write_bench: %s\n", qUtf8Printable(problem));
        return 2;
    }
    QStringList pictures;
    for (int i = 3; i < argc; ++i) {
        pictures.append(QString::fromLocal8Bit(argv[i]));
    }

    ResultBoxWatch watch;
    QApplication::instance()->installEventFilter(&watch);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->ChooseOwnPictures(pictures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_write_bench: %s\n", error.what());
        return 1;
    }
    Form1->Edit1->setText(QString::fromLocal8Bit(argv[2]));
    avifile::SetCompressorChooser(ChooserFor(settings));
    // Once the event loop runs, the window is shown: the press, as a click
    // makes it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&watch] {
            watch.pressed = Moment::Now();
            Form1->Button1->click();
        },
        Qt::QueuedConnection);
    Application->Run();
    avifile::SetCompressorChooser({});

    if (!watch.boxShown) {
        std::fprintf(stderr, "window_write_bench: the window closed without a result box\n");
        return 1;
    }
    const std::chrono::duration<double> wall = watch.boxShown->wall - watch.pressed->wall;
    std::printf("%.4f %.4f\n", wall.count(), watch.boxShown->cpu - watch.pressed->cpu);
    if (!watch.saved) {
        std::fprintf(stderr, "window_write_bench: %s\n", qUtf8Printable(watch.text));
        return 1;
    }
    return 0;
}
