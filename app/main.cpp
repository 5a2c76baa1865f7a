// Entry point: the command line when there are arguments; otherwise the
// application object, the main window, the message loop.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "CommandLine.h"
#include "Main.h"
#include "MissingDisplay.h"
#include "QuitOnSignals.h"
#include "platform/avifile_dialog/CodecLogging.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// The writer module's shut-down: whatever an unfinished write still holds
// is given back before the rest of the program goes away.
struct WriterModuleLifetime {
    ~WriterModuleLifetime() { FinalizeAviWriter(); }
};

}  // namespace

int main(int argc, char** argv) {
    // A file outgrowing the size limit (ulimit -f) is a write that fails with
    // "File too large", reported and cleaned up like any other, rather than
    // the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const WriterModuleLifetime writerModule;
    // Codec chatter goes to a logging category that is off unless asked for.
    avifile::RouteCodecMessagesToQtLogging();
    if (WantsCommandLine(argc, argv)) {
        return RunCommandLine(argc, argv);
    }
    std::optional<ExitWhenNoDisplay> noDisplay(std::in_place);
    TApplication application(argc, argv);
    noDisplay.reset();
    const QuitOnTerminationSignals quitOnSignals;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        return Application->Run();
    } catch (const std::exception& error) {
        // Only a broken form description gets here: there is no window to run.
        Application->ShowException(error);
        return 1;
    }
}
