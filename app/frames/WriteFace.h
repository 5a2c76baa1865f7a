// What the person who asked for a write sees of it while it runs: the
// terminal's progress line, or the window's progress dialog with its Cancel
// button. The frame loop tells it how far the write has come and asks it,
// between frames and while a picture is still being decoded, whether the
// write goes on.
#pragma once

#include <QSize>
#include <QString>

class WriteProgress;

class WriteFace {
  public:
    virtual ~WriteFace() = default;

    // The first picture of another size than the frame, named as the
    // person gave it; said once, before the first frame, for them all.
    virtual void PictureOfAnotherSize(const QString& name, QSize size, QSize frame) = 0;
    // The frame size asked for (FrameChoices::size) was rounded to frame,
    // a size the compressor takes; why it needs that, in its words. Said
    // once, before the first frame.
    virtual void FrameSizeRounded(QSize asked, QSize frame, const QString& why) {
        static_cast<void>(asked);
        static_cast<void>(frame);
        static_cast<void>(why);
    }
    // After each frame and every so often while the next one waits: shows
    // the progress. Returns false when the person stopped the write
    // (Cancel, Escape, the window closed).
    virtual bool KeepGoing(const WriteProgress& progress) = 0;
    // The write is done or stopped: what showed its progress goes.
    virtual void Finish() = 0;
};
