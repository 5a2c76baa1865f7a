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

// The writer's state. One file is written at a time; the open acquires,
// the close releases. What a failed open or a refused frame leaves held is
// given back by ReleaseLeftovers.
TGraphic* SourceGraphic = nullptr;
std::unique_ptr<TBitmap> WorkBitmap;
AviLibraryUse LibraryUse;
AviFileHandle AviFile;
AviStreamHandle RawStream;
AviStreamHandle CompressedStream;
AVISTREAMINFOA StreamInfo{};
// The user's compressor choice; the dialog opens on it next time.
AVICOMPRESSOPTIONS CompressOptions{};
PAVISTREAM StreamList[2] = {nullptr, nullptr};
AVICOMPRESSOPTIONS* OptionsList[2] = {nullptr, nullptr};
std::unique_ptr<std::byte[]> DibHeader;
std::int32_t DibHeaderSize = 0;
std::unique_ptr<std::byte[]> DibBits;
std::int32_t DibImageSize = 0;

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

// Frees what an earlier failed open or an abandoned write still holds. The
// unfinished file is removed, so nothing incomplete ever appears under the
// caller's file name.
void ReleaseLeftovers() noexcept {
    WorkBitmap.reset();
    RawStream.reset();
    CompressedStream.reset();
    DibHeader.reset();
    DibBits.reset();
    AviFile.Discard();
    LibraryUse.End();
}

std::uint8_t WorkPixelFormat() {
    return static_cast<std::uint8_t>(WorkBitmap->PixelFormat());
}

void CreateWorkBitmap() {
    WorkBitmap = std::make_unique<TBitmap>();
    WorkBitmap->SetPixelFormat(TPixelFormat::pf24bit);
    WorkBitmap->SetHeight(SourceGraphic->Height());
    WorkBitmap->SetWidth(SourceGraphic->Width());
}

void FillStreamInfo() {
    std::memset(&StreamInfo, 0, sizeof StreamInfo);
    StreamInfo.dwRate = kFramesPerSecond;
    StreamInfo.dwScale = 1;
    StreamInfo.fccType = mmioStringToFOURCCA("vids", 0);
    SetRect(&StreamInfo.rcFrame, 0, 0, SourceGraphic->Width(), SourceGraphic->Height());
}

void ChooseCompressor(HWND WindowHandle) {
    StreamList[0] = RawStream.get();
    StreamList[1] = nullptr;
    OptionsList[0] = &CompressOptions;
    OptionsList[1] = nullptr;
    if (AVISaveOptions(WindowHandle, kDialogChoices, 1, StreamList, OptionsList) != 1) {
        throw Exception("User aborted Compression Selection");
    }
}

void PrepareFrameBuffers() {
    GetDibBufferSizes(WorkBitmap->Handle(), DibHeaderSize, DibImageSize, WorkPixelFormat());
    DibHeader = std::make_unique<std::byte[]>(static_cast<std::size_t>(DibHeaderSize));
    DibBits = std::make_unique<std::byte[]>(static_cast<std::size_t>(DibImageSize));
    const std::uint8_t format = WorkPixelFormat();
    ReadDibBits(WorkBitmap->Handle(), nullptr, DibHeader.get(), DibBits.get(), format);
}

// Everything from the file creation on; any error ends the open with false.
void CreateFileAndStreams(HWND WindowHandle, const std::string& FileName) {
    if (AVIFileOpenA(AviFile.Receive(), FileName.c_str(), kCreateForWriting, nullptr) != 0) {
        throw Exception("Failed to create AVI video file: " + FileName);
    }
    if (SourceGraphic->Width() <= 0 || SourceGraphic->Height() <= 0) {
        throw Exception("The source picture has no pixels");
    }
    CreateWorkBitmap();
    FillStreamInfo();
    CompressedStream.reset();
    PAVISTREAM raw = nullptr;
    const HRESULT created = AVIFileCreateStreamA(AviFile.Get(), &raw, &StreamInfo);
    RawStream.reset(raw);
    if (created != 0) {
        throw Exception("Failed to create AVI video stream");
    }
    ChooseCompressor(WindowHandle);
    PAVISTREAM compressed = nullptr;
    const HRESULT made =
        AVIMakeCompressedStream(&compressed, RawStream.get(), &CompressOptions, nullptr);
    CompressedStream.reset(compressed);
    if (made != 0) {
        throw Exception("Failed to create compresssed video stream");
    }
    PrepareFrameBuffers();
    if (AVIStreamSetFormat(CompressedStream.get(), 0, DibHeader.get(), DibHeaderSize) != 0) {
        throw Exception("Failed to set compressed AVI Stream Format");
    }
}

std::string FrameErrorText(HRESULT result) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(result));
    return std::string("Failed to add frame to AVI. Err=") + digits;
}

}  // namespace

bool OpenAviWriter(HWND WindowHandle, const std::string& FileName) {
    TestBitmapList();
    // Starts from nothing held: no buffers, no file, no library use.
    ReleaseLeftovers();
    LibraryUse.Begin();
    SourceGraphic = Bitmaps[0];
    try {
        CreateFileAndStreams(WindowHandle, FileName);
        return true;
    } catch (...) {
        // The reason is not reported: the caller only learns that no file
        // is being written.
        return false;
    }
}

bool AddAviFrame(int FrameIndex) {
    WorkBitmap->Canvas().Draw(0, 0, *SourceGraphic);
    const std::uint8_t format = WorkPixelFormat();
    // Reading the handle takes the bitmap out of its canvas's device
    // context, which the conversion requires.
    ReadDibBits(WorkBitmap->Handle(), nullptr, DibHeader.get(), DibBits.get(), format);
    LONG samplesWritten = 0;
    LONG bytesWritten = 0;
    const HRESULT result = AVIStreamWrite(CompressedStream.get(), FrameIndex, 1, DibBits.get(),
                                          DibImageSize, 0, &samplesWritten, &bytesWritten);
    if (result != 0) {
        throw Exception(FrameErrorText(result));
    }
    return true;
}

bool CloseAviWriter() {
    WorkBitmap.reset();
    RawStream.reset();
    CompressedStream.reset();
    DibHeader.reset();
    DibBits.reset();
    const HRESULT completed = AviFile.Complete();
    LibraryUse.End();
    return completed == AVIERR_OK;
}

void FinalizeAviWriter() noexcept {
    ReleaseLeftovers();
}
