#include "writer/AviWriter_Single_Compressed.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/SaveOptions.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviResources.h"
#include "writer/DibConversion.h"

TList<TGraphic> Bitmaps;

namespace {

constexpr UINT kCreateForWriting = OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE;  // 0x1011
constexpr UINT kDialogChoices = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;   // 3
constexpr DWORD kFramesPerSecond = 25;

// Everything one write holds, from the open on. Members are given back in
// the reverse of their order here: the work bitmap first, then the streams,
// the buffers, the file (discarded unless the close completed it) and last
// the library use.
struct WriteSession {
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
    // file is now complete under its name.
    bool Complete() {
        WorkBitmap.reset();
        RawStream.reset();
        CompressedStream.reset();
        DibHeader.reset();
        DibBits.reset();
        return AviFile.Complete() == AVIERR_OK;
    }
};

// The one write in progress, if any. What a failed open or a refused frame
// leaves held stays here until the next open or the end of the program.
std::unique_ptr<WriteSession> Session;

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
    if (AVISaveOptions(WindowHandle, kDialogChoices, 1, StreamList, OptionsList) != 1) {
        throw Exception("User aborted Compression Selection");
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
    if (AVIFileOpenA(session.AviFile.Receive(), FileName.c_str(), kCreateForWriting, nullptr) !=
        0) {
        throw Exception("Failed to create AVI video file: " + FileName);
    }
    if (session.SourceGraphic->Width() <= 0 || session.SourceGraphic->Height() <= 0) {
        throw Exception("The source picture has no pixels");
    }
    CreateWorkBitmap(session);
    FillStreamInfo(session);
    PAVISTREAM raw = nullptr;
    const HRESULT created = AVIFileCreateStreamA(session.AviFile.Get(), &raw, &session.StreamInfo);
    session.RawStream.reset(raw);
    if (created != 0) {
        throw Exception("Failed to create AVI video stream");
    }
    ChooseCompressor(WindowHandle, session);
    PAVISTREAM compressed = nullptr;
    const HRESULT made =
        AVIMakeCompressedStream(&compressed, session.RawStream.get(), &CompressOptions, nullptr);
    session.CompressedStream.reset(compressed);
    if (made != 0) {
        throw Exception("Failed to create compresssed video stream");
    }
    PrepareFrameBuffers(session);
    if (AVIStreamSetFormat(session.CompressedStream.get(), 0, session.DibHeader.get(),
                           session.DibHeaderSize) != 0) {
        throw Exception("Failed to set compressed AVI Stream Format");
    }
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
    session.LibraryUse.Begin();
    session.SourceGraphic = Bitmaps[0];
    try {
        CreateFileAndStreams(WindowHandle, FileName, session);
        return true;
    } catch (...) {
        // The reason is not reported: the caller only learns that no file
        // is being written.
        return false;
    }
}

bool AddAviFrame(int FrameIndex) {
    WriteSession& session = *Session;
    TBitmap& work = *session.WorkBitmap;
    work.Canvas().Draw(0, 0, *session.SourceGraphic);
    const std::uint8_t format = PixelFormatOf(work);
    // Reading the handle takes the bitmap out of its canvas's device
    // context, which the conversion requires.
    ReadDibBits(work.Handle(), nullptr, session.DibHeader.get(), session.DibBits.get(), format);
    LONG samplesWritten = 0;
    LONG bytesWritten = 0;
    const HRESULT result =
        AVIStreamWrite(session.CompressedStream.get(), FrameIndex, 1, session.DibBits.get(),
                       session.DibImageSize, 0, &samplesWritten, &bytesWritten);
    if (result != 0) {
        throw Exception(FrameErrorText(result));
    }
    return true;
}

bool CloseAviWriter() {
    const bool completed = !Session || Session->Complete();
    Session.reset();
    return completed;
}

void FinalizeAviWriter() noexcept {
    Session.reset();
}
