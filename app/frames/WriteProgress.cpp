/*
 * Derives the rate and time left from a WriteProgress model's clock and frame count, and formats
 * durations and byte sizes as short text for the progress line or dialog.
 */
#include "WriteProgress.h"

#include <cstdio>

WriteProgress::WriteProgress(const Clock& clock, int totalFrames)
    : clock_(clock), start_(clock.Now()), total_(totalFrames) {}

std::optional<double> WriteProgress::FramesPerSecond() const {
    const double seconds = SecondsOf(Elapsed());
    // No rate before a frame is done or before time has passed, which also keeps the division
    // below from dividing by zero.
    if (done_ <= 0 || seconds <= 0) {
        return std::nullopt;
    }
    return done_ / seconds;
}

std::optional<double> WriteProgress::SecondsLeft() const {
    const std::optional<double> rate = FramesPerSecond();
    if (!rate) {
        return std::nullopt;
    }
    return (total_ - done_) / *rate;
}

std::string DurationText(double seconds) {
    // Rounded to whole seconds: 59.6 gives 60, shown as 1:00; 3725 gives 1:02:05.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    }
    return text;
}

std::string SizeText(std::uint64_t bytes) {
    char text[32];
    // Units are powers of 1024: 1,572,864 bytes is 1536 KB, shown as 1.5 MB.
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (kilobytes < 1024.0) {
        std::snprintf(text, sizeof text, "%.0f KB", kilobytes);
    } else if (kilobytes < 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MB", kilobytes / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", kilobytes / (1024.0 * 1024.0));
    }
    return text;
}
