// The command line's face of a write: on a terminal, a progress line on
// stderr that rewrites itself (frames done of the total, the share done,
// the rate, the time left) while more than about a second of work remains,
// and one closing line once the file is written; the warnings of the
// pictures, one line each; with --quiet, nothing.
#pragma once

#include <cstdio>

#include "app/frames/FrameWrite.h"
#include "app/frames/WriteFace.h"
#include "app/pictures/FrameFit.h"

class TerminalFace final : public WriteFace {
  public:
    // terminal: whether anyone may see the progress (stderr is a terminal).
    TerminalFace(std::FILE* stream, bool terminal, bool quiet, FrameFit fit);
    ~TerminalFace() override;
    TerminalFace(const TerminalFace&) = delete;
    TerminalFace& operator=(const TerminalFace&) = delete;

    void PictureOfAnotherSize(const QString& name, QSize size, QSize frame) override;
    void FrameSizeRounded(QSize asked, QSize frame, const QString& why) override;
    bool KeepGoing(const WriteProgress& progress) override;
    void Finish() override;

    // The closing line of a written file: frames, size, time, average rate.
    void Written(const WrittenFile& file);

  private:
    void Show(const WriteProgress& progress, double framesPerSecond);

    std::FILE* stream_;
    bool shown_;  // a person may see the progress
    bool quiet_;
    FrameFit fit_;
    bool showing_ = false;
    Clock::Duration lastShown_{};
};

// Whether stream is a terminal.
bool IsTerminal(std::FILE* stream);
