#include "DecoderWarnings.h"

#include <tiffio.h>

#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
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

// libtiff's handlers are the process's, shared with Qt's TIFF reader, which
// leaves them as they are.
void OnTiffError(const char* module, const char* format, va_list arguments) {
    if (collecting == nullptr) {
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    collecting->AddError(module != nullptr ? QString::fromLocal8Bit(module) + QStringLiteral(": ") +
                                                 QString::fromLocal8Bit(text)
                                           : QString::fromLocal8Bit(text));
}

void OnTiffWarning(const char*, const char*, va_list) {}

}  // namespace

DecoderWarnings::DecoderWarnings() {
    // Chained to the handler in place at the first decode (the command
    // line's, which keeps Qt's warnings off stderr).
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousHandler = qInstallMessageHandler(Handle);
        TIFFSetErrorHandler(OnTiffError);
        TIFFSetWarningHandler(OnTiffWarning);
    });
    collecting = this;
}

DecoderWarnings::~DecoderWarnings() {
    collecting = nullptr;
}

QString DecoderWarnings::Damage() const {
    if (!errors_.empty()) {
        return errors_.front();
    }
    for (const QString& warning : warnings_) {
        for (const char* words : kDamageWords) {
            if (warning.contains(QLatin1String(words), Qt::CaseInsensitive)) {
                return warning;
            }
        }
    }
    return {};
}
