// Entry point: the command line when there are arguments other than Qt's
// own and --reset-settings; otherwise the application object, the main
// window with the choices of the last run, the message loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/command_line/CommandLine.h"
#include "app/frames/PictureReader.h"
#include "app/inputs/PictureInputs.h"
#include "app/names/LocalNames.h"
#include "app/window/KeptChoices.h"
#include "app/window/Main.h"
#include "app/window/MissingDisplay.h"
#include "app/window/ProgramName.h"
#include "app/window/QuitOnSignals.h"
#include "app/window/WindowArguments.h"
#include "platform/avifile_dialog/CodecLogging.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// The writer module's shut-down: whatever an unfinished write still holds
// is given back before the rest of the program goes away.
struct WriterModuleLifetime {
    ~WriterModuleLifetime() { FinalizeAviWriter(); }
};

// What is left once Qt has taken its options: the pictures to start with.
void ChoosePicturesOfArguments(int argc, char** argv) {
    QStringList names;
    for (int i = 1; i < argc; ++i) {
        if (IsPictureName(argv[i])) {
            names.append(NameFromBytes(argv[i]));
        }
    }
    if (names.isEmpty()) {
        return;
    }
    try {
        Form1->ChooseOwnPictures(names);
    } catch (const std::exception& error) {
        // The window opens all the same, with its preset set.
        Application->ShowException(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    // A file outgrowing the size limit (ulimit -f) is a write that fails with
    // "File too large", reported and cleaned up like any other, rather than
    // the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const WriterModuleLifetime writerModule;
    // Codec chatter goes to a logging category that is off unless asked for.
    avifile::RouteCodecMessagesToQtLogging();
    if (!StartsWindow(argc, argv) && WantsCommandLine(argc, argv)) {
        return RunCommandLine(argc, argv);
    }
    std::optional<ExitWhenNoDisplay> noDisplay(std::in_place);
    TApplication application(argc, argv);
    noDisplay.reset();
    const QuitOnTerminationSignals quitOnSignals;
    Application->SetTitle(QString::fromUtf8(kProgramName));
    // Wayland and the desktop's task list find the icon and the name here.
    QGuiApplication::setDesktopFileName(QStringLiteral("aviwriter"));
    if (AsksToResetSettings(argc, argv)) {
        ForgetKeptChoices(UserSettingsPath());
    }
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->RestoreSettings();
        ChoosePicturesOfArguments(argc, argv);
        // A signal while a start-up error box was up closed the box: the
        // window does not open after it.
        const int status = quitOnSignals.Asked() ? 0 : Application->Run();
        // Also when a signal, not a close, ended the loop.
        Form1->KeepSettings();
        if (PictureReader::AbandonedWorkersRunning()) {
            // A signal stopped a write while pictures were being decoded:
            // the program ends now, without waiting for them.
            FinalizeAviWriter();
            std::_Exit(status);
        }
        return status;
    } catch (const std::exception& error) {
        // Only a broken form description gets here: there is no window to run.
        Application->ShowException(error);
        return 1;
    }
}
