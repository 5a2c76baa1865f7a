#include "FrameWrite.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <string>
#include <system_error>

#include "FrameSizing.h"
#include "Interruption.h"
#include "PictureReader.h"
#include "TerminationSignals.h"
#include "WriteFailure.h"
#include "WriteProgress.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureToBitmap.h"
#include "avi/Processors.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// The most frames a write takes: the writer counts them in an int.
constexpr double kMostFrames = 2147483647.0;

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
// Sizes are as the pictures are shown.
Checked CheckPictures(const PictureList& pictures, bool autoRotate) {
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
        const QSize size = ShownSize(header, autoRotate);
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

DecodeOptions DecodingOf(const FrameChoices& choices) {
    DecodeOptions options;
    options.autoRotate = choices.autoRotate;
    options.background = choices.background.value_or(options.background);
    return options;
}

// Sized for frames of about the frame size.
PictureReader StartReader(const FrameJob& job, const FrameSizing& sizing, const Checked& checked) {
    const QSize frame = sizing.FrameFor(checked.first);
    const std::size_t frameBytes = std::size_t{static_cast<unsigned>(frame.width())} *
                                   static_cast<unsigned>(frame.height()) * 3;
    PictureReader::Fitting fitting;
    fitting.frameOf = [sizing](QSize size) { return sizing.FrameFor(size); };
    fitting.fit = job.choices.fit;
    fitting.surround = job.choices.background.value_or(qRgb(0, 0, 0));
    const DecodeOptions options = DecodingOf(job.choices);
    try {
        return PictureReader(
            job.pictures, std::move(fitting),
            PictureReader::LimitsFor(frameBytes, avi::UsableProcessors(), checked.cheapDecodes),
            [options](const PictureFile& picture) { return DecodePicture(picture, options); });
    } catch (const std::system_error& error) {
        throw FileFailure(QStringLiteral("cannot start a thread to decode the pictures: %1")
                              .arg(QString::fromLocal8Bit(error.code().message().c_str())));
    }
}

// Where each picture's frames begin: picture i at i times its seconds, to
// the nearest frame, so that a show of fractional frames per picture keeps
// its length (4 pictures of 2.5 s at 25 fps: 63, 62, 63 and 62 frames, 10 s
// in all) and stays with its soundtrack. Every picture has at least one
// frame: below one and a half frames each, one.
class PictureTimes {
  public:
    explicit PictureTimes(const FrameJob& job)
        : count_(static_cast<int>(job.pictures->Size())),
          framesEach_(job.choices.secondsPerPicture * job.rate / job.scale) {
        if (!(framesEach_ >= 1.5)) {  // NaN included
            framesEach_ = 1;
        }
        if (framesEach_ * count_ > kMostFrames) {
            throw WriteFailure{WriteFailure::Kind::Usage, WriteFailure::Subject::Picture,
                               QStringLiteral("%1 pictures of %2 s each are more than the %3 "
                                              "frames a file holds")
                                   .arg(count_)
                                   .arg(job.choices.secondsPerPicture)
                                   .arg(kMostFrames)};
        }
    }

    int Pictures() const { return count_; }
    int TotalFrames() const { return FirstFrameOf(count_); }
    int FramesOf(int picture) const { return FirstFrameOf(picture + 1) - FirstFrameOf(picture); }

  private:
    int FirstFrameOf(int picture) const {
        return static_cast<int>(std::llround(framesEach_ * picture));
    }

    int count_;
    double framesEach_;
};

// False when the soundtrack ended before the frame begins, under its
// shortest rule: the frame is not written, nor any after it.
bool AddFrame(int index) {
    try {
        return AddAviFrame(index);
    } catch (const Exception& error) {
        throw FileFailure(WriterReason(error.what()));
    }
}

// The frame before, shown again; false as for AddFrame.
bool RepeatFrame(int index) {
    try {
        return RepeatAviFrame(index);
    } catch (const Exception& error) {
        throw FileFailure(WriterReason(error.what()));
    }
}

// The picture in the source at position and its held frames; the frames
// written, fewer when the soundtrack ended first. The file's last frame is
// the picture again, compressed, not a repetition: readers that take a
// stream's end from its last real frame (GStreamer, mpv) would otherwise
// end the last picture's time after one frame.
int AddPictureFrames(int position, int frames, bool last) {
    if (!AddFrame(position)) {
        return 0;
    }
    for (int held = 1; held < frames; ++held) {
        const bool ends = last && held == frames - 1;
        if (!(ends ? AddFrame(position + held) : RepeatFrame(position + held))) {
            return held;
        }
    }
    return frames;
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

WrittenFile WriteOpened(const FrameJob& job, const PictureTimes& times, PictureReader& reader,
                        TBitmap& source, WriteFace& face) {
    const int count = times.Pictures();
    const FaceShown shown(face);
    WriteProgress progress(*job.clock, times.TotalFrames());
    const auto whileWaiting = [&] { StopIfAsked(face, progress); };
    int written = 0;
    for (int picture = 0; picture < count; ++picture) {
        if (picture > 0) {
            StopIfAsked(face, progress);
            LoadPicture(job.pictures->At(static_cast<std::size_t>(picture)),
                        NextPicture(reader, whileWaiting), source);
        }
        const int frames = times.FramesOf(picture);
        const int added = AddPictureFrames(written, frames, picture == count - 1);
        written += added;
        if (added < frames) {
            break;  // the soundtrack has ended, and with it the video
        }
        progress.FrameWritten(written);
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

// Said once, when the compressor's multiple changed the size asked for.
void TellRounding(const FrameJob& job, const FrameSizing& sizing, QSize first, QSize frame,
                  WriteFace& face) {
    const QSize unrounded = sizing.Unrounded(first);
    if (sizing.Asked() && first.isValid() && !first.isEmpty() && unrounded != frame &&
        job.frameSizeRefusal) {
        face.FrameSizeRounded(unrounded, frame, job.frameSizeRefusal(unrounded));
    }
}

WrittenFile WriteChecked(const FrameJob& job, const Checked& checked, const FrameSizing& sizing,
                         PictureReader& reader, TBitmap& source, HWND owner, WriteFace& face) {
    const PictureTimes times(job);
    const PictureFile first = job.pictures->At(0);
    LoadPicture(first, NextPicture(reader, StopIfInterrupted), source);
    const QSize frame(source.Width(), source.Height());
    if (job.frameSizeRefusal) {
        const QString refusal = job.frameSizeRefusal(frame);
        if (!refusal.isEmpty()) {
            throw WriteFailure{WriteFailure::Kind::Usage, WriteFailure::Subject::Picture, refusal};
        }
    }
    TellRounding(job, sizing, checked.first, frame, face);
    if (checked.otherSize) {
        face.PictureOfAnotherSize(checked.otherSize->name, checked.otherSizeIs, frame);
    }
    Bitmaps.Clear();
    Bitmaps.Add(&source);
    SetAviFrameRate(job.rate, job.scale);
    AviSoundtrack sound = job.choices.sound;
    // A sound cut at the video's end fades out before the last frame ends.
    sound.FrameCount = times.TotalFrames();
    SetAviSoundtrack(sound);
    StopIfInterrupted();
    if (!OpenAviWriter(owner, BytesOfName(job.output).toStdString())) {
        if (AviWriterFailureReason().empty()) {
            throw WriteCancelled{};  // the compression dialog was cancelled
        }
        throw FileFailure(WriterReason());
    }
    return WriteOpened(job, times, reader, source, face);
}

}  // namespace

WrittenFile WriteFrames(const FrameJob& job, TBitmap& source, HWND owner, WriteFace& face) {
    if (!job.pictures || job.pictures->Empty()) {
        throw std::logic_error("WriteFrames: no pictures");
    }
    const Checked checked = CheckPictures(*job.pictures, job.choices.autoRotate);
    const FrameSizing sizing(job.choices.size, job.frameSizeRefusal);
    PictureReader reader = StartReader(job, sizing, checked);
    try {
        return WriteChecked(job, checked, sizing, reader, source, owner, face);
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
