// The AVI file library: files with one or more streams, compressing streams
// on top of them, and the records that describe both. Results are 32-bit
// codes, 0 for success. Portable C++; the compression-options dialog lives in
// platform/avifile_dialog/SaveOptions.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/WinTypes.h"

// Opaque handles; the library refuses values it did not hand out.
struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
struct CLSID;  // handler classes: only nullptr (pick by file name) is served

// Result codes.
inline constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviError(int code) {
    return static_cast<HRESULT>(0x80044000u + static_cast<unsigned>(code));
}
inline constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviError(101);  // 0x80044065
inline constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(102);
inline constexpr HRESULT AVIERR_MEMORY = MakeAviError(103);
inline constexpr HRESULT AVIERR_INTERNAL = MakeAviError(104);
inline constexpr HRESULT AVIERR_BADFLAGS = MakeAviError(105);
inline constexpr HRESULT AVIERR_BADPARAM = MakeAviError(106);
inline constexpr HRESULT AVIERR_BADSIZE = MakeAviError(107);
inline constexpr HRESULT AVIERR_BADHANDLE = MakeAviError(108);
inline constexpr HRESULT AVIERR_FILEREAD = MakeAviError(109);
inline constexpr HRESULT AVIERR_FILEWRITE = MakeAviError(110);
inline constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(111);
inline constexpr HRESULT AVIERR_COMPRESSOR = MakeAviError(112);
inline constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviError(113);
inline constexpr HRESULT AVIERR_READONLY = MakeAviError(114);
inline constexpr HRESULT AVIERR_NODATA = MakeAviError(115);
inline constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviError(116);
inline constexpr HRESULT AVIERR_CANTCOMPRESS = MakeAviError(117);
inline constexpr HRESULT AVIERR_USERABORT = MakeAviError(198);
inline constexpr HRESULT AVIERR_ERROR = MakeAviError(199);

// Open modes.
inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr UINT OF_CREATE = 0x1000;

// Write flags and index flags.
inline constexpr DWORD AVIIF_KEYFRAME = 0x10;

// Stream types.
inline constexpr DWORD streamtypeVIDEO = 0x73646976;  // 'vids'
inline constexpr DWORD streamtypeAUDIO = 0x73647561;  // 'auds'

// Compression-options dialog flags.
inline constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001;
inline constexpr UINT ICMF_CHOOSE_DATARATE = 0x0002;
inline constexpr UINT ICMF_CHOOSE_PREVIEW = 0x0004;
inline constexpr UINT ICMF_CHOOSE_ALLCOMPRESSORS = 0x0008;

// AVICOMPRESSOPTIONS.dwFlags
inline constexpr DWORD AVICOMPRESSF_DATARATE = 0x0002;   // dwBytesPerSecond is in force
inline constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x0004;  // dwKeyFrameEvery is in force
inline constexpr DWORD AVICOMPRESSF_VALID = 0x0008;      // the record holds a choice

// Stream description: 140 bytes.
struct AVISTREAMINFOA {
    DWORD fccType;     // 'vids'
    DWORD fccHandler;  // compressor's four-character code, 0 for none
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;  // rate / scale = samples per second
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;  // 0..10000
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);
static_assert(offsetof(AVISTREAMINFOA, dwScale) == 20);
static_assert(offsetof(AVISTREAMINFOA, dwSampleSize) == 48);
static_assert(offsetof(AVISTREAMINFOA, rcFrame) == 52);
static_assert(offsetof(AVISTREAMINFOA, szName) == 76);

// The compressor choice. It lives from one dialog to the next: the dialog
// opens on it and writes the user's choice back. fccHandler 0 (or an
// unlisted code) means "Full Frames (Uncompressed)".
struct AVICOMPRESSOPTIONS {
    DWORD fccType;     // 'vids'
    DWORD fccHandler;  // compressor's four-character code
    // With AVICOMPRESSF_KEYFRAMES: a key frame at least every so many frames
    // (0: every 25). Without: key frames only where the compressor needs them.
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;         // 0..10000
    DWORD dwBytesPerSecond;  // with AVICOMPRESSF_DATARATE: the data rate to hold
    DWORD dwFlags;           // AVICOMPRESSF_*
    LPVOID lpFormat;         // audio streams only: nullptr
    DWORD cbFormat;
    // The compressor's own settings (its Configure dialog), cbParms bytes:
    // its four-character code, a version and its choices (avi/CodecOptions.h).
    // A state of another compressor is ignored. Memory the library puts here
    // (AVISaveOptions, avifile::SetCompressorState) is the library's, read
    // only, and valid until the program ends, so records may be copied
    // freely; a caller may point it at memory of its own instead, read when
    // the compressing stream is made.
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;  // audio interleaving: unused with one stream
};
static_assert(offsetof(AVICOMPRESSOPTIONS, dwFlags) == 20);
static_assert(offsetof(AVICOMPRESSOPTIONS, lpFormat) == 24);
static_assert(offsetof(AVICOMPRESSOPTIONS, lpParms) == (sizeof(void*) == 8 ? 40 : 32));
static_assert(offsetof(AVICOMPRESSOPTIONS, dwInterleaveEvery) == (sizeof(void*) == 8 ? 52 : 40));
static_assert(sizeof(AVICOMPRESSOPTIONS) == (sizeof(void*) == 8 ? 56 : 44));

// Clears what AVISaveOptions allocated in the records: lpFormat and lpParms
// are set to nullptr. The memory itself stays with the library, since copies
// of a record may still point at it.
HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options);

namespace avifile {

// Points options.lpParms at a library-owned copy of size bytes of state (a
// CodecState from avi/CodecOptions.h) and sets cbParms; nullptr or 0 clears
// both. Equal states share one copy, so repeated choices cost nothing more.
void SetCompressorState(AVICOMPRESSOPTIONS& options, const void* state, std::size_t size);

}  // namespace avifile

// The first four characters of text, padded with spaces; MMIO_TOUPPER
// converts them to upper case.
inline constexpr UINT MMIO_TOUPPER = 0x0010;
FOURCC mmioStringToFOURCCA(const char* text, UINT flags);

// Library use is reference counted: each AVIFileInit is paired with one
// AVIFileExit.
void AVIFileInit();
void AVIFileExit();

// Only OF_CREATE with OF_WRITE is served. The name is checked at once (a
// missing folder, a folder of that name, a FIFO, device or socket, no write
// permission, a loop of links and an empty name fail with AVIERR_FILEOPEN).
// A symbolic link is followed: the file it leads to is the one written. The
// frames go to a file without a name in the target's folder (a hidden file
// with a short name where the file system cannot do that) until the last
// release.
HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, const CLSID* handler);

// Releases one reference. The last reference completes the file: headers
// and index written, data synced, the file put under the name in one step,
// with the permission bits (and, where the process may set them, the owner
// and group) of the file it replaces, or those a new file gets. Returns 0
// when that worked (or references remain), otherwise an error code; an
// incomplete file is then dropped and an earlier file of that name is left
// as it was. A frame that could not be stored (a full disk) drops the
// unfinished file at once; its release then reports the failure.
HRESULT AVIFileRelease(PAVIFILE file);

// Gives up on the file at once: the unfinished file is dropped now, its
// streams take nothing more, and its last release completes nothing. For
// callers that abandon a file they had started.
HRESULT AVIFileDiscard(PAVIFILE file);

// A file holds one video stream ('vids', non-zero rate and scale, a frame
// rectangle within 16 bits) and, made after it and before its first frame,
// at most one sound stream ('auds'): dwRate / dwScale blocks per second, a
// dwSampleSize of the PCM block size (nBlockAlign), or 0 for sound stored a
// block per chunk (MP3: dwScale the samples of a frame, dwRate the sample
// rate). The stream holds a reference on its file. Others are refused:
// AVIERR_UNSUPPORTED for a further stream or another type, AVIERR_BADPARAM
// for bad values.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info);

// A stream that compresses every frame written to it, as options say, and
// writes the result to source, on which it holds a reference. options is
// read at this call only; a handler this build does not have means "Full
// Frames (Uncompressed)". A compressor that cannot code the stream's frame
// size (avi::FrameSizeRefusal) is refused with AVIERR_BADFORMAT, a key-frame
// interval beyond its limit with AVIERR_BADPARAM: a file is never written
// at another size or with other settings than the ones asked for.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                const AVICOMPRESSOPTIONS* options, const CLSID* handler);

// The description the stream was made with (fccType, fccHandler, rate,
// scale, rcFrame, name...), size bytes of it at most.
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);

// position must be 0. On a compressing stream, format is the BITMAPINFOHEADER
// of the frames that will be written; on a raw stream, the stored format: a
// sound stream's is a WAVEFORMATEX (WAVE_FORMAT_EXTENSIBLE, or
// MPEGLAYER3WAVEFORMAT) whose nBlockAlign agrees with dwSampleSize.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize);

// Writes samples frames from start on. A start beyond the next position
// first fills the gap with empty (dropped) frames; a position already
// written is refused with AVIERR_UNSUPPORTED. No buffer (and a size of 0)
// writes samples dropped frames, which readers show as the frame before
// them: on a compressing stream they are stored as empty chunks once the
// compressor has handed over every frame before them, at the latest when
// the stream is released. On a sound stream, writes
// samples blocks (PCM: bufferSize is samples times dwSampleSize; sound
// stored a block per chunk: one block); a gap in PCM is filled with
// silence. The sound is placed among the frames by its time: each frame is
// preceded by the sound that starts before it ends, however far ahead the
// sound is written (the file is interleaved as long as the sound comes at
// least as early as its frames, and at most 32 MiB ahead).
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer,
                       LONG bufferSize, DWORD flags, LONG* samplesWritten, LONG* bytesWritten);

// Releases one reference; a compressing stream drains its compressor into
// its source stream at its last release. Returns the references left. A
// failure while draining is reported by the file's last release. When a
// stream's release is the file's last reference, the file is completed
// there; a failure then shows in the missing file and in LastErrorText.
ULONG AVIStreamRelease(PAVISTREAM stream);

namespace avifile {

// Why the last entry point that failed did, or the last completion of a
// file that failed, whichever release completed it: the system's or the
// codec's reason, with the file name where one is involved. Empty before
// the first failure.
std::string LastErrorText();

// Makes text the answer of LastErrorText: for entry points that live beside
// the library (AVISaveOptions) and fail with one of its result codes.
void SetLastErrorText(std::string text);

}  // namespace avifile
