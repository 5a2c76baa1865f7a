// The soundtrack's one line for the user: what was stored and what its
// length rule did.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Soundtrack.h"
#include "avi/WaveFormats.h"

namespace {

// "0:36", "1:02:03"; under ten seconds "2.4 s", where whole seconds say too little.
std::string Clock(double seconds) {
    // Rounded and clamped at zero for the clock forms, so a negative input prints as "0.0 s".
    const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    char text[32];
    // The cut at 9.95 keeps "%.1f" from printing "10.0 s": 9.94 gives "9.9 s", while 9.95 takes
    // the clock form and rounds to "0:10".
    if (seconds < 9.95) {
        std::snprintf(text, sizeof text, "%.1f s", std::max(seconds, 0.0));
    } else if (whole >= 3600) {
        // For example, 3723 s prints "1:02:03".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string BaseName(const std::string& path) {
    // Only '/' is taken as a separator; with none, the whole path is returned.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Soundtrack::Summary() const {
    const double rate = facts_.sampleRate;
    const bool copy = choice_.Coding == AviSoundCoding::Copy;
    // The seconds in one counted unit: a copied MP3 block, e.g. 1152 samples at 44100 Hz is about
    // 0.026 s, or else one sample frame.
    const double unit = copy ? samplesPerBlock_ / rate : 1.0 / rate;
    std::string text = BaseName(choice_.FileName) + ": ";
    if (copy) {
        text += "MP3 copied as it is";
    } else if (encoder_) {
        // Bytes per second times 8, over 1000, gives kb/s: 16000 gives 128.
        text += "coded as MP3 at " +
                std::to_string(avi::ReadWaveFormat(format_).bytesPerSecond * 8 / 1000) + " kb/s";
    } else {
        text += "16-bit PCM";
    }
    text += ", " + std::to_string(facts_.sampleRate) + " Hz, " + std::to_string(facts_.channels) +
            (facts_.channels == 1 ? " channel" : " channels");
    if (facts_.fileChannels > facts_.channels) {
        text += " mixed down from " + std::to_string(facts_.fileChannels);
    }
    char shift[64];
    if (offset_ > 0) {
        std::snprintf(shift, sizeof shift, "; %.2f s of silence first",
                      static_cast<double>(offset_) * unit);
        text += shift;
    } else if (offset_ < 0) {
        std::snprintf(shift, sizeof shift, "; its first %.2f s skipped",
                      static_cast<double>(-offset_) * unit);
        text += shift;
    }
    // For example, 900 frames at rate 30 and scale 1 end at 30 s.
    const double videoEnd = static_cast<double>(frames_) * frameScale_ / frameRate_;
    // The sound's end on the video's timeline: the units taken from the file, shifted by the
    // offset; negative when only skipped sound was taken.
    const std::int64_t soundEnd = static_cast<std::int64_t>(sourceTaken_) + offset_;
    if (videoCutAt_ >= 0) {
        text += "; the video ends with the sound at " + Clock(videoEnd) + " (" +
                std::to_string(frames_) + " frames)";
    } else if (cut_) {
        // The planned end is the first sample after the last frame: within a
        // sample of the video's end.
        const bool faded = fading_ && static_cast<double>(plannedEnd_ - 1) * unit < videoEnd;
        // The earlier of the video's end and the planned end, or the video's end when no end was
        // planned.
        const double cutAt = plannedEnd_ >= 0 ? std::min(videoEnd, plannedEnd_ * unit) : videoEnd;
        text += "; cut at " + Clock(cutAt);
        // A declared length is preferred; otherwise an estimate is used, shown as "about".
        if (facts_.declaredFrames >= 0) {
            text += " of " + Clock(static_cast<double>(facts_.declaredFrames) / rate);
        } else if (facts_.estimatedSeconds > 0) {
            text += " of about " + Clock(facts_.estimatedSeconds);
        }
        if (faded) {
            char fade[48];
            std::snprintf(fade, sizeof fade, " with a %.1f s fade-out", fadeFrames_ / rate);
            text += fade;
        }
    } else if (static_cast<double>(std::max<std::int64_t>(soundEnd, 0)) * unit + unit < videoEnd) {
        text += "; ends at " + Clock(static_cast<double>(soundEnd) * unit) +
                ", silence to the video's end at " + Clock(videoEnd);
    } else {
        text += "; ends with the video at " + Clock(videoEnd);
    }
    return text;
}
