#include "writer/AviWriter_Single_Compressed.h"

#include <QLoggingCategory>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/avifile/AviFile.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviResources.h"
#include "writer/DibConversion.h"

TList<TGraphic> Bitmaps;

namespace {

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
    std::unique_ptr<std::byte[]> DibBits;
    std::int32_t DibImageSize = 0;
    std::unique_ptr<std::byte[]> DibHeader;
    std::int32_t DibHeaderSize = 0;
    AviStreamHandle CompressedStream;
    AviStreamHandle RawStream;
    std::unique_ptr<TBitmap> WorkBitmap;
    TGraphic* SourceGraphic = nullptr;  // the caller's, never owned
    AVISTREAMINFOA StreamInfo{};

    // Completes the file: the streams go first, since the compressing one
    // drains its codec into the file as it is released. Reports whether the
    // file is now complete under its name, and why not to the log.
    bool Complete() {
        WorkBitmap.reset();
        RawStream.reset();
        CompressedStream.reset();
        DibHeader.reset();
        DibBits.reset();
        if (AviFile.Complete() != AVIERR_OK) {
            qCWarning(lcFile, "Cannot complete \"%s\": %s", FileName.c_str(),
                      avifile::LastErrorText().c_str());
            return false;
        }
        return true;
    }
};

// The one write in progress, if any. What a failed open or a refused frame
// leaves held stays here until the next open or the end of the process.
// Whenever that is, even during exit(), the layers it gives back to are
// still there: their tables are never destroyed.
std::unique_ptr<WriteSession> Session;

// A step of the open that the library refused: the caller's error carries
// the fixed text, the log our words and the library's reason.
class LibraryRefusal : public Exception {
  public:
    LibraryRefusal(const std::string& text, const std::string& what)
        : Exception(text), reason_(what + " (" + avifile::LastErrorText() + ")") {}
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

// The caller's error whenever no compressor was chosen, whether the user
// cancelled or the choice failed; only the log tells the two apart.
constexpr const char* kNoCompressorChosen = "User aborted Compression Selection";

class CompressorChoiceCancelled : public Exception {
  public:
    CompressorChoiceCancelled() : Exception(kNoCompressorChosen) {}
};

void RequireAccepted(HRESULT result, const std::string& text, const char* what) {
    if (result != AVIERR_OK) {
        throw LibraryRefusal(text, what);
    }
}

// Logs why the open that raised error returned false.
void LogFailedOpen(const std::string& FileName, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CompressorChoiceCancelled&) {
        qCInfo(lcFile, "Nothing written to \"%s\": the compressor choice was cancelled",
               FileName.c_str());
    } catch (const LibraryRefusal& refusal) {
        qCWarning(lcFile, "Cannot create \"%s\": %s", FileName.c_str(), refusal.Reason().c_str());
    } catch (const std::exception& other) {
        qCWarning(lcFile, "Cannot create \"%s\": %s", FileName.c_str(), other.what());
    } catch (...) {
        qCWarning(lcFile, "Cannot create \"%s\": an unknown error", FileName.c_str());
    }
}

// The write that AddAviFrame and CloseAviWriter work on; raises when no
// open has succeeded since the last close.
WriteSession& OpenWrite(const char* call) {
    if (!Session || !Session->Opened) {
        throw Exception(std::string(call) + ": no AVI file is open");
    }
    return *Session;
}

// The user's compressor choice, from one dialog to the next.
AVICOMPRESSOPTIONS CompressOptions{};

// The stream's rate over scale; the window keeps the 25 frames per second.
DWORD FrameRate = kFramesPerSecond;
DWORD FrameScale = 1;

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
    info.dwRate = FrameRate;
    info.dwScale = FrameScale;
    info.fccType = mmioStringToFOURCCA("vids", 0);
    SetRect(&info.rcFrame, 0, 0, session.SourceGraphic->Width(), session.SourceGraphic->Height());
}

void ChooseCompressor(HWND WindowHandle, WriteSession& session) {
    PAVISTREAM StreamList[2] = {session.RawStream.get(), nullptr};
    AVICOMPRESSOPTIONS* OptionsList[2] = {&CompressOptions, nullptr};
    const INT_PTR chosen = AVISaveOptions(WindowHandle, kDialogChoices, 1, StreamList, OptionsList);
    if (chosen == 0) {
        throw CompressorChoiceCancelled();
    }
    if (chosen != 1) {
        throw LibraryRefusal(kNoCompressorChosen, "the compressor could not be chosen");
    }
}

void PrepareFrameBuffers(WriteSession& session) {
    TBitmap& work = *session.WorkBitmap;
    GetDibBufferSizes(work.Handle(), session.DibHeaderSize, session.DibImageSize,
                      PixelFormatOf(work));
    session.DibHeader =
        std::make_unique<std::byte[]>(static_cast<std::size_t>(session.DibHeaderSize));
    session.DibBits = std::make_unique<std::byte[]>(static_cast<std::size_t>(session.DibImageSize));
    const std::uint8_t format = PixelFormatOf(work);
    ReadDibBits(work.Handle(), nullptr, session.DibHeader.get(), session.DibBits.get(), format);
}

// Everything from the file creation on; any error ends the open with false.
void CreateFileAndStreams(HWND WindowHandle, const std::string& FileName, WriteSession& session) {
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
    const HRESULT made =
        AVIMakeCompressedStream(&compressed, session.RawStream.get(), &CompressOptions, nullptr);
    session.CompressedStream.reset(compressed);
    RequireAccepted(made, "Failed to create compresssed video stream",
                    "the compressed video stream was refused");
    PrepareFrameBuffers(session);
    RequireAccepted(AVIStreamSetFormat(session.CompressedStream.get(), 0, session.DibHeader.get(),
                                       session.DibHeaderSize),
                    "Failed to set compressed AVI Stream Format", "the frame format was refused");
}

std::string FrameErrorText(HRESULT result) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(result));
    return std::string("Failed to add frame to AVI. Err=") + digits;
}

}  // namespace

void SetAviFrameRate(std::uint32_t Rate, std::uint32_t Scale) {
    FrameRate = Rate;
    FrameScale = Scale;
}

bool OpenAviWriter(HWND WindowHandle, const std::string& FileName) {
    TestBitmapList();
    // Starts from nothing held: an unfinished write is discarded first.
    Session.reset();
    Session = std::make_unique<WriteSession>();
    WriteSession& session = *Session;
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
        LogFailedOpen(FileName, std::current_exception());
        return false;
    }
}

bool AddAviFrame(int FrameIndex) {
    WriteSession& session = OpenWrite("AddAviFrame");
    TBitmap& work = *session.WorkBitmap;
    work.Canvas().Draw(0, 0, *session.SourceGraphic);
    const std::uint8_t format = PixelFormatOf(work);
    // Reading the handle takes the bitmap out of its canvas's device
    // context, which the conversion requires.
    if (!ReadDibBits(work.Handle(), nullptr, session.DibHeader.get(), session.DibBits.get(),
                     format)) {
        qCWarning(lcFile, "Frame %d of \"%s\" not written: its pixels could not be read (%s)",
                  FrameIndex, session.FileName.c_str(), gdi::LastErrorText().c_str());
        throw Exception("Failed to read the pixels of frame " + std::to_string(FrameIndex));
    }
    LONG samplesWritten = 0;
    LONG bytesWritten = 0;
    const HRESULT result =
        AVIStreamWrite(session.CompressedStream.get(), FrameIndex, 1, session.DibBits.get(),
                       session.DibImageSize, 0, &samplesWritten, &bytesWritten);
    if (result != 0) {
        // When the refusal leaves the file unable to complete (a full disk),
        // the library has dropped it already, and the close reports that.
        qCWarning(lcFile, "Frame %d of \"%s\" refused: %s", FrameIndex, session.FileName.c_str(),
                  avifile::LastErrorText().c_str());
        throw Exception(FrameErrorText(result));
    }
    return true;
}

bool CloseAviWriter() {
    if (Session && !Session->Opened) {
        Session.reset();  // what a failed open left is given back all the same
    }
    OpenWrite("CloseAviWriter");
    const bool completed = Session->Complete();
    Session.reset();
    return completed;
}

void FinalizeAviWriter() noexcept {
    Session.reset();
}
