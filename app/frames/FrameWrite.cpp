#include "FrameWrite.h"

#include <sys/stat.h>

#include <exception>
#include <string>
#include <system_error>

#include "Interruption.h"
#include "PictureReader.h"
#include "TerminationSignals.h"
#include "WriteFailure.h"
#include "WriteProgress.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureToBitmap.h"
#include "avi/Processors.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

WriteFailure PictureRefusal(const PictureError& error) {
    return {error.GetKind() == PictureError::Kind::TooLarge ? WriteFailure::Kind::Usage
                                                            : WriteFailure::Kind::NotWritten,
            WriteFailure::Subject::Picture, NameFromBytes(error.what())};
}

WriteFailure FileFailure(const QString& reason) {
    return {WriteFailure::Kind::NotWritten, WriteFailure::Subject::File, reason};
}

// The writer's reason for its last failure; what was raised when it has
// none.
QString WriterReason(const std::string& raised = {}) {
    const std::string reason = AviWriterFailureReason();
    return NameFromBytes(reason.empty() ? raised : reason);
}

// The stop rule: a termination signal, or the person through the face.
void StopIfAsked(WriteFace& face, const WriteProgress& progress) {
    StopIfInterrupted();
    if (!face.KeepGoing(progress)) {
        throw WriteCancelled{};
    }
    // The face may have taken events while a signal came.
    StopIfInterrupted();
}

// Formats whose pixels lie in the file nearly as a frame holds them.
bool IsCheapToDecode(const QByteArray& format) {
    return format == "bmp" || format == "pbm" || format == "pgm" || format == "ppm" ||
           format == "tga";
}

// What the check of every picture found.
struct Checked {
    QSize first;               // the first picture's size
    bool cheapDecodes = true;  // every picture in a format that is read more than decoded
    // The first picture of another size: the rest of a mixed collection
    // would only repeat it.
    std::optional<PictureFile> otherSize;
    QSize otherSizeIs;
};

// Every picture's structure, before the output is touched; nothing decoded.
Checked CheckPictures(const PictureList& pictures) {
    Checked checked;
    for (std::size_t i = 0; i < pictures.Size(); ++i) {
        StopIfInterrupted();
        const PictureFile picture = pictures.At(i);
        PictureHeader header;
        try {
            header = CheckPicture(picture);
        } catch (const PictureError& error) {
            throw PictureRefusal(error);
        }
        checked.cheapDecodes = checked.cheapDecodes && IsCheapToDecode(header.format);
        const QSize size(header.width, header.height);
        if (i == 0) {
            checked.first = size;
        } else if (!checked.otherSize && !picture.Embedded() && size.isValid() &&
                   size != checked.first) {
            checked.otherSize = picture;
            checked.otherSizeIs = size;
        }
    }
    return checked;
}

DecodedPicture NextPicture(PictureReader& reader, const std::function<void()>& whileWaiting) {
    try {
        return reader.Next(whileWaiting);
    } catch (const PictureError& error) {
        throw PictureRefusal(error);
    }
}

void LoadPicture(const PictureFile& picture, const DecodedPicture& decoded, TBitmap& source) {
    try {
        LoadIntoBitmap(decoded, source);
    } catch (const Exception& error) {  // the bitmap cannot hold it
        throw WriteFailure{WriteFailure::Kind::NotWritten, WriteFailure::Subject::Picture,
                           QStringLiteral("cannot read picture '%1': %2")
                               .arg(picture.name, NameFromBytes(error.what()))};
    }
}

// Sized for frames of about the first picture's size.
PictureReader StartReader(const FrameJob& job, const Checked& checked) {
    const QSize first = checked.first;
    const std::size_t frameBytes = std::size_t{static_cast<unsigned>(first.width())} *
                                   static_cast<unsigned>(first.height()) * 3;
    try {
        return PictureReader(
            job.pictures, std::nullopt, job.choices.fit,
            PictureReader::LimitsFor(frameBytes, avi::UsableProcessors(), checked.cheapDecodes));
    } catch (const std::system_error& error) {
        throw FileFailure(QStringLiteral("cannot start a thread to decode the pictures: %1")
                              .arg(QString::fromLocal8Bit(error.code().message().c_str())));
    }
}

// False when the soundtrack ended before the frame begins, under its
// shortest rule: the frame is not written, nor any after it.
bool AddFrame(int index) {
    try {
        return AddAviFrame(index);
    } catch (const Exception& error) {
        throw FileFailure(WriterReason(error.what()));
    }
}

std::optional<std::uint64_t> FileSize(const QString& name) {
    struct stat written {};
    if (stat(BytesOfName(name).constData(), &written) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(written.st_size);
}

// The face's progress goes however the write ends.
class FaceShown {
  public:
    explicit FaceShown(WriteFace& face) : face_(face) {}
    ~FaceShown() { face_.Finish(); }
    FaceShown(const FaceShown&) = delete;
    FaceShown& operator=(const FaceShown&) = delete;

  private:
    WriteFace& face_;
};

WrittenFile WriteOpened(const FrameJob& job, PictureReader& reader, TBitmap& source,
                        WriteFace& face) {
    const int count = static_cast<int>(job.pictures->Size());
    const FaceShown shown(face);
    WriteProgress progress(*job.clock, count);
    const auto whileWaiting = [&] { StopIfAsked(face, progress); };
    int written = 0;
    for (; written < count; ++written) {
        if (written > 0) {
            StopIfAsked(face, progress);
            LoadPicture(job.pictures->At(static_cast<std::size_t>(written)),
                        NextPicture(reader, whileWaiting), source);
        }
        if (!AddFrame(written)) {
            break;  // the soundtrack has ended, and with it the video
        }
        progress.FrameWritten(written + 1);
    }
    // The last frame is shown too; only the close is left, so a cancel
    // comes too late to matter.
    face.KeepGoing(progress);
    StopIfInterrupted();
    if (!CloseAviWriter()) {
        throw FileFailure(WriterReason("the file could not be completed"));
    }
    const QString sound =
        job.choices.sound.FileName.empty() ? QString() : NameFromBytes(AviSoundtrackSummary());
    return {written, sound, FileSize(job.output), progress.Elapsed()};
}

WrittenFile WriteChecked(const FrameJob& job, const Checked& checked, PictureReader& reader,
                         TBitmap& source, HWND owner, WriteFace& face) {
    const PictureFile first = job.pictures->At(0);
    LoadPicture(first, NextPicture(reader, StopIfInterrupted), source);
    const QSize frame(source.Width(), source.Height());
    if (job.frameSizeRefusal) {
        const QString refusal = job.frameSizeRefusal(frame);
        if (!refusal.isEmpty()) {
            throw WriteFailure{WriteFailure::Kind::Usage, WriteFailure::Subject::Picture, refusal};
        }
    }
    if (checked.otherSize) {
        face.PictureOfAnotherSize(checked.otherSize->name, checked.otherSizeIs, frame);
    }
    Bitmaps.Clear();
    Bitmaps.Add(&source);
    SetAviFrameRate(job.rate, job.scale);
    AviSoundtrack sound = job.choices.sound;
    // A sound cut at the video's end fades out before the last frame ends.
    sound.FrameCount = static_cast<int>(job.pictures->Size());
    SetAviSoundtrack(sound);
    StopIfInterrupted();
    if (!OpenAviWriter(owner, BytesOfName(job.output).toStdString())) {
        if (AviWriterFailureReason().empty()) {
            throw WriteCancelled{};  // the compression dialog was cancelled
        }
        throw FileFailure(WriterReason());
    }
    return WriteOpened(job, reader, source, face);
}

}  // namespace

WrittenFile WriteFrames(const FrameJob& job, TBitmap& source, HWND owner, WriteFace& face) {
    if (!job.pictures || job.pictures->Empty()) {
        throw std::logic_error("WriteFrames: no pictures");
    }
    const Checked checked = CheckPictures(*job.pictures);
    PictureReader reader = StartReader(job, checked);
    try {
        return WriteChecked(job, checked, reader, source, owner, face);
    } catch (const Interrupted&) {
        // The program ends now: a decode under way is not waited for.
        reader.Abandon();
        FinalizeAviWriter();
        throw;
    } catch (...) {
        // Dropped now, not at the next open: nothing stays behind.
        FinalizeAviWriter();
        throw;
    }
}
