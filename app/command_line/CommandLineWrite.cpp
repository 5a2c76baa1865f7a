#include "CommandLineWrite.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "TerminalFace.h"
#include "app/frames/FrameWrite.h"
#include "app/frames/Interruption.h"
#include "app/frames/LastResort.h"
#include "app/frames/TerminationSignals.h"
#include "app/frames/WriteFailure.h"
#include "app/names/LocalNames.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// The largest block the C library keeps in its heaps (its own ceiling):
// pictures up to about 3,800 x 2,900 at 24 bits.
constexpr int kLargestKeptAllocation = 32 << 20;

// A failure that ends the command line before the write, with its status.
struct Refused {
    int status;
    QString message;
};

// Holds the chooser and the writer's source list for one write, and leaves
// neither behind: an unfinished file is discarded before the source goes.
class WriterUse {
  public:
    explicit WriterUse(const DialogSettings& settings) {
        avifile::SetCompressorChooser(ChooserFor(settings));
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

QString FrameSizeRefusal(const avi::CompressorInfo& compressor, QSize frame) {
    const std::string refusal = avi::FrameSizeRefusal(compressor, frame.width(), frame.height());
    if (refusal.empty()) {
        return {};
    }
    return QStringLiteral("%1 cannot take frames of %2 x %3: %4")
        .arg(QString::fromStdString(compressor.displayName))
        .arg(frame.width())
        .arg(frame.height())
        .arg(QString::fromStdString(refusal));
}

// Refused before anything else, as ffmpeg's -n does: the name is taken by
// anything at all (a dangling link included).
void CheckOverwrite(const WriteRequest& request) {
    struct stat existing {};
    if (!request.overwrite && lstat(BytesOfName(request.output).constData(), &existing) == 0) {
        throw Refused{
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

FrameJob JobOf(const WriteRequest& request) {
    FrameJob job;
    job.output = request.output;
    job.pictures = request.pictures;
    job.choices = request.choices;
    job.rate = request.rate;
    job.scale = request.scale;
    job.clock = request.clock;
    const avi::CompressorInfo* compressor = request.settings.compressor;
    job.frameSizeRefusal = [compressor](QSize frame) {
        return FrameSizeRefusal(*compressor, frame);
    };
    return job;
}

void Write(const WriteRequest& request) {
    CheckOverwrite(request);
    WarnOfAnotherSuffix(request);
    // Decoded pictures are allocated on the reader's threads and freed on
    // this one, frame after frame: taken from the heap, where the next
    // picture can reuse them, instead of being mapped and faulted in page by
    // page afresh for each (larger ones are still mapped). The heap's top is
    // still given back as usual, so that a long run's memory stays flat.
    mallopt(M_MMAP_THRESHOLD, kLargestKeptAllocation);
    TBitmap source;
    const WriterUse writer(request.settings);
    TerminalFace face(stderr, IsTerminal(stderr), request.quiet, request.choices.fit);
    const WrittenFile written = WriteFrames(JobOf(request), source, nullptr, face);
    face.Written(written);
    if (!request.quiet && !written.soundSummary.isEmpty()) {
        Complain(QStringLiteral("soundtrack %1").arg(written.soundSummary));
    }
}

int StatusOf(const WriteFailure& failure) {
    return failure.kind == WriteFailure::Kind::Usage ? kExitUsage : kExitNotWritten;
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
    const LastResort lastResort(LastResort::Ending::BySignal);
    // --quiet silences the write, not a refusal of the arguments.
    const auto say = [&](int status, const QString& message) {
        if (!request.quiet || status == kExitUsage) {
            Complain(message);
        }
        return status;
    };
    try {
        const SilencedStderr silence(request.quiet);
        Write(request);
        return kExitWritten;
    } catch (const Interrupted& interruption) {
        // The write is undone by now: nothing is left but the earlier file.
        EndBySignal(interruption.signal);
    } catch (const Refused& refusal) {
        return say(refusal.status, refusal.message);
    } catch (const WriteFailure& failure) {
        const bool aboutTheFile = failure.subject == WriteFailure::Subject::File;
        return say(StatusOf(failure),
                   aboutTheFile ? NotWritten(request, failure.reason) : failure.reason);
    } catch (const WriteCancelled&) {
        // The chooser always chooses; a cancel here is a chooser that failed.
        return say(kExitNotWritten, NotWritten(request, QString()));
    } catch (const std::exception& error) {
        return say(kExitNotWritten, NotWritten(request, NameFromBytes(error.what())));
    }
}
