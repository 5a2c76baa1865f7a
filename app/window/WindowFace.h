// The window's face of a write. Between frames, and while a picture is
// still being decoded, the window takes its events, so it repaints (the
// preview shows the frame being written); the person's clicks and keys wait
// until the progress dialog is up. The dialog appears once a write has
// taken about half a second by the write's clock and frames remain (the
// presets' few frames finish before that and look as they always did),
// centred on the window; it says how many frames are done of how many and
// about how long the rest takes, and has a Cancel button. Cancel, Escape,
// the dialog's close box, or the window closed stop the write.
#pragma once

#include <QString>
#include <memory>

#include "app/frames/Clock.h"
#include "app/frames/WriteFace.h"

class QProgressDialog;
class QWidget;

class WindowFace final : public WriteFace {
  public:
    WindowFace(QWidget& owner, const Clock& clock);
    ~WindowFace() override;
    WindowFace(const WindowFace&) = delete;
    WindowFace& operator=(const WindowFace&) = delete;

    void PictureOfAnotherSize(const QString& name, QSize size, QSize frame) override;
    bool KeepGoing(const WriteProgress& progress) override;
    void Finish() override;

  private:
    void ShowDialog(const WriteProgress& progress);
    void Update(const WriteProgress& progress);

    QWidget& owner_;
    const Clock& clock_;
    Clock::Duration lastEvents_;
    std::unique_ptr<QProgressDialog> dialog_;
};
