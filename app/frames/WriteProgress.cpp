#include "WriteProgress.h"

#include <unistd.h>

namespace {

using Seconds = std::chrono::duration<double>;

// The rate is not worth showing before this much work has been timed.
constexpr Seconds kFirstMeasure{0.25};
// Less work than this left: not worth a line.
constexpr Seconds kWorthShowing{1.0};
constexpr Seconds kRefresh{0.2};

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::string DurationText(double seconds) {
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

WriteProgress::WriteProgress(std::FILE* stream, int totalFrames, bool shown)
    : stream_(stream), total_(totalFrames), shown_(shown), everShown_(shown) {}

WriteProgress::~WriteProgress() {
    Finish();
}

void WriteProgress::FrameWritten(int framesDone) {
    if (!shown_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const Seconds elapsed = now - start_;
    if (elapsed < kFirstMeasure || framesDone <= 0) {
        return;
    }
    const double framesPerSecond = framesDone / elapsed.count();
    if (!showing_) {
        const Seconds remaining{(total_ - framesDone) / framesPerSecond};
        if (remaining < kWorthShowing) {
            return;
        }
        showing_ = true;
    } else if (now - lastShown_ < kRefresh && framesDone < total_) {
        return;
    }
    lastShown_ = now;
    Show(framesDone, framesPerSecond);
}

void WriteProgress::Finish() {
    if (showing_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        showing_ = false;
    }
    shown_ = false;
}

void WriteProgress::Written(int frames, std::uint64_t fileBytes) {
    Finish();
    if (!everShown_) {
        return;
    }
    const double seconds = Seconds(Clock::now() - start_).count();
    std::fprintf(stream_, "%d frames, %s in %s, %.1f fps\n", frames, SizeText(fileBytes).c_str(),
                 DurationText(seconds).c_str(), seconds > 0 ? frames / seconds : 0.0);
    std::fflush(stream_);
}

void WriteProgress::Show(int framesDone, double framesPerSecond) {
    const int percent = total_ > 0 ? static_cast<int>(100LL * framesDone / total_) : 100;
    const double secondsLeft = (total_ - framesDone) / framesPerSecond;
    // Back to the line's start, then clear what a longer line left.
    std::fprintf(stream_, "\r%d/%d frames (%d%%), %.1f fps, %s left\033[K", framesDone, total_,
                 percent, framesPerSecond, DurationText(secondsLeft).c_str());
    std::fflush(stream_);
}
