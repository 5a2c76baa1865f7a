#include "AviObjects.h"

#include "AviLibrary.h"

namespace {

// The file can no longer be completed: its unfinished data goes at once,
// giving back the disk space (a full disk is the usual cause), while the
// handles stay valid until their holders release them.
void FailFile(AviFileObject& file, const Failure& failure) {
    if (file.failure == AVIERR_OK) {
        file.failure = failure.code;
        file.failureMessage = failure.message;
    }
    file.output->Discard();
}

// Puts the completed file under its name, or removes it; throws why the
// file the caller asked for could not be completed.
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

// Hands the frames still held in a compressing stream's compressor to its
// source; a file that will not be completed takes no more frames.
void DrainCompressor(AviStreamObject& stream) {
    AviFileObject& file = *stream.file;
    if (!stream.compressor || file.discard || file.failure != AVIERR_OK) {
        return;
    }
    try {
        CompressInto(stream, nullptr, 0, false, true);
        // Dropped frames after the last compressed one.
        AviStreamObject& raw = *stream.source;
        if (raw.file->muxer->NextPosition() < stream.nextPosition) {
            WriteRawFrame(raw, static_cast<std::uint32_t>(stream.nextPosition - 1), nullptr, 0,
                          false);
        }
    } catch (...) {
        // Recorded on the file, whose completion reports it.
        FailFile(file, CurrentFailure());
    }
}

void CloseStream(Library& library, AviStreamObject& stream) {
    if (!stream.Compressing()) {
        DropFileReference(library, *stream.file);
        return;
    }
    DrainCompressor(stream);
    stream.compressor.reset();
    DropStreamReference(library, *stream.source);
}

}  // namespace

void RequireSoundFile(const AviFileObject& file) {
    if (file.failure != AVIERR_OK) {
        Refuse(file.failure, "The file is incomplete: " + file.failureMessage);
    }
    Require(!file.discard, AVIERR_USERABORT, "The file has been discarded");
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
            FailFile(file, CurrentFailure());
        }
        throw;
    }
}

void WriteRawSound(AviStreamObject& raw, std::uint64_t position, const void* data,
                   std::uint32_t size, std::uint32_t samples) {
    AviFileObject& file = *raw.file;
    RequireSoundFile(file);
    try {
        file.muxer->WriteSound(position, data, size, samples);
    } catch (const avi::Error& error) {
        // A refused position, size or format leaves the file sound.
        if (error.Kind() != avi::ErrorKind::Unsupported &&
            error.Kind() != avi::ErrorKind::BadFormat &&
            error.Kind() != avi::ErrorKind::BadParameter) {
            FailFile(file, CurrentFailure());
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
    } catch (const avi::Error&) {
        FailFile(*raw.file, CurrentFailure());  // a frame is lost inside the codec
        throw;
    }
    return written;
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

void DropStreamReference(Library& library, AviStreamObject& stream) {
    if (--stream.references > 0) {
        return;
    }
    std::unique_ptr<AviStreamObject> owned = std::move(library.streams.at(&stream));
    library.streams.erase(&stream);
    try {
        CloseStream(library, *owned);
    } catch (...) {
        // The file was completed by this release and failed: it has been
        // removed, and the reason is all that is left to tell.
        RecordCurrentFailure(library);
    }
}
