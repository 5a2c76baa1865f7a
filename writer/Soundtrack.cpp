#include "Soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "avi/Error.h"
#include "avi/WaveFormats.h"

namespace {

constexpr std::size_t kPieceFrames = 4096;
// A cut sound fades out over its last half second (a quarter of a shorter
// video): long enough not to click, short enough to keep the cut where it is.
constexpr double kFadeSeconds = 0.5;
// The MP3 encoder gives a frame only some way behind its input: it is fed
// this far ahead of the video, so that every MP3 frame that starts during a
// video frame is there before that frame is written.
constexpr double kEncoderLeadSeconds = 0.5;

std::uint64_t CeilMulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    const unsigned __int128 numerator = static_cast<unsigned __int128>(a) * b * c;
    return static_cast<std::uint64_t>((numerator + d - 1) / d);
}

void RequireWritten(HRESULT result) {
    if (result != AVIERR_OK) {
        throw std::runtime_error("the sound was refused: " + avifile::LastErrorText());
    }
}

}  // namespace

Soundtrack::Soundtrack(const AviSoundtrack& choice, std::uint32_t frameRate,
                       std::uint32_t frameScale)
    : choice_(choice), frameRate_(frameRate), frameScale_(frameScale) {
    const bool copy = choice.Coding == AviSoundCoding::Copy;
    reader_ = avi::OpenSoundFile(choice.FileName,
                                 copy ? avi::SoundReading::StoredMp3 : avi::SoundReading::Pcm16);
    facts_ = reader_->Facts();
    const double rate = facts_.sampleRate;
    if (copy) {
        samplesPerBlock_ = facts_.samplesPerFrame;
        format_ = reader_->Format();
        havePendingBlock_ = reader_->ReadMp3Frame(pendingBlock_);
        if (havePendingBlock_) {
            firstHeader_ = *avi::ReadMp3FrameHeader(pendingBlock_.data(), pendingBlock_.size());
        }
        offset_ = std::llround(choice.OffsetSeconds * rate / samplesPerBlock_);
    } else {
        offset_ = std::llround(choice.OffsetSeconds * rate);
        if (choice.Coding == AviSoundCoding::Mp3) {
            encoder_ = avi::MakeMp3Encoder(facts_.sampleRate, facts_.channels);
            samplesPerBlock_ = encoder_->SamplesPerFrame();
            encoderSkip_ = encoder_->Delay();
            format_ = encoder_->Format();
        } else {
            format_ = reader_->Format();
        }
        buffer_.resize(kPieceFrames * facts_.channels);
    }
    if (frameRate_ == 0 || frameScale_ == 0) {
        throw avi::Error(avi::ErrorKind::BadParameter, "The frame rate needs a rate and scale");
    }
    if (choice.FrameCount > 0) {
        plannedEnd_ = static_cast<std::int64_t>(copy ? BlockBoundary(choice.FrameCount - 1)
                                                     : SampleBoundary(choice.FrameCount - 1));
        if (!copy) {
            fadeFrames_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(kFadeSeconds * rate),
                                                  static_cast<std::uint64_t>(plannedEnd_) / 4);
        }
    }
}

AVISTREAMINFOA Soundtrack::StreamInfo() const {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeAUDIO;
    info.dwQuality = 0xFFFFFFFFu;  // the coder's default
    if (samplesPerBlock_ != 0) {   // MP3: a frame per chunk
        info.dwScale = samplesPerBlock_;
        info.dwRate = facts_.sampleRate;
        info.dwSampleSize = 0;
    } else {
        const std::uint32_t blockAlign = 2u * facts_.channels;
        info.dwScale = blockAlign;
        info.dwRate = facts_.sampleRate * blockAlign;
        info.dwSampleSize = blockAlign;
    }
    return info;
}

// The first sample (of the stored rate) that starts after frame ends.
std::uint64_t Soundtrack::SampleBoundary(std::int64_t frame) const {
    return CeilMulDiv(static_cast<std::uint64_t>(frame + 1), frameScale_, facts_.sampleRate,
                      frameRate_);
}

// The first MP3 frame that starts after frame ends.
std::uint64_t Soundtrack::BlockBoundary(std::int64_t frame) const {
    return CeilMulDiv(static_cast<std::uint64_t>(frame + 1), frameScale_, facts_.sampleRate,
                      std::uint64_t{frameRate_} * samplesPerBlock_);
}

// Whether the sound, shifted by the offset, ended before frame begins.
bool Soundtrack::EndedBefore(std::int64_t frame) const {
    if (!sourceEnded_) {
        return false;
    }
    const std::int64_t end = static_cast<std::int64_t>(sourceTaken_) + offset_;
    const std::uint64_t endSamples =
        end <= 0 ? 0
                 : static_cast<std::uint64_t>(end) *
                       (choice_.Coding == AviSoundCoding::Copy ? samplesPerBlock_ : 1u);
    return static_cast<unsigned __int128>(endSamples) * frameRate_ <=
           static_cast<unsigned __int128>(frame) * frameScale_ * facts_.sampleRate;
}

bool Soundtrack::BeforeFrame(std::int64_t index) {
    if (choice_.Length == AviSoundLength::Shortest && index > 0) {
        PeekSource();
    }
    if (choice_.Length == AviSoundLength::Shortest && index > 0 && EndedBefore(index)) {
        if (videoCutAt_ < 0 || index < videoCutAt_) {
            videoCutAt_ = index;
        }
        return false;
    }
    if (choice_.Coding == AviSoundCoding::Copy) {
        ProduceBlocks(BlockBoundary(index));
    } else if (encoder_) {
        std::uint64_t upTo = SampleBoundary(index) +
                             static_cast<std::uint64_t>(kEncoderLeadSeconds * facts_.sampleRate);
        if (plannedEnd_ >= 0) {
            upTo = std::min(
                upTo, std::max(SampleBoundary(index), static_cast<std::uint64_t>(plannedEnd_)));
        }
        ProducePcm(upTo);
        WriteHeldBlocks(BlockBoundary(index));
    } else {
        ProducePcm(SampleBoundary(index));
    }
    return true;
}

void Soundtrack::Finish(std::int64_t frames) {
    frames_ = frames;
    if (frames > 0) {
        if (choice_.Coding == AviSoundCoding::Copy) {
            ProduceBlocks(BlockBoundary(frames - 1));
        } else {
            ProducePcm(SampleBoundary(frames - 1));
            if (encoder_) {
                // What the encoder's delay held back of the end, after the
                // sound it skipped at the start.
                const std::vector<std::int16_t> quiet(
                    static_cast<std::size_t>(encoder_->Delay()) * facts_.channels, 0);
                Encode(quiet.data(), encoder_->Delay());
                encoder_->Drain([this](const std::uint8_t* data, std::uint32_t size) {
                    heldBlocks_.emplace_back(data, data + size);
                });
                WriteHeldBlocks(BlockBoundary(frames - 1));
                heldBlocks_.clear();  // past the video's end
            }
        }
    }
    NoteWhetherCut();
}

void Soundtrack::ProducePcm(std::uint64_t upTo) {
    const std::size_t channels = facts_.channels;
    while (produced_ < upTo) {
        const std::uint64_t at = produced_;
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(upTo - at, kPieceFrames));
        const bool beforeSound = offset_ > 0 && at < static_cast<std::uint64_t>(offset_);
        const bool pastCut = plannedEnd_ >= 0 && at >= static_cast<std::uint64_t>(plannedEnd_);
        std::size_t got = 0;
        if (beforeSound) {
            count = std::min<std::size_t>(count, static_cast<std::size_t>(offset_ - at));
        } else if (!pastCut && !sourceEnded_) {
            if (plannedEnd_ >= 0) {
                count = std::min<std::size_t>(count, static_cast<std::size_t>(plannedEnd_ - at));
            }
            got = TakeSource(buffer_.data(), count, at);
            if (got == 0) {
                sourceEnded_ = true;
                continue;
            }
            Fade(buffer_.data(), got, at);
            count = got;
        }
        if (got == 0) {
            std::fill_n(buffer_.begin(), count * channels, std::int16_t{0});
        }
        EmitPcm(buffer_.data(), count);
    }
}

// The file's sound from where the offset puts it: a negative offset skips
// its beginning.
std::size_t Soundtrack::ReadSource(std::int16_t* samples, std::size_t frames) {
    while (offset_ < 0 && sourceTaken_ < static_cast<std::uint64_t>(-offset_)) {
        const std::size_t skip = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(-offset_) - sourceTaken_, frames));
        const std::size_t skipped = reader_->ReadPcm(samples, skip);
        if (skipped == 0) {
            return 0;
        }
        sourceTaken_ += skipped;
    }
    const std::size_t got = reader_->ReadPcm(samples, frames);
    sourceTaken_ += got;
    return got;
}

// The sound for output position at on: what was read ahead first. Once the
// fade is near, the rest of the sound up to the planned end is read ahead
// (half a second at most), and one frame more: only a sound that goes on
// past the end is cut, and only a cut sound fades.
std::size_t Soundtrack::TakeSource(std::int16_t* samples, std::size_t frames, std::uint64_t at) {
    if (fadeFrames_ > 0 && !fadeDecided_ &&
        at + frames > static_cast<std::uint64_t>(plannedEnd_) - fadeFrames_) {
        DecideFade(at);
    }
    const std::size_t channels = facts_.channels;
    std::size_t take = std::min(frames, (lookahead_.size() - lookaheadHead_) / channels);
    std::copy_n(lookahead_.begin() + static_cast<std::ptrdiff_t>(lookaheadHead_), take * channels,
                samples);
    lookaheadHead_ += take * channels;
    if (take < frames && !fadeDecided_) {
        take += ReadSource(samples + take * channels, frames - take);
    }
    return take;
}

// Reads ahead to the planned end, after what was read ahead already.
void Soundtrack::DecideFade(std::uint64_t at) {
    fadeDecided_ = true;
    const std::size_t channels = facts_.channels;
    lookahead_.erase(lookahead_.begin(),
                     lookahead_.begin() + static_cast<std::ptrdiff_t>(lookaheadHead_));
    lookaheadHead_ = 0;
    const auto span = static_cast<std::size_t>(static_cast<std::uint64_t>(plannedEnd_) - at);
    std::size_t got = lookahead_.size() / channels;
    lookahead_.resize((span + 1) * channels);
    while (got < span + 1) {
        const std::size_t more = ReadSource(lookahead_.data() + got * channels, span + 1 - got);
        if (more == 0) {
            break;
        }
        got += more;
    }
    fading_ = got == span + 1;
    cut_ = fading_;
    lookahead_.resize(std::min(got, span) * channels);
}

// Learns whether any of the sound is left, keeping what it reads for later.
void Soundtrack::PeekSource() {
    if (sourceEnded_) {
        return;
    }
    if (choice_.Coding == AviSoundCoding::Copy) {
        if (!havePendingBlock_) {
            havePendingBlock_ = reader_->ReadMp3Frame(pendingBlock_);
            sourceEnded_ = !havePendingBlock_;
        }
        return;
    }
    const std::size_t channels = facts_.channels;
    if (lookahead_.size() - lookaheadHead_ >= channels || fadeDecided_) {
        return;
    }
    lookahead_.erase(lookahead_.begin(),
                     lookahead_.begin() + static_cast<std::ptrdiff_t>(lookaheadHead_));
    lookaheadHead_ = 0;
    lookahead_.resize(channels);
    if (ReadSource(lookahead_.data(), 1) == 0) {
        lookahead_.clear();
        sourceEnded_ = true;
    }
}

// A raised-cosine fade over the fade frames before the planned end.
void Soundtrack::Fade(std::int16_t* samples, std::size_t frames, std::uint64_t at) const {
    if (!fading_) {
        return;
    }
    const std::uint64_t start = static_cast<std::uint64_t>(plannedEnd_) - fadeFrames_;
    const std::size_t channels = facts_.channels;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint64_t position = at + i;
        if (position < start) {
            continue;
        }
        const double t = (static_cast<double>(position - start) + 0.5) / fadeFrames_;
        const double gain = 0.5 * (1.0 + std::cos(M_PI * std::min(t, 1.0)));
        for (std::size_t c = 0; c < channels; ++c) {
            std::int16_t& sample = samples[i * channels + c];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

// The encoder gets the sound from its delay on: decoded, the MP3 frames
// then play each sample at its own time, the sound's first few
// milliseconds given for the decoder's start.
void Soundtrack::Encode(const std::int16_t* samples, std::size_t frames) {
    const std::size_t skip =
        static_cast<std::size_t>(std::min<std::uint64_t>(encoderSkip_, frames));
    encoderSkip_ -= skip;
    encoder_->Encode(samples + skip * facts_.channels, frames - skip,
                     [this](const std::uint8_t* data, std::uint32_t size) {
                         heldBlocks_.emplace_back(data, data + size);
                     });
}

void Soundtrack::EmitPcm(const std::int16_t* samples, std::size_t frames) {
    if (encoder_) {
        Encode(samples, frames);
    } else {
        const auto bytes = static_cast<LONG>(frames * facts_.channels * 2);
        RequireWritten(AVIStreamWrite(stream_, static_cast<LONG>(produced_),
                                      static_cast<LONG>(frames), samples, bytes, 0, nullptr,
                                      nullptr));
    }
    produced_ += frames;
}

// Copied MP3: silent frames before the sound and after its end, the file's
// frames between, each a block of the stream.
void Soundtrack::ProduceBlocks(std::uint64_t upTo) {
    while (blocksWritten_ < upTo) {
        const std::uint64_t at = blocksWritten_;
        const bool beforeSound = offset_ > 0 && at < static_cast<std::uint64_t>(offset_);
        const bool pastCut = plannedEnd_ >= 0 && at >= static_cast<std::uint64_t>(plannedEnd_);
        if (!beforeSound && !pastCut && !sourceEnded_) {
            while (!sourceEnded_) {
                if (!havePendingBlock_ && !reader_->ReadMp3Frame(pendingBlock_)) {
                    sourceEnded_ = true;
                    break;
                }
                havePendingBlock_ = false;
                ++sourceTaken_;
                if (offset_ >= 0 || sourceTaken_ > static_cast<std::uint64_t>(-offset_)) {
                    WriteBlock(pendingBlock_.data(),
                               static_cast<std::uint32_t>(pendingBlock_.size()));
                    break;
                }
            }
            if (blocksWritten_ > at) {
                continue;
            }
        }
        const avi::Bytes silent = avi::SilentMp3Frame(firstHeader_);
        WriteBlock(silent.data(), static_cast<std::uint32_t>(silent.size()));
    }
}

void Soundtrack::WriteHeldBlocks(std::uint64_t before) {
    while (!heldBlocks_.empty() && blocksWritten_ < before) {
        WriteBlock(heldBlocks_.front().data(),
                   static_cast<std::uint32_t>(heldBlocks_.front().size()));
        heldBlocks_.pop_front();
    }
}

void Soundtrack::WriteBlock(const std::uint8_t* data, std::uint32_t size) {
    RequireWritten(AVIStreamWrite(stream_, static_cast<LONG>(blocksWritten_), 1, data,
                                  static_cast<LONG>(size), AVIIF_KEYFRAME, nullptr, nullptr));
    ++blocksWritten_;
}

// The sound was cut when any of it is left after the end.
void Soundtrack::NoteWhetherCut() {
    if (sourceEnded_ || videoCutAt_ >= 0 || cut_) {
        return;
    }
    if (fadeDecided_) {  // the sound was read ahead to the planned end, and ended there
        return;
    }
    if (choice_.Coding == AviSoundCoding::Copy) {
        cut_ = havePendingBlock_ || reader_->ReadMp3Frame(pendingBlock_);
    } else {
        std::int16_t* one = buffer_.data();
        cut_ = ReadSource(one, 1) == 1;
    }
    sourceEnded_ = !cut_;
}
