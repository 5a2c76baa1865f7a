#include "CommandLine.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Arguments.h"
#include "CommandLineWrite.h"
#include "CompressorChoice.h"
#include "HelpText.h"
#include "SoundtrackReading.h"
#include "WriteRequestReading.h"
#include "app/names/LocalNames.h"
#include "avi/Compressors.h"
#include "platform/avifile_dialog/CodecLogging.h"

namespace {

QtMessageHandler& DefaultHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Prints text on stdout; the exit status says whether it got there (a full
// disk, a closed pipe: 1 with the reason).
int Print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::size_t written =
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    if (written != static_cast<std::size_t>(bytes.size()) || std::fflush(stdout) != 0) {
        Complain(QStringLiteral("cannot write to standard output: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kExitNotWritten;
    }
    return kExitWritten;
}

// The arguments after the program's name as the names they are: bytes that
// are not UTF-8 survive (LocalNames.h), which QCoreApplication::arguments()
// would replace.
QStringList ArgumentNames(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(NameFromBytes(argv[i]));
    }
    return arguments;
}

QString CompressorList() {
    QString list;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        list += CompressorListLine(compressor) + u'\n';
    }
    return list;
}

// The command line speaks through its own one-line messages, which carry
// every reason: what Qt and its image plugins would log on the side would
// say it twice. Critical and fatal messages still go through, and so do
// the codec messages the user switched on or that explain a refusal.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool codec = context.category != nullptr &&
                       qstrcmp(context.category, avifile::codecLog().categoryName()) == 0;
    if (type == QtCriticalMsg || type == QtFatalMsg || codec) {
        DefaultHandler()(type, context, message);
    }
}

int Run(const Arguments& arguments, const Clock& clock) {
    if (arguments.IsSet(Option::Help)) {
        return Print(HelpText());
    }
    if (arguments.IsSet(Option::Version)) {
        return Print(QStringLiteral("aviwriter %1\n").arg(QCoreApplication::applicationVersion()));
    }
    // What follows needs the compressors: their module is loaded here.
    const std::string noCompressors = avi::CompressorsUnavailable();
    if (!noCompressors.empty()) {
        Complain(QString::fromStdString(noCompressors));
        return kExitNotWritten;
    }
    if (arguments.IsSet(Option::ListCompressors)) {
        return Print(CompressorList() + SoundCodingList());
    }
    WriteRequest request = ReadWriteRequest(arguments);
    request.clock = &clock;
    return WritePictures(request);
}

}  // namespace

bool WantsCommandLine(int argc, char**) {
    return argc > 1;
}

int RunCommandLine(int argc, char** argv, const Clock& clock) {
    // No GUI application object: nothing here needs a display.
    DefaultHandler() = qInstallMessageHandler(QuietQtMessages);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(AVIWRITER_VERSION));
    bool quiet = false;
    try {
        const Arguments arguments = Arguments::Read(ArgumentNames(argc, argv));
        quiet = arguments.IsSet(Option::Quiet);
        return Run(arguments, clock);
    } catch (const UsageError& error) {
        // --quiet silences what reading fails on, not a refusal of the
        // arguments.
        if (error.status == kExitUsage || !quiet) {
            Complain(error.message);
        }
        return error.status;
    }
}
