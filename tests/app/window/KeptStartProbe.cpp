// Starts the main window as the tool does, with the choices kept in
// $XDG_CONFIG_HOME, and says on stdout whether the codec module was loaded
// before the window showed, whether it is loaded once it has painted, and
// the compressor chosen then: "before=0 after=1 compressor=FFV1". A
// process of its own, so that nothing else has loaded the module yet.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "app/window/Main.h"
#include "avi/FourCc.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

bool CodecModuleLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libaviwriter-codecs");
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    Application->CreateForm(Form1);
    Form1->RestoreSettings();
    const bool before = CodecModuleLoaded();
    Form1->show();
    // The module loads once the window has painted; a hang guard, not a pace.
    QElapsedTimer guard;
    guard.start();
    while (!CodecModuleLoaded() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    std::printf("before=%d after=%d compressor=%s\n", before ? 1 : 0, CodecModuleLoaded() ? 1 : 0,
                avi::FourCcText(AviWriterCompressorChoice().fccHandler).c_str());
    return 0;
}
