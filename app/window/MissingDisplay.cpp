#include "MissingDisplay.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler& PreviousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// The platform plugin's categories ("qt.qpa.xcb", "qt.qpa.plugin").
bool FromThePlatform(const QMessageLogContext& context) {
    return context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // Only a platform that cannot start is fatal this early.
        std::fputs(
            "aviwriter: no display to show the window on (DISPLAY or WAYLAND_DISPLAY unset or "
            "unreachable); without a display, use the command line: aviwriter --help\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The plugin's own account of why it failed precedes the fatal message;
    // its other messages pass.
    if (FromThePlatform(context) && type != QtDebugMsg) {
        return;
    }
    if (PreviousHandler() != nullptr) {
        PreviousHandler()(type, context, message);
    }
}

}  // namespace

ExitWhenNoDisplay::ExitWhenNoDisplay() : previous_(qInstallMessageHandler(OnStartMessage)) {
    PreviousHandler() = previous_;
}

ExitWhenNoDisplay::~ExitWhenNoDisplay() {
    qInstallMessageHandler(previous_);
}
