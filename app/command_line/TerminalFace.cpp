/*
 * Handles the terminal side of the command-line write: warnings through Complain unless quiet, a
 * progress line rewritten in place, and a closing summary. shown_ needs both a terminal and no
 * --quiet, while quiet_ alone silences the warnings. showing_ records whether a progress line is
 * open. Finish closes that line with one newline, and it is called from Written and from the
 * destructor, so the line is closed only once. KeepGoing returns true on every path and so never
 * cancels the write.
 */
#include "TerminalFace.h"

#include <unistd.h>

#include <chrono>

#include "CommandLineWrite.h"
#include "app/frames/WriteProgress.h"

namespace {

// The rate is not worth showing before this much work has been timed.
constexpr std::chrono::milliseconds kFirstMeasure{250};
// Less work than this left: not worth a line.
constexpr double kWorthShowingSeconds = 1.0;
// The shortest gap between two redraws of an open progress line.
constexpr std::chrono::milliseconds kRefresh{200};

// Scale, and any value outside the three, yields "scale".
QString FitName(FrameFit fit) {
    switch (fit) {
        case FrameFit::Crop:
            return QStringLiteral("crop");
        case FrameFit::Pad:
            return QStringLiteral("pad");
        case FrameFit::Scale:
            break;
    }
    return QStringLiteral("scale");
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    // isatty returns 1 only for a terminal.
    return isatty(fileno(stream)) == 1;
}

TerminalFace::TerminalFace(std::FILE* stream, bool terminal, bool quiet, FrameFit fit)
    : stream_(stream), shown_(terminal && !quiet), quiet_(quiet), fit_(fit) {}

TerminalFace::~TerminalFace() {
    Finish();
}

void TerminalFace::PictureOfAnotherSize(const QString& name, QSize size, QSize frame) {
    if (quiet_) {
        return;
    }
    Complain(QStringLiteral("warning: '%1' is %2 x %3, the frames %4 x %5: it and any other such "
                            "picture are fitted by %6 (see --fit)")
                 .arg(name, QString::number(size.width()), QString::number(size.height()),
                      QString::number(frame.width()), QString::number(frame.height()),
                      FitName(fit_)));
}

void TerminalFace::FrameSizeRounded(QSize asked, QSize frame, const QString& why) {
    if (quiet_) {
        return;
    }
    Complain(QStringLiteral("warning: frames of %1 x %2 instead of %3 x %4: %5")
                 .arg(QString::number(frame.width()), QString::number(frame.height()),
                      QString::number(asked.width()), QString::number(asked.height()), why));
}

bool TerminalFace::KeepGoing(const WriteProgress& progress) {
    // Nothing is shown until 250 ms of work has been timed, or when output is not shown at all.
    if (!shown_ || progress.Elapsed() < kFirstMeasure) {
        return true;
    }
    const std::optional<double> rate = progress.FramesPerSecond();
    if (!rate) {
        return true;
    }
    const Clock::Duration now = progress.Time().Now();
    if (!showing_) {
        // A line is opened only when at least a second of work is estimated to remain. A missing
        // estimate counts as 0, so it opens no line. Once opened, the line is kept up to the end.
        if (progress.SecondsLeft().value_or(0) < kWorthShowingSeconds) {
            return true;
        }
        showing_ = true;
    } else if (now - lastShown_ < kRefresh && progress.Done() < progress.Total()) {
        return true;
    }
    lastShown_ = now;
    Show(progress, *rate);
    return true;
}

void TerminalFace::Finish() {
    if (showing_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        showing_ = false;
    }
}

void TerminalFace::Written(const WrittenFile& file) {
    Finish();
    if (!shown_) {
        return;
    }
    const double seconds = SecondsOf(file.took);
    // The rate is 0 when no time was measured, which avoids a division by zero.
    const double rate = seconds > 0 ? file.frames / seconds : 0.0;
    // The byte count is optional; without it the size is left out of the summary.
    if (file.bytes) {
        std::fprintf(stream_, "%d frames, %s in %s, %.1f fps\n", file.frames,
                     SizeText(*file.bytes).c_str(), DurationText(seconds).c_str(), rate);
    } else {
        std::fprintf(stream_, "%d frames in %s, %.1f fps\n", file.frames,
                     DurationText(seconds).c_str(), rate);
    }
    std::fflush(stream_);
}

void TerminalFace::Show(const WriteProgress& progress, double framesPerSecond) {
    const int total = progress.Total();
    const int done = progress.Done();
    // 100LL keeps 100 * done from overflowing int: 37 of 250 done gives 14%. A total of 0 shows
    // 100%.
    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
    // Back to the line's start, then clear what a longer line left.
    std::fprintf(stream_, "\r%d/%d frames (%d%%), %.1f fps, %s left\033[K", done, total, percent,
                 framesPerSecond, DurationText(progress.SecondsLeft().value_or(0)).c_str());
    std::fflush(stream_);
}
