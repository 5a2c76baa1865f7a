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

WriteProgress::WriteProgress(std::FILE* stream, int totalFrames, bool shown)
    : stream_(stream), total_(totalFrames), shown_(shown) {}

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

void WriteProgress::Show(int framesDone, double framesPerSecond) {
    // Back to the line's start, then clear what a longer line left.
    std::fprintf(stream_, "\r%d/%d frames, %.1f fps\033[K", framesDone, total_, framesPerSecond);
    std::fflush(stream_);
}
