// Entry point: the command line when there are arguments; otherwise the
// application object, the main window, the message loop.
#include <cstdio>
#include <exception>

#include "CommandLine.h"
#include "Main.h"
#include "TerminationSignals.h"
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
    const WriterModuleLifetime writerModule;
    // Codec chatter goes to a logging category that is off unless asked for.
    avifile::RouteCodecMessagesToQtLogging();
    if (WantsCommandLine(argc, argv)) {
        return RunCommandLine(argc, argv);
    }
    TApplication application(argc, argv);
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
