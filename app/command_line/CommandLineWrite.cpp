#include "CommandLineWrite.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSize>
#include <cstdio>
#include <string>

#include "app/frames/Interruption.h"
#include "app/frames/PictureReader.h"
#include "app/frames/TerminationSignals.h"
#include "app/frames/WriteProgress.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureToBitmap.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// Decoded pictures that wait for the encoder: enough to ride over a slow
// picture, few enough that memory stays a few frames.
constexpr std::size_t kPicturesAhead = 6;
// The largest block the C library keeps in its heaps (its own ceiling):
// pictures up to about 3,800 x 2,900 at 24 bits.
constexpr int kLargestKeptAllocation = 32 << 20;

// Why the writer's last step failed ("Cannot create out.avi: No such file
// or directory"); its results only say that it did.
QString WriterReason() {
    return NameFromBytes(AviWriterFailureReason());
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
            NameFromBytes(error.what())};
}

QString FitName(FrameFit fit) {
    switch (fit) {
        case FrameFit::Crop:
            return QStringLiteral("crop");
        case FrameFit::Pad:
            return QStringLiteral("pad");
        case FrameFit::Scale:
            break;
    }
    return QStringLiteral("scale");
}

// Every picture's structure, before the output is touched; nothing decoded,
// one picture at a time. Returns the warning for the first picture of
// another size than the first, if any: the rest of a mixed collection would
// only repeat it.
QString CheckPictures(const WriteRequest& request) {
    QSize frame;
    QString warning;
    for (std::size_t i = 0; i < request.pictures.Size(); ++i) {
        const PictureFile picture = request.pictures.At(i);
        PictureHeader header;
        try {
            header = CheckPicture(picture);
        } catch (const PictureError& error) {
            throw Refusal(error);
        }
        const QSize size(header.width, header.height);
        if (i == 0) {
            frame = size;
        } else if (warning.isEmpty() && !picture.Embedded() && size.isValid() && size != frame) {
            warning = QStringLiteral(
                          "warning: '%1' is %2 x %3, the frames %4 x %5: it and any "
                          "other such picture are fitted by %6 (see --fit)")
                          .arg(picture.name, QString::number(size.width()),
                               QString::number(size.height()), QString::number(frame.width()),
                               QString::number(frame.height()), FitName(request.fit));
        }
    }
    return warning;
}

DecodedPicture Decoded(const PictureFile& picture) {
    try {
        return DecodePicture(picture);
    } catch (const PictureError& error) {
        throw Refusal(error);
    }
}

DecodedPicture Ahead(PictureReader& reader) {
    try {
        return reader.Next();
    } catch (const PictureError& error) {
        throw Refusal(error);
    }
}

void LoadPicture(const PictureFile& picture, const DecodedPicture& decoded, TBitmap& source) {
    try {
        LoadIntoBitmap(decoded, source);
    } catch (const Exception& error) {  // the bitmap cannot hold it
        throw WriteFailure{kExitNotWritten, QStringLiteral("cannot read picture '%1': %2")
                                                .arg(picture.name, NameFromBytes(error.what()))};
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

// Refused before anything else, as ffmpeg's -n does: the name is taken by
// anything at all (a dangling link included).
void CheckOverwrite(const WriteRequest& request) {
    struct stat existing {};
    if (!request.overwrite && lstat(BytesOfName(request.output).constData(), &existing) == 0) {
        throw WriteFailure{
            kExitNotWritten,
            QStringLiteral("'%1' exists and --no-overwrite keeps it").arg(request.output)};
    }
}

// The file is an AVI file whatever its name says; a name that says
// otherwise is most likely a slip.
void WarnOfAnotherSuffix(const WriteRequest& request) {
    if (!request.quiet && !request.output.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive)) {
        Complain(QStringLiteral("warning: '%1' does not end in .avi; it is written as an AVI file")
                     .arg(request.output));
    }
}

void Write(const WriteRequest& request) {
    CheckOverwrite(request);
    WarnOfAnotherSuffix(request);
    TBitmap source;
    const QString sizeWarning = CheckPictures(request);
    // The first picture fixes the frame size at the open.
    const PictureFile first = request.pictures.At(0);
    LoadPicture(first, Decoded(first), source);
    CheckFrameSize(request, source);
    if (!request.quiet && !sizeWarning.isEmpty()) {
        Complain(sizeWarning);
    }
    const QSize frame(source.Width(), source.Height());

    // The pictures after the first are decoded ahead while frames are
    // encoded: a few at a time, in order. Their pixels are allocated on the
    // reader's thread and freed on this one, frame after frame: taken from
    // the heap, where the next picture can reuse them, instead of being
    // mapped and faulted in page by page afresh for each (larger ones are
    // still mapped). The heap's top is still given back as usual, so that
    // a long run's memory stays flat.
    mallopt(M_MMAP_THRESHOLD, kLargestKeptAllocation);
    PictureReader reader(request.pictures, 1, frame, request.fit, kPicturesAhead);
    const WriterUse writer(request.settings, source);
    SetAviFrameRate(request.rate, request.scale);
    StopIfInterrupted();
    if (!OpenAviWriter(nullptr, BytesOfName(request.output).toStdString())) {
        throw WriteFailure{kExitNotWritten, NotWritten(request, WriterReason())};
    }
    const int frames = static_cast<int>(request.pictures.Size());
    WriteProgress progress(stderr, frames, !request.quiet && IsTerminal(stderr));
    for (int i = 0; i < frames; ++i) {
        StopIfInterrupted();
        if (i > 0) {
            LoadPicture(request.pictures.At(static_cast<std::size_t>(i)), Ahead(reader), source);
        }
        try {
            AddAviFrame(i);
        } catch (const Exception&) {
            throw WriteFailure{kExitNotWritten, NotWritten(request, WriterReason())};
        }
        progress.FrameWritten(i + 1);
    }
    StopIfInterrupted();
    progress.Finish();
    if (!CloseAviWriter()) {
        throw WriteFailure{kExitNotWritten, NotWritten(request, WriterReason())};
    }
    struct stat written {};
    stat(BytesOfName(request.output).constData(), &written);
    progress.Written(frames, static_cast<std::uint64_t>(written.st_size));
}

// With --quiet, standard error is /dev/null while the write runs: what the
// libraries print there themselves (libpng's complaints about a broken
// picture) stays out of it too. Our own messages come after, once it is back.
class SilencedStderr {
  public:
    explicit SilencedStderr(bool silence) {
        if (!silence) {
            return;
        }
        std::fflush(stderr);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (nowhere >= 0 && saved_ >= 0) {
            dup2(nowhere, STDERR_FILENO);
        }
        if (nowhere >= 0) {
            close(nowhere);
        }
    }
    ~SilencedStderr() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    SilencedStderr(const SilencedStderr&) = delete;
    SilencedStderr& operator=(const SilencedStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

void Complain(const QString& message) {
    // Bytes of a name that are not text are shown escaped, never raw.
    const QByteArray line =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + ShownName(message) + u'\n')
            .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

int WritePictures(const WriteRequest& request) {
    const TerminationSignals interruptions;
    try {
        const SilencedStderr silence(request.quiet);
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
            Complain(NotWritten(request, NameFromBytes(error.what())));
        }
        return kExitNotWritten;
    }
}
