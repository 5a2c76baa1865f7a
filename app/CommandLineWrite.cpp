#include "CommandLineWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <string>

#include "Interruption.h"
#include "TerminationSignals.h"
#include "WriteProgress.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureToBitmap.h"
#include "platform/avifile/AviFile.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// The AVI library's reason for its last failure ("Cannot create out.avi: No
// such file or directory"); the writer reports only that it failed.
QString LibraryReason() {
    return QString::fromStdString(avifile::LastErrorText());
}

// A failure that ends the write, with its exit status.
struct WriteFailure {
    int status;
    QString message;
};

// Holds the chooser and the writer's source list for one write, and leaves
// neither behind: an unfinished file is discarded before the source goes.
class WriterUse {
  public:
    WriterUse(const DialogSettings& settings, TBitmap& source) {
        avifile::SetCompressorChooser(ChooserFor(settings));
        Bitmaps.Clear();
        Bitmaps.Add(&source);
    }
    ~WriterUse() {
        FinalizeAviWriter();
        Bitmaps.Clear();
        avifile::SetCompressorChooser({});
    }
    WriterUse(const WriterUse&) = delete;
    WriterUse& operator=(const WriterUse&) = delete;
};

QString NotWritten(const WriteRequest& request, const QString& reason) {
    QString message = QStringLiteral("'%1' not written").arg(request.output);
    if (!reason.isEmpty()) {
        message += QStringLiteral(": ") + reason;
    }
    return message;
}

// A picture larger than any frame asks for something impossible, like a
// frame size the compressor cannot take.
WriteFailure Refusal(const PictureError& error) {
    return {error.GetKind() == PictureError::Kind::TooLarge ? kExitUsage : kExitNotWritten,
            QString::fromLocal8Bit(error.what())};
}

// Every picture's structure, before the output is touched; nothing decoded.
void CheckPictures(const WriteRequest& request) {
    for (const PictureFile& picture : request.pictures) {
        try {
            CheckPicture(picture);
        } catch (const PictureError& error) {
            throw Refusal(error);
        }
    }
}

void LoadPicture(const PictureFile& picture, TBitmap& source) {
    try {
        LoadIntoBitmap(DecodePicture(picture), source);
    } catch (const PictureError& error) {
        throw Refusal(error);
    } catch (const Exception& error) {  // the bitmap cannot hold it
        throw WriteFailure{kExitNotWritten,
                           QStringLiteral("cannot read picture '%1': %2")
                               .arg(picture.name, QString::fromLocal8Bit(error.what()))};
    }
}

void CheckFrameSize(const WriteRequest& request, const TBitmap& first) {
    const avi::CompressorInfo& compressor = *request.settings.compressor;
    const std::string refusal = avi::FrameSizeRefusal(compressor, first.Width(), first.Height());
    if (!refusal.empty()) {
        throw WriteFailure{kExitUsage, QStringLiteral("%1 cannot take frames of %2 x %3: %4")
                                           .arg(QString::fromStdString(compressor.displayName))
                                           .arg(first.Width())
                                           .arg(first.Height())
                                           .arg(QString::fromStdString(refusal))};
    }
}

void Write(const WriteRequest& request) {
    TBitmap source;
    CheckPictures(request);
    // The first picture fixes the frame size at the open.
    LoadPicture(request.pictures.front(), source);
    CheckFrameSize(request, source);

    const WriterUse writer(request.settings, source);
    SetAviFrameRate(request.rate, request.scale);
    StopIfInterrupted();
    if (!OpenAviWriter(nullptr, QFile::encodeName(request.output).toStdString())) {
        throw WriteFailure{kExitNotWritten, NotWritten(request, LibraryReason())};
    }
    const int frames = static_cast<int>(request.pictures.size());
    WriteProgress progress(stderr, frames, !request.quiet && IsTerminal(stderr));
    for (int i = 0; i < frames; ++i) {
        StopIfInterrupted();
        if (i > 0) {
            LoadPicture(request.pictures[static_cast<std::size_t>(i)], source);
        }
        try {
            AddAviFrame(i);
        } catch (const Exception&) {
            throw WriteFailure{kExitNotWritten, NotWritten(request, LibraryReason())};
        }
        progress.FrameWritten(i + 1);
    }
    StopIfInterrupted();
    progress.Finish();
    if (!CloseAviWriter()) {
        throw WriteFailure{kExitNotWritten, NotWritten(request, LibraryReason())};
    }
}

}  // namespace

void Complain(const QString& message) {
    const QByteArray line =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + message + u'\n')
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

int WritePictures(const WriteRequest& request) {
    const TerminationSignals interruptions;
    try {
        Write(request);
        return kExitWritten;
    } catch (const Interrupted& interruption) {
        // The write is undone by now: nothing is left but the earlier file.
        EndBySignal(interruption.signal);
    } catch (const WriteFailure& failure) {
        // --quiet silences the write, not a refusal of the arguments.
        if (!request.quiet || failure.status == kExitUsage) {
            Complain(failure.message);
        }
        return failure.status;
    } catch (const std::exception& error) {
        if (!request.quiet) {
            Complain(NotWritten(request, QString::fromLocal8Bit(error.what())));
        }
        return kExitNotWritten;
    }
}
