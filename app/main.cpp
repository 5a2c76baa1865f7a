// Entry point: the application object, the main window, the message loop.
#include <cstdio>
#include <exception>

#include "Main.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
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
