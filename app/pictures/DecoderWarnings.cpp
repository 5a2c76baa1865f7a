#include "DecoderWarnings.h"

#include <QtGlobal>
#include <mutex>

namespace {

thread_local DecoderWarnings* collecting = nullptr;
QtMessageHandler previousHandler = nullptr;

// libjpeg's words for data that end early or are damaged (its warnings for
// harmless oddities, such as stray bytes between segments, are not among
// them).
constexpr const char* kDamageWords[] = {
    "premature end",  "bad huffman code",         "bad arithmetic code",
    "instead of rst", "inconsistent progression",
};

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (collecting != nullptr && context.category != nullptr &&
        qstrncmp(context.category, "qt.gui.imageio", 14) == 0) {
        collecting->Add(message);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

DecoderWarnings::DecoderWarnings() {
    // Chained to the handler in place at the first decode (the command
    // line's, which keeps Qt's warnings off stderr).
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(Handle); });
    collecting = this;
}

DecoderWarnings::~DecoderWarnings() {
    collecting = nullptr;
}

QString DecoderWarnings::Damage() const {
    for (const QString& warning : warnings_) {
        for (const char* words : kDamageWords) {
            if (warning.contains(QLatin1String(words), Qt::CaseInsensitive)) {
                return warning;
            }
        }
    }
    return {};
}
