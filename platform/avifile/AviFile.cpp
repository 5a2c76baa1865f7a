// The entry points: arguments checked, handles looked up, internal errors
// turned into result codes once, here.
#include "AviFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "AviLibrary.h"
#include "AviObjects.h"
#include "StreamRecords.h"

// Packs up to four characters into one code, the first in the low byte: "vids" gives 0x73646976
// ('v' 0x76 lowest, 's' 0x73 highest), and "ab" becomes "ab  ", which is 0x20206261. A null text
// gives 0.
FOURCC mmioStringToFOURCCA(const char* text, UINT flags) {
    if (text == nullptr) {
        return 0;
    }
    FOURCC code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once a terminator is seen, ended stays true, so no byte after it is read and the rest
        // are spaces.
        ended = ended || text[i] == '\0';
        // Short texts are padded with spaces, as a four-character code is.
        unsigned char c = ended ? ' ' : static_cast<unsigned char>(text[i]);
        if ((flags & MMIO_TOUPPER) != 0) {
            // The character is already unsigned char, so std::toupper never gets a negative value.
            c = static_cast<unsigned char>(std::toupper(c));
        }
        code |= static_cast<FOURCC>(c) << (8 * i);
    }
    return code;
}

// Only counts the caller under the library lock; the count can be read through
// avifile::testing::LibraryUseCount.
void AVIFileInit() {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    ++library.users;
}

void AVIFileExit() {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    // Extra exits leave the count at 0 instead of driving it negative.
    if (library.users > 0) {
        --library.users;
    }
}

// The caller's pointer is set to nullptr right after the argument check, so every later refusal
// leaves it null. The object is owned by library.files and keyed by its own address, which is the
// handle given back.
HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, const CLSID* handler) {
    return Guarded([&](Library& library) {
        Require(file != nullptr && fileName != nullptr, AVIERR_BADPARAM, "No file or name");
        *file = nullptr;
        Require(handler == nullptr, AVIERR_UNSUPPORTED, "Only the default handler is served");
        Require((mode & OF_CREATE) != 0 && (mode & OF_WRITE) != 0, AVIERR_UNSUPPORTED,
                "Only files created for writing are supported");
        auto object = std::make_unique<AviFileObject>();
        // The RIFF limit and the unfinished-file mode are copied at open time, so the test hooks
        // affect only files opened afterwards.
        object->riffSizeLimit = library.riffSizeLimit;
        // The output is made (and the name checked) before the object enters the table, so a
        // failing open leaves no entry: the unique_ptr destroys the object.
        object->output = std::make_unique<avi::OutputFile>(fileName, library.unfinishedFiles);
        AviFileObject* handle = object.get();
        library.files.emplace(handle, std::move(object));
        *file = handle;
    });
}

// FileOf refuses an unknown or released handle with AVIERR_BADHANDLE; DropFileReference completes
// the file on its last reference.
HRESULT AVIFileRelease(PAVIFILE file) {
    return Guarded([&](Library& library) { DropFileReference(library, FileOf(library, file)); });
}

// With discard set, FinishFile only discards and RequireSoundFile refuses later writes with
// AVIERR_USERABORT; the handle stays valid until it is released.
HRESULT AVIFileDiscard(PAVIFILE file) {
    return Guarded([&](Library& library) {
        AviFileObject& given = FileOf(library, file);
        given.discard = true;
        given.output->Discard();
    });
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info) {
    return Guarded([&](Library& library) {
        Require(stream != nullptr && info != nullptr, AVIERR_BADPARAM, "No stream or info");
        *stream = nullptr;
        AviFileObject& owner = FileOf(library, file);
        // Only "auds" takes the sound branch; every other type goes to the video branch, where
        // DescribeStream checks the description.
        const bool sound = info->fccType == mmioStringToFOURCCA("auds", 0);
        if (sound) {
            // The muxer exists only once a video stream has been made, so the sound stream must
            // come second, and HasSound limits it to one.
            Require(owner.muxer != nullptr, AVIERR_UNSUPPORTED,
                    "The sound stream follows the video stream");
            Require(!owner.muxer->HasSound(), AVIERR_UNSUPPORTED,
                    "A file holds one sound stream beside its video");
            owner.muxer->AddSoundStream(DescribeStream(*info));
        } else {
            Require(owner.muxer == nullptr, AVIERR_UNSUPPORTED, "A file holds one video stream");
            owner.muxer =
                std::make_unique<avi::AviMuxer>(*owner.output, DescribeStream(*info),
                                                avi::MuxerLimits{.riffSize = owner.riffSizeLimit});
        }
        // The stream takes a reference on its file, so the file is completed only after this
        // stream has been released as well.
        auto object = std::make_unique<AviStreamObject>();
        object->sound = sound;
        object->file = &owner;
        ++owner.references;
        AviStreamObject* handle = object.get();
        library.streams.emplace(handle, std::move(object));
        *stream = handle;
    });
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                const AVICOMPRESSOPTIONS* options, const CLSID* handler) {
    return Guarded([&](Library& library) {
        Require(compressed != nullptr && options != nullptr, AVIERR_BADPARAM,
                "No stream or options");
        *compressed = nullptr;
        // The source must be a raw video stream. Its file's muxer therefore exists, because making
        // a video stream creates it.
        AviStreamObject& raw = StreamOf(library, source);
        Require(!raw.Compressing(), AVIERR_UNSUPPORTED, "Compressing streams do not stack");
        Require(!raw.sound, AVIERR_UNSUPPORTED, "Sound is stored as it is written");
        Require(handler == nullptr, AVIERR_UNSUPPORTED, "Only the default handler is served");
        Require(options->fccType == 0 || options->fccType == mmioStringToFOURCCA("vids", 0),
                AVIERR_UNSUPPORTED, "Only video compression is supported");
        // The settings are read and checked against the stream's frame size before any object is
        // made, so a refusal leaves no half-made handle.
        const avi::CompressorInfo& compressor = CompressorFor(options->fccHandler);
        const avi::StreamDescription& stream = raw.file->muxer->Stream();
        const avi::CompressionSettings settings = ReadSettings(*options, compressor, stream);
        RequireCompressorTakes(compressor, settings, stream);
        auto object = std::make_unique<AviStreamObject>();
        object->compressorInfo = &compressor;
        object->settings = settings;
        object->file = raw.file;
        object->source = &raw;
        // The reference on the raw source is given back by CloseStream through DropStreamReference
        // when this stream closes.
        ++raw.references;
        AviStreamObject* handle = object.get();
        library.streams.emplace(handle, std::move(object));
        *compressed = handle;
    });
}

// At most size bytes are copied: a size of 0 copies nothing, 20 copies fccType through wLanguage
// (dwScale starts at offset 20), and anything above 140 copies the whole record. A compressing
// stream is never sound, so it reports the video stream.
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
    return Guarded([&](Library& library) {
        Require(info != nullptr && size >= 0, AVIERR_BADPARAM, "No stream info");
        const AviStreamObject& target = StreamOf(library, stream);
        const avi::AviMuxer& muxer = *target.file->muxer;
        const AVISTREAMINFOA full = InfoOf(target.sound ? muxer.SoundStream() : muxer.Stream());
        std::memcpy(info, &full,
                    std::min<std::size_t>(static_cast<std::size_t>(size), sizeof full));
    });
}

// A failed or discarded file is refused before the arguments are looked at. A sound stream sets
// the sound format, and a raw video stream sets the stored format. A compressing stream builds its
// compressor on the first call and stores the compressor's output format; after that, only the
// same bytes are accepted.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize) {
    return Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        RequireSoundFile(*target.file);
        Require(format != nullptr && formatSize > 0, AVIERR_BADPARAM, "No format");
        Require(position == 0, AVIERR_UNSUPPORTED, "Formats are set at position 0 only");
        const auto* bytes = static_cast<const std::uint8_t*>(format);
        const avi::Bytes given(bytes, bytes + formatSize);
        if (target.sound) {
            target.file->muxer->SetSoundFormat(given);
            return;
        }
        if (!target.Compressing()) {
            target.file->muxer->SetFormat(given);
            return;
        }
        if (target.compressor) {
            Require(given == target.inputFormat, AVIERR_UNSUPPORTED,
                    "The frame format cannot change");
            return;
        }
        const avi::DibFrameFormat frames = avi::ReadDibFrameFormat(format, given.size());
        target.compressor =
            avi::MakeFrameCompressor(*target.compressorInfo, target.settings, frames);
        // If the muxer refuses the compressor's format, the compressor is reset, so the stream is
        // left without a format and a later call can try again.
        try {
            avi::AviMuxer& muxer = *target.file->muxer;
            muxer.SetFormat(target.compressor->StoredFormat());
            if (target.compressor->Handler() != 0) {
                muxer.SetHandler(target.compressor->Handler());
            }
        } catch (...) {
            target.compressor.reset();
            throw;
        }
        // frames and inputFormat are set only after everything above has succeeded, so a throw
        // leaves the stream as it was.
        target.frames = frames;
        target.inputFormat = given;
    });
}

namespace {

// samples frames of the compressing stream's format from start on; returns
// the bytes stored.
std::uint32_t CompressFrames(AviStreamObject& target, const std::uint8_t* frames, LONG bufferSize,
                             LONG start, LONG samples, bool keyFrame) {
    // The product is taken in 64 bits so that it cannot overflow: for example, 921600 image bytes
    // times 3 samples needs a buffer of exactly 2764800 bytes.
    Require(static_cast<std::uint64_t>(bufferSize) ==
                std::uint64_t{target.frames.imageBytes} * static_cast<std::uint64_t>(samples),
            AVIERR_BADSIZE, "The frame size does not match the format");
    std::uint32_t written = 0;
    // written adds up whatever the compressor hands to the raw stream during these calls, which
    // may include frames it held from earlier writes.
    for (LONG i = 0; i < samples; ++i) {
        written += CompressInto(target, frames + std::size_t{target.frames.imageBytes} * i,
                                std::int64_t{start} + i, keyFrame, false);
    }
    // This is reached only if every frame went in; a throw leaves nextPosition at its old value.
    target.nextPosition = std::int64_t{start} + samples;
    return written;
}

}  // namespace

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer,
                       LONG bufferSize, DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    // The counts are zeroed before Guarded, so a refusal, or a lock that is not held, still leaves
    // them at 0.
    if (samplesWritten != nullptr) {
        *samplesWritten = 0;
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    return Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        // samples must be at least 1, and for a raw video stream exactly 1.
        Require(start >= 0 && samples > 0 && bufferSize >= 0, AVIERR_BADPARAM,
                "Bad position, sample count or size");
        // Together with the line above, no buffer is allowed only with a size of 0.
        Require(buffer != nullptr || bufferSize == 0, AVIERR_BADPARAM, "No frame data");
        const bool keyFrame = (flags & AVIIF_KEYFRAME) != 0;
        std::uint32_t written = 0;
        // For sound, the byte count reported is the whole buffer.
        if (target.sound) {
            WriteRawSound(target, static_cast<std::uint64_t>(start), buffer,
                          static_cast<std::uint32_t>(bufferSize),
                          static_cast<std::uint32_t>(samples));
            written = static_cast<std::uint32_t>(bufferSize);
        } else if (!target.Compressing()) {
            Require(samples == 1, AVIERR_UNSUPPORTED, "A raw write stores one frame");
            WriteRawFrame(target, static_cast<std::uint32_t>(start), buffer,
                          static_cast<std::uint32_t>(bufferSize), keyFrame);
            written = static_cast<std::uint32_t>(bufferSize);
        } else {
            Require(target.compressor != nullptr, AVIERR_BADFORMAT, "The stream has no format");
            // Only compressing streams check positions here, against the position after their last
            // write; raw streams leave positions to the muxer.
            if (start < target.nextPosition) {
                Refuse(AVIERR_UNSUPPORTED,
                       "Stream position " + std::to_string(start) + " has already been written");
            }
            if (buffer == nullptr) {
                // Dropped frames: stored as empty chunks once the compressor
                // has handed over every frame before them.
                target.nextPosition = std::int64_t{start} + samples;
                written = 0;
            } else {
                written = CompressFrames(target, static_cast<const std::uint8_t*>(buffer),
                                         bufferSize, start, samples, keyFrame);
            }
        }
        // The counts are set only when nothing has thrown, since a throw leaves the lambda before
        // this point.
        if (samplesWritten != nullptr) {
            *samplesWritten = samples;
        }
        if (bytesWritten != nullptr) {
            *bytesWritten = static_cast<LONG>(written);
        }
    });
}

// Returns 0 for an unknown handle or a lock that is not held, because left keeps its initial
// value. A failure in the drop is recorded as the last error by Guarded, whose result is ignored.
ULONG AVIStreamRelease(PAVISTREAM stream) {
    ULONG left = 0;
    Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        // The count is read before the drop, because the last drop destroys the object.
        left = target.references - 1;
        DropStreamReference(library, target);
    });
    return left;
}

namespace avifile {

// Returns a copy taken under the lock, so the text stays valid after later failures overwrite
// lastError.
std::string LastErrorText() {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    return library.lastError;
}

void SetLastErrorText(std::string text) {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    library.lastError = std::move(text);
}

}  // namespace avifile
