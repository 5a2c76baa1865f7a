// The entry points: arguments checked, handles looked up, internal errors
// turned into result codes once, here.
#include "AviFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "AviFileTesting.h"
#include "AviObjects.h"
#include "avi/CodecOptions.h"
#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/Error.h"

namespace {

// A refusal of the entry points' own, already in the platform's terms.
class ResultError : public std::runtime_error {
  public:
    ResultError(HRESULT code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    HRESULT Code() const { return code_; }

  private:
    HRESULT code_;
};

// The one place where the core's kinds of failure become result codes.
HRESULT ResultCodeOf(avi::ErrorKind kind) {
    switch (kind) {
        case avi::ErrorKind::Unsupported:
            return AVIERR_UNSUPPORTED;
        case avi::ErrorKind::BadFormat:
            return AVIERR_BADFORMAT;
        case avi::ErrorKind::BadParameter:
            return AVIERR_BADPARAM;
        case avi::ErrorKind::BadSize:
            return AVIERR_BADSIZE;
        case avi::ErrorKind::OutOfMemory:
            return AVIERR_MEMORY;
        case avi::ErrorKind::FileOpen:
            return AVIERR_FILEOPEN;
        case avi::ErrorKind::FileWrite:
        case avi::ErrorKind::TooLarge:
            return AVIERR_FILEWRITE;
        case avi::ErrorKind::NoCompressor:
            return AVIERR_NOCOMPRESSOR;
        case avi::ErrorKind::CompressorFailed:
            return AVIERR_COMPRESSOR;
        case avi::ErrorKind::NoData:
            return AVIERR_NODATA;
    }
    return AVIERR_ERROR;
}

// The library's object tables: handles are keys, so a value the library did
// not hand out (or has released) is refused.
struct Library {
    std::mutex mutex;
    int users = 0;
    std::map<AviFileObject*, std::unique_ptr<AviFileObject>> files;
    std::map<AviStreamObject*, std::unique_ptr<AviStreamObject>> streams;
    std::uint64_t riffSizeLimit = avi::kDefaultRiffSizeLimit;
    avi::UnfinishedFile unfinishedFiles = avi::UnfinishedFile::Unnamed;
    std::string lastError;
};

// Made on first use and never destroyed. Handles are held by objects of
// every lifetime, module-level ones among them, and the process may end by
// exit() in the middle of a write: whenever such a holder lets go, even
// while the process is ending, the tables must still be there. What is
// left in them at the end dies with the process; an unfinished file among
// it has no name, or the name its holder removes.
Library& TheLibrary() {
    union Immortal {
        Immortal() : library() {}
        ~Immortal() {}
        Library library;
    };
    static Immortal immortal;
    return immortal.library;
}

[[noreturn]] void Refuse(HRESULT code, const std::string& message) {
    throw ResultError(code, message);
}

// The message is a literal so that the frame path builds no text when the
// check passes; messages with details use Refuse.
void Require(bool condition, HRESULT code, const char* message) {
    if (!condition) {
        Refuse(code, message);
    }
}

void RequireSoundFile(const AviFileObject& file) {
    if (file.failure != AVIERR_OK) {
        Refuse(file.failure, "The file is incomplete: " + file.failureMessage);
    }
    Require(!file.discard, AVIERR_USERABORT, "The file has been discarded");
}

// Runs body under the library lock and maps what it throws to a result code.
template <typename Body>
HRESULT Guarded(Body&& body) {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    try {
        body(library);
        return AVIERR_OK;
    } catch (const ResultError& error) {
        library.lastError = error.what();
        return error.Code();
    } catch (const avi::Error& error) {
        library.lastError = error.what();
        return ResultCodeOf(error.Kind());
    } catch (const std::bad_alloc&) {
        library.lastError = "Out of memory";
        return AVIERR_MEMORY;
    } catch (const std::exception& error) {
        library.lastError = error.what();
        return AVIERR_ERROR;
    }
}

AviFileObject& FileOf(Library& library, PAVIFILE handle) {
    const auto found = library.files.find(handle);
    Require(found != library.files.end(), AVIERR_BADHANDLE, "Not an AVI file handle");
    return *found->second;
}

AviStreamObject& StreamOf(Library& library, PAVISTREAM handle) {
    const auto found = library.streams.find(handle);
    Require(found != library.streams.end(), AVIERR_BADHANDLE, "Not an AVI stream handle");
    return *found->second;
}

// The file can no longer be completed: its unfinished data goes at once,
// giving back the disk space (a full disk is the usual cause), while the
// handles stay valid until their holders release them.
void FailFile(AviFileObject& file, const avi::Error& error) {
    if (file.failure == AVIERR_OK) {
        file.failure = ResultCodeOf(error.Kind());
        file.failureMessage = error.what();
    }
    file.output->Discard();
}

// Puts the completed file under its name, or removes it; the result says
// which of the two the caller asked for did not happen.
void FinishFile(AviFileObject& file) {
    if (file.discard) {
        file.output->Discard();
        return;
    }
    try {
        RequireSoundFile(file);
        Require(file.muxer != nullptr, AVIERR_NODATA, "The file has no stream");
        file.muxer->Finish();
        file.output->Complete();
    } catch (...) {
        file.output->Discard();
        throw;
    }
}

void DropFileReference(Library& library, AviFileObject& file) {
    if (--file.references > 0) {
        return;
    }
    // Taken out of the table first: the handle is dead whatever happens.
    std::unique_ptr<AviFileObject> owned = std::move(library.files.at(&file));
    library.files.erase(&file);
    FinishFile(*owned);
}

void WriteRawFrame(AviStreamObject& raw, std::uint32_t position, const void* data,
                   std::uint32_t size, bool keyFrame) {
    AviFileObject& file = *raw.file;
    RequireSoundFile(file);
    try {
        file.muxer->WriteFrame(position, data, size, keyFrame);
    } catch (const avi::Error& error) {
        // A refused position or a missing format leaves the file sound.
        if (error.Kind() != avi::ErrorKind::Unsupported &&
            error.Kind() != avi::ErrorKind::BadFormat) {
            FailFile(file, error);
        }
        throw;
    }
}

std::uint32_t CompressInto(AviStreamObject& compressing, const std::uint8_t* frame,
                           std::int64_t position, bool keyFrame, bool drain) {
    AviStreamObject& raw = *compressing.source;
    std::uint32_t written = 0;
    const avi::FrameSink sink = [&](const avi::CompressedFrame& out) {
        WriteRawFrame(raw, static_cast<std::uint32_t>(out.position), out.data, out.size,
                      out.keyFrame);
        written += out.size;
    };
    try {
        if (drain) {
            compressing.compressor->Drain(sink);
        } else {
            compressing.compressor->Compress(frame, position, keyFrame, sink);
        }
    } catch (const avi::Error& error) {
        FailFile(*raw.file, error);  // a frame is lost inside the codec
        throw;
    }
    return written;
}

void DropStreamReference(Library& library, AviStreamObject& stream);

void CloseStream(Library& library, AviStreamObject& stream) {
    if (stream.Compressing()) {
        // A file that will not be completed takes no more frames.
        if (stream.compressor && !stream.file->discard && stream.file->failure == AVIERR_OK) {
            try {
                CompressInto(stream, nullptr, 0, false, true);
            } catch (const avi::Error&) {
                // Recorded on the file, whose release reports it.
            }
        }
        stream.compressor.reset();
        DropStreamReference(library, *stream.source);
    } else {
        DropFileReference(library, *stream.file);
    }
}

void DropStreamReference(Library& library, AviStreamObject& stream) {
    if (--stream.references > 0) {
        return;
    }
    std::unique_ptr<AviStreamObject> owned = std::move(library.streams.at(&stream));
    library.streams.erase(&stream);
    try {
        CloseStream(library, *owned);
    } catch (const std::exception&) {
        // The file's completion failed on a stream's release: nobody is left to
        // tell, and the file has been removed.
    }
}

avi::StreamDescription DescribeStream(const AVISTREAMINFOA& info) {
    Require(info.fccType == mmioStringToFOURCCA("vids", 0), AVIERR_UNSUPPORTED,
            "Only video streams are supported");
    Require(info.dwScale != 0 && info.dwRate != 0, AVIERR_BADPARAM,
            "The stream rate needs a non-zero rate and scale");
    avi::StreamDescription stream;
    stream.type = info.fccType;
    stream.handler = info.fccHandler;
    stream.flags = info.dwFlags;
    stream.priority = info.wPriority;
    stream.language = info.wLanguage;
    stream.initialFrames = info.dwInitialFrames;
    stream.scale = info.dwScale;
    stream.rate = info.dwRate;
    stream.start = info.dwStart;
    stream.quality = info.dwQuality;
    stream.sampleSize = info.dwSampleSize;
    const LONG edges[4] = {info.rcFrame.left, info.rcFrame.top, info.rcFrame.right,
                           info.rcFrame.bottom};
    for (int i = 0; i < 4; ++i) {
        Require(edges[i] >= -32768 && edges[i] <= 32767, AVIERR_BADPARAM,
                "The frame rectangle does not fit the stream header");
        stream.frame[i] = static_cast<std::int16_t>(edges[i]);
    }
    std::size_t length = 0;
    while (length < sizeof info.szName && info.szName[length] != '\0') {
        ++length;
    }
    stream.name.assign(info.szName, length);
    return stream;
}

// Records without AVICOMPRESSF_KEYFRAMES ask for no key frames but the
// compressor's own; the compressor's settings come from lpParms when they
// are its own.
avi::CompressionSettings ReadSettings(const AVICOMPRESSOPTIONS& options,
                                      const avi::CompressorRecipe& recipe,
                                      const avi::StreamDescription& stream) {
    avi::CompressionSettings settings;
    // Beyond the scale stands for the platform's "default" (-1).
    settings.quality =
        options.dwQuality <= avi::kMaxQuality ? options.dwQuality : avi::kDefaultQuality;
    if ((options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0) {
        settings.keyFrameEvery =
            options.dwKeyFrameEvery != 0 ? options.dwKeyFrameEvery : avi::kDefaultKeyFrameEvery;
    }
    if ((options.dwFlags & AVICOMPRESSF_DATARATE) != 0) {
        settings.bytesPerSecond = options.dwBytesPerSecond;
    }
    settings.rate = stream.rate;
    settings.scale = stream.scale;
    settings.codecChoices =
        avi::ReadCodecState(recipe.info.handler, options.lpParms, options.cbParms);
    return settings;
}

// Refuses what the compressor would not code as asked, before any frame.
void RequireCompressorTakes(const avi::CompressorRecipe& recipe,
                            const avi::CompressionSettings& settings,
                            const avi::StreamDescription& stream) {
    const int width = stream.frame[2] - stream.frame[0];
    const int height = stream.frame[3] - stream.frame[1];
    if (width > 0 && height > 0) {
        const std::string refusal = avi::FrameSizeRefusal(recipe.info, width, height);
        if (!refusal.empty()) {
            Refuse(AVIERR_BADFORMAT, recipe.info.displayName + " " + refusal + " (the stream is " +
                                         std::to_string(width) + " x " + std::to_string(height) +
                                         ")");
        }
    }
    const std::string keyRefusal = avi::KeyIntervalRefusal(recipe.info, settings.keyFrameEvery);
    if (!keyRefusal.empty()) {
        Refuse(AVIERR_BADPARAM, recipe.info.displayName + " " + keyRefusal);
    }
}

AVISTREAMINFOA InfoOf(const avi::StreamDescription& stream) {
    AVISTREAMINFOA info{};
    info.fccType = stream.type;
    info.fccHandler = stream.handler;
    info.dwFlags = stream.flags;
    info.wPriority = stream.priority;
    info.wLanguage = stream.language;
    info.dwScale = stream.scale;
    info.dwRate = stream.rate;
    info.dwStart = stream.start;
    info.dwInitialFrames = stream.initialFrames;
    info.dwQuality = stream.quality;
    info.dwSampleSize = stream.sampleSize;
    info.rcFrame = {stream.frame[0], stream.frame[1], stream.frame[2], stream.frame[3]};
    stream.name.copy(info.szName, sizeof info.szName - 1);
    return info;
}

}  // namespace

FOURCC mmioStringToFOURCCA(const char* text, UINT flags) {
    if (text == nullptr) {
        return 0;
    }
    FOURCC code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || text[i] == '\0';
        // Short texts are padded with spaces, as a four-character code is.
        unsigned char c = ended ? ' ' : static_cast<unsigned char>(text[i]);
        if ((flags & MMIO_TOUPPER) != 0) {
            c = static_cast<unsigned char>(std::toupper(c));
        }
        code |= static_cast<FOURCC>(c) << (8 * i);
    }
    return code;
}

void AVIFileInit() {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    ++library.users;
}

void AVIFileExit() {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    if (library.users > 0) {
        --library.users;
    }
}

HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, const CLSID* handler) {
    return Guarded([&](Library& library) {
        Require(file != nullptr && fileName != nullptr, AVIERR_BADPARAM, "No file or name");
        *file = nullptr;
        Require(handler == nullptr, AVIERR_UNSUPPORTED, "Only the default handler is served");
        Require((mode & OF_CREATE) != 0 && (mode & OF_WRITE) != 0, AVIERR_UNSUPPORTED,
                "Only files created for writing are supported");
        auto object = std::make_unique<AviFileObject>();
        object->riffSizeLimit = library.riffSizeLimit;
        object->output = std::make_unique<avi::OutputFile>(fileName, library.unfinishedFiles);
        AviFileObject* handle = object.get();
        library.files.emplace(handle, std::move(object));
        *file = handle;
    });
}

HRESULT AVIFileRelease(PAVIFILE file) {
    return Guarded([&](Library& library) { DropFileReference(library, FileOf(library, file)); });
}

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
        Require(owner.muxer == nullptr, AVIERR_UNSUPPORTED, "A file holds one stream");
        owner.muxer =
            std::make_unique<avi::AviMuxer>(*owner.output, DescribeStream(*info),
                                            avi::MuxerLimits{.riffSize = owner.riffSizeLimit});
        auto object = std::make_unique<AviStreamObject>();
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
        AviStreamObject& raw = StreamOf(library, source);
        Require(!raw.Compressing(), AVIERR_UNSUPPORTED, "Compressing streams do not stack");
        Require(handler == nullptr, AVIERR_UNSUPPORTED, "Only the default handler is served");
        Require(options->fccType == 0 || options->fccType == mmioStringToFOURCCA("vids", 0),
                AVIERR_UNSUPPORTED, "Only video compression is supported");
        const avi::CompressorRecipe* found = avi::FindRecipe(options->fccHandler);
        const avi::CompressorRecipe& recipe = found != nullptr ? *found : avi::FullFramesRecipe();
        const avi::StreamDescription& stream = raw.file->muxer->Stream();
        const avi::CompressionSettings settings = ReadSettings(*options, recipe, stream);
        RequireCompressorTakes(recipe, settings, stream);
        auto object = std::make_unique<AviStreamObject>();
        object->recipe = &recipe;
        object->settings = settings;
        object->file = raw.file;
        object->source = &raw;
        ++raw.references;
        AviStreamObject* handle = object.get();
        library.streams.emplace(handle, std::move(object));
        *compressed = handle;
    });
}

HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
    return Guarded([&](Library& library) {
        Require(info != nullptr && size >= 0, AVIERR_BADPARAM, "No stream info");
        const AviStreamObject& target = StreamOf(library, stream);
        const AVISTREAMINFOA full = InfoOf(target.file->muxer->Stream());
        std::memcpy(info, &full,
                    std::min<std::size_t>(static_cast<std::size_t>(size), sizeof full));
    });
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize) {
    return Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        RequireSoundFile(*target.file);
        Require(format != nullptr && formatSize > 0, AVIERR_BADPARAM, "No format");
        Require(position == 0, AVIERR_UNSUPPORTED, "Formats are set at position 0 only");
        const auto* bytes = static_cast<const std::uint8_t*>(format);
        const avi::Bytes given(bytes, bytes + formatSize);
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
        target.compressor = avi::MakeFrameCompressor(*target.recipe, target.settings, frames);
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
        target.frames = frames;
        target.inputFormat = given;
    });
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer,
                       LONG bufferSize, DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    if (samplesWritten != nullptr) {
        *samplesWritten = 0;
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    return Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        Require(start >= 0 && samples > 0 && bufferSize >= 0, AVIERR_BADPARAM,
                "Bad position, sample count or size");
        Require(buffer != nullptr || bufferSize == 0, AVIERR_BADPARAM, "No frame data");
        const bool keyFrame = (flags & AVIIF_KEYFRAME) != 0;
        std::uint32_t written = 0;
        if (!target.Compressing()) {
            Require(samples == 1, AVIERR_UNSUPPORTED, "A raw write stores one frame");
            WriteRawFrame(target, static_cast<std::uint32_t>(start), buffer,
                          static_cast<std::uint32_t>(bufferSize), keyFrame);
            written = static_cast<std::uint32_t>(bufferSize);
        } else {
            Require(target.compressor != nullptr, AVIERR_BADFORMAT, "The stream has no format");
            if (start < target.nextPosition) {
                Refuse(AVIERR_UNSUPPORTED,
                       "Stream position " + std::to_string(start) + " has already been written");
            }
            Require(
                static_cast<std::uint64_t>(bufferSize) ==
                    std::uint64_t{target.frames.imageBytes} * static_cast<std::uint64_t>(samples),
                AVIERR_BADSIZE, "The frame size does not match the format");
            const auto* frame = static_cast<const std::uint8_t*>(buffer);
            for (LONG i = 0; i < samples; ++i) {
                written += CompressInto(target, frame + std::size_t{target.frames.imageBytes} * i,
                                        std::int64_t{start} + i, keyFrame, false);
            }
            target.nextPosition = std::int64_t{start} + samples;
        }
        if (samplesWritten != nullptr) {
            *samplesWritten = samples;
        }
        if (bytesWritten != nullptr) {
            *bytesWritten = static_cast<LONG>(written);
        }
    });
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    ULONG left = 0;
    Guarded([&](Library& library) {
        AviStreamObject& target = StreamOf(library, stream);
        left = target.references - 1;
        DropStreamReference(library, target);
    });
    return left;
}

namespace avifile {

std::string LastErrorText() {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    return library.lastError;
}

void SetLastErrorText(std::string text) {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.lastError = std::move(text);
}

}  // namespace avifile

namespace avifile::testing {

void SetRiffSizeLimit(std::uint64_t bytes) {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.riffSizeLimit = bytes != 0 ? bytes : avi::kDefaultRiffSizeLimit;
}

void UseNamedUnfinishedFiles(bool named) {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.unfinishedFiles = named ? avi::UnfinishedFile::Named : avi::UnfinishedFile::Unnamed;
}

int LibraryUseCount() {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    return static_cast<int>(library.users);
}

}  // namespace avifile::testing
