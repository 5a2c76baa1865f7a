#include "writer/AviWriter_Single_Compressed.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "Soundtrack.h"
#include "WriterRefusals.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviResources.h"
#include "writer/DibConversion.h"

TList<TGraphic> Bitmaps;

namespace {

using namespace writer_refusals;

// Why a write failed: the message boxes only say that it did.
Q_LOGGING_CATEGORY(lcFile, "aviwriter.file", QtWarningMsg)

constexpr UINT kCreateForWriting = OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE;  // 0x1011
constexpr UINT kDialogChoices = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;   // 3
constexpr DWORD kFramesPerSecond = 25;

// Everything one write holds, from the open on. Members are given back in
// the reverse of their order here: the work bitmap first, then the streams,
// the buffers, the file (discarded unless the close completed it) and last
// the library use.
struct WriteSession {
    WriteSession() = default;
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;
    // Given up first, so that releasing the streams feeds no frames into a
    // file that is going anyway.
    ~WriteSession() { AviFile.GiveUp(); }

    std::string FileName;  // for the log
    bool Opened = false;   // the open succeeded: frames may be added
    AviLibraryUse LibraryUse;
    AviFileHandle AviFile;
    std::int32_t DibImageSize = 0;
    std::unique_ptr<std::byte[]> DibHeader;
    std::int32_t DibHeaderSize = 0;
    AviStreamHandle CompressedStream;
    AviStreamHandle RawStream;
    std::unique_ptr<Soundtrack> Sound;  // the sound file read for the sound stream
    AviStreamHandle SoundStream;
    std::int64_t FramesEnd = 0;  // one past the last frame position added
    bool SoundFailed = false;    // the file was dropped for its soundtrack
    std::unique_ptr<TBitmap> WorkBitmap;
    TGraphic* SourceGraphic = nullptr;  // the caller's, never owned
    AVISTREAMINFOA StreamInfo{};

    // Completes the file: the streams go first, since the compressing one
    // drains its codec into the file as it is released. Returns whether the
    // file is now complete under its name.
    bool Complete() {
        WorkBitmap.reset();
        SoundStream.reset();
        RawStream.reset();
        CompressedStream.reset();
        DibHeader.reset();
        return AviFile.Complete() == AVIERR_OK;
    }
};

// What the writer keeps beside Bitmaps, each for as long as its use asks.
struct WriterState {
    // The user's compressor choice: the next dialog opens on it.
    AVICOMPRESSOPTIONS CompressOptions{};
    // The rate over scale of the files opened from now on; the window keeps
    // the 25 frames per second.
    DWORD FrameRate = kFramesPerSecond;
    DWORD FrameScale = 1;
    // The one write in progress, if any. What a failed open or a refused
    // frame leaves held stays here until the next open or the end of the
    // process. Whenever that is, even during exit(), the layers it gives
    // back to are still there: their tables are never destroyed.
    std::unique_ptr<WriteSession> Session;
    // Why the last open, frame or close failed; the caller only learns that
    // it did.
    std::string FailureReason;
    // The soundtrack of the files opened from now on, and what the last
    // completed one did.
    AviSoundtrack SoundChoice;
    std::string SoundSummary;
};

WriterState State;

// A failure of the last step: logged with what failed, and its reason kept
// for AviWriterFailureReason.
void RecordFailure(const std::string& what, const std::string& reason) {
    qCWarning(lcFile, "%s: %s", what.c_str(), reason.c_str());
    State.FailureReason = reason;
}

// Records why the open that raised error returned false. A cancel is the
// user's own choice: logged, but no failure to report.
void RecordFailedOpen(const std::string& FileName, const std::exception_ptr& error) {
    const std::string cannot = "Cannot create \"" + FileName + "\"";
    try {
        std::rethrow_exception(error);
    } catch (const CompressorChoiceCancelled&) {
        qCInfo(lcFile, "Nothing written to \"%s\": the compressor choice was cancelled",
               FileName.c_str());
    } catch (const LibraryRefusal& refusal) {
        RecordFailure(cannot + ": " + refusal.Step(), refusal.Reason());
    } catch (const SoundRefusal& refusal) {
        RecordFailure(cannot + ": the soundtrack cannot be used", refusal.Reason());
    } catch (const std::exception& other) {
        RecordFailure(cannot, other.what());
    } catch (...) {
        RecordFailure(cannot, "an unknown error");
    }
}

// The write that AddAviFrame and CloseAviWriter work on; raises when no
// open has succeeded since the last close.
WriteSession& OpenWrite(const char* call) {
    if (!State.Session || !State.Session->Opened) {
        throw Exception(std::string(call) + ": no AVI file is open");
    }
    return *State.Session;
}

void TestBitmapList() {
    if (Bitmaps.Count() < 1) {
        throw Exception("No Bitmap on the Bitmap List");
    }
    for (int i = 0; i < Bitmaps.Count(); ++i) {
        if (Bitmaps[i] == nullptr) {
            throw Exception("Bitmaps[" + std::to_string(i) + "] is not a TBitmap");
        }
    }
}

std::uint8_t PixelFormatOf(TBitmap& bitmap) {
    return static_cast<std::uint8_t>(bitmap.PixelFormat());
}

void CreateWorkBitmap(WriteSession& session) {
    session.WorkBitmap = std::make_unique<TBitmap>();
    session.WorkBitmap->SetPixelFormat(TPixelFormat::pf24bit);
    session.WorkBitmap->SetHeight(session.SourceGraphic->Height());
    session.WorkBitmap->SetWidth(session.SourceGraphic->Width());
}

void FillStreamInfo(WriteSession& session) {
    AVISTREAMINFOA& info = session.StreamInfo;
    std::memset(&info, 0, sizeof info);
    info.dwRate = State.FrameRate;
    info.dwScale = State.FrameScale;
    info.fccType = mmioStringToFOURCCA("vids", 0);
    SetRect(&info.rcFrame, 0, 0, session.SourceGraphic->Width(), session.SourceGraphic->Height());
}

void ChooseCompressor(HWND WindowHandle, WriteSession& session) {
    PAVISTREAM StreamList[2] = {session.RawStream.get(), nullptr};
    AVICOMPRESSOPTIONS* OptionsList[2] = {&State.CompressOptions, nullptr};
    const INT_PTR chosen = AVISaveOptions(WindowHandle, kDialogChoices, 1, StreamList, OptionsList);
    if (chosen == 0) {
        throw CompressorChoiceCancelled();
    }
    if (chosen != 1) {
        throw LibraryRefusal(kNoCompressorChosen, "the compressor could not be chosen");
    }
}

// The DIB's pixels are the work bitmap's own: a bottom-up 24-bit bitmap
// keeps its rows as the DIB lays them out, from its bottom row on. So the
// draw is the only copy a frame takes before the compressor, and reading
// the DIB only checks that the pixels may be read and clears the padding.
std::uint8_t* DibPixels(TBitmap& work) {
    return work.ScanLine(work.Height() - 1);
}

void PrepareFrameBuffers(WriteSession& session) {
    TBitmap& work = *session.WorkBitmap;
    GetDibBufferSizes(work.Handle(), session.DibHeaderSize, session.DibImageSize,
                      PixelFormatOf(work));
    session.DibHeader =
        std::make_unique<std::byte[]>(static_cast<std::size_t>(session.DibHeaderSize));
    const std::uint8_t format = PixelFormatOf(work);
    ReadDibBits(work.Handle(), nullptr, session.DibHeader.get(), DibPixels(work), format);
}

// Opens the soundtrack's sound file, before anything else is touched.
void OpenSoundtrack(WriteSession& session) {
    if (State.SoundChoice.FileName.empty()) {
        return;
    }
    try {
        session.Sound =
            std::make_unique<Soundtrack>(State.SoundChoice, State.FrameRate, State.FrameScale);
    } catch (const std::exception& error) {
        throw SoundRefusal(error.what());
    }
}

// The sound stream beside the video: made after the video's, before any frame.
void CreateSoundStream(WriteSession& session) {
    if (!session.Sound) {
        return;
    }
    const AVISTREAMINFOA info = session.Sound->StreamInfo();
    PAVISTREAM sound = nullptr;
    const HRESULT created = AVIFileCreateStreamA(session.AviFile.Get(), &sound, &info);
    session.SoundStream.reset(sound);
    RequireAccepted(created, "Failed to create AVI sound stream", "the sound stream was refused");
    const avi::Bytes& format = session.Sound->Format();
    RequireAccepted(AVIStreamSetFormat(sound, 0, format.data(), static_cast<LONG>(format.size())),
                    "Failed to set AVI sound format", "the sound format was refused");
    session.Sound->Attach(sound);
}

// Everything from the file creation on; any error ends the open with false.
void CreateFileAndStreams(HWND WindowHandle, const std::string& FileName, WriteSession& session) {
    OpenSoundtrack(session);
    RequireAccepted(
        AVIFileOpenA(session.AviFile.Receive(), FileName.c_str(), kCreateForWriting, nullptr),
        "Failed to create AVI video file: " + FileName, "the file cannot be created");
    if (session.SourceGraphic->Width() <= 0 || session.SourceGraphic->Height() <= 0) {
        throw Exception("The source picture has no pixels");
    }
    CreateWorkBitmap(session);
    FillStreamInfo(session);
    PAVISTREAM raw = nullptr;
    const HRESULT created = AVIFileCreateStreamA(session.AviFile.Get(), &raw, &session.StreamInfo);
    session.RawStream.reset(raw);
    RequireAccepted(created, "Failed to create AVI video stream", "the video stream was refused");
    ChooseCompressor(WindowHandle, session);
    PAVISTREAM compressed = nullptr;
    const HRESULT made = AVIMakeCompressedStream(&compressed, session.RawStream.get(),
                                                 &State.CompressOptions, nullptr);
    session.CompressedStream.reset(compressed);
    RequireAccepted(made, "Failed to create compresssed video stream",
                    "the compressed video stream was refused");
    PrepareFrameBuffers(session);
    RequireAccepted(AVIStreamSetFormat(session.CompressedStream.get(), 0, session.DibHeader.get(),
                                       session.DibHeaderSize),
                    "Failed to set compressed AVI Stream Format", "the frame format was refused");
    CreateSoundStream(session);
}

// Places the sound that starts before frame FrameIndex ends; false under
// the shortest rule once the sound has ended before the frame begins.
bool SoundBeforeFrame(WriteSession& session, int FrameIndex) {
    if (!session.Sound) {
        return true;
    }
    try {
        return session.Sound->BeforeFrame(FrameIndex);
    } catch (const std::exception& error) {
        RecordFailure("Frame " + std::to_string(FrameIndex) + " of \"" + session.FileName +
                          "\" not written: its soundtrack failed",
                      error.what());
        session.AviFile.GiveUp();
        session.SoundFailed = true;
        throw Exception("Failed to add the soundtrack to frame " + std::to_string(FrameIndex));
    }
}

void RequireFrameWritten(WriteSession& session, int FrameIndex, HRESULT result) {
    if (result != 0) {
        // When the refusal leaves the file unable to complete (a full disk),
        // the library has dropped it already, and the close reports that.
        RecordFailure(
            "Frame " + std::to_string(FrameIndex) + " of \"" + session.FileName + "\" refused",
            avifile::LastErrorText());
        throw Exception(FrameErrorText(result));
    }
    session.FramesEnd = std::max<std::int64_t>(session.FramesEnd, std::int64_t{FrameIndex} + 1);
}

}  // namespace

void SetAviSoundtrack(const AviSoundtrack& Soundtrack) {
    State.SoundChoice = Soundtrack;
}

std::string AviSoundtrackSummary() {
    return State.SoundSummary;
}

void SetAviFrameRate(std::uint32_t Rate, std::uint32_t Scale) {
    State.FrameRate = Rate;
    State.FrameScale = Scale;
}

bool OpenAviWriter(HWND WindowHandle, const std::string& FileName) {
    TestBitmapList();
    // Starts from nothing held: an unfinished write is discarded first.
    State.Session.reset();
    State.FailureReason.clear();
    State.SoundSummary.clear();
    State.Session = std::make_unique<WriteSession>();
    WriteSession& session = *State.Session;
    session.FileName = FileName;
    session.LibraryUse.Begin();
    session.SourceGraphic = Bitmaps[0];
    try {
        CreateFileAndStreams(WindowHandle, FileName, session);
        session.Opened = true;
        return true;
    } catch (...) {
        // The caller learns only that no file is being written. The
        // unfinished file goes now; the handles stay held until the next
        // open or the end of the process.
        session.AviFile.GiveUp();
        RecordFailedOpen(FileName, std::current_exception());
        return false;
    }
}

bool AddAviFrame(int FrameIndex) {
    WriteSession& session = OpenWrite("AddAviFrame");
    if (!SoundBeforeFrame(session, FrameIndex)) {
        return false;
    }
    TBitmap& work = *session.WorkBitmap;
    work.Canvas().Draw(0, 0, *session.SourceGraphic);
    const std::uint8_t format = PixelFormatOf(work);
    std::uint8_t* const pixels = DibPixels(work);
    // Reading the handle takes the bitmap out of its canvas's device
    // context, which the read requires.
    if (!ReadDibBits(work.Handle(), nullptr, session.DibHeader.get(), pixels, format)) {
        const std::string header = LastHeaderFailure();
        RecordFailure("Frame " + std::to_string(FrameIndex) + " of \"" + session.FileName +
                          "\" not written: its pixels could not be read",
                      header.empty() ? gdi::LastErrorText() : header);
        throw Exception("Failed to read the pixels of frame " + std::to_string(FrameIndex));
    }
    LONG samplesWritten = 0;
    LONG bytesWritten = 0;
    const HRESULT result = AVIStreamWrite(session.CompressedStream.get(), FrameIndex, 1, pixels,
                                          session.DibImageSize, 0, &samplesWritten, &bytesWritten);
    RequireFrameWritten(session, FrameIndex, result);
    return true;
}

bool RepeatAviFrame(int FrameIndex) {
    WriteSession& session = OpenWrite("RepeatAviFrame");
    if (session.FramesEnd == 0 || FrameIndex < session.FramesEnd) {
        throw Exception("RepeatAviFrame: frame " + std::to_string(FrameIndex) +
                        " follows no frame it could repeat");
    }
    if (!SoundBeforeFrame(session, FrameIndex)) {
        return false;
    }
    const HRESULT result = AVIStreamWrite(session.CompressedStream.get(), FrameIndex, 1, nullptr, 0,
                                          0, nullptr, nullptr);
    RequireFrameWritten(session, FrameIndex, result);
    return true;
}

bool CloseAviWriter() {
    if (State.Session && !State.Session->Opened) {
        State.Session.reset();  // what a failed open left is given back all the same
    }
    WriteSession& session = OpenWrite("CloseAviWriter");
    if (session.SoundFailed) {  // dropped already, the reason recorded
        State.Session.reset();
        return false;
    }
    if (session.Sound) {
        try {
            session.Sound->Finish(session.FramesEnd);
        } catch (const std::exception& error) {
            RecordFailure("Cannot complete \"" + session.FileName + "\": its soundtrack failed",
                          error.what());
            session.AviFile.GiveUp();
            session.Complete();
            State.Session.reset();
            return false;
        }
    }
    const bool completed = session.Complete();
    if (completed && session.Sound) {
        State.SoundSummary = session.Sound->Summary();
    }
    if (!completed) {
        RecordFailure("Cannot complete \"" + session.FileName + "\"", avifile::LastErrorText());
    }
    State.Session.reset();
    return completed;
}

void FinalizeAviWriter() noexcept {
    State.Session.reset();
}

std::string AviWriterFailureReason() {
    return State.FailureReason;
}

AVICOMPRESSOPTIONS AviWriterCompressorChoice() {
    return State.CompressOptions;
}

void SetAviWriterCompressorChoice(const AVICOMPRESSOPTIONS& Choice) {
    State.CompressOptions = Choice;
}
