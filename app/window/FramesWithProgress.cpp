#include "FramesWithProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QWidget>
#include <cmath>
#include <memory>

#include "app/frames/TerminationSignals.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

// A write that has taken this long gets its dialog.
constexpr qint64 kQuietMilliseconds = 500;
// Events are taken at most this often: a fast compressor writes frames far
// quicker than anyone looks.
constexpr qint64 kEventMilliseconds = 30;

QString TimeLeftText(double seconds) {
    if (seconds < 60) {
        return QObject::tr("about %1 s left").arg(std::max(1, qRound(seconds)));
    }
    return QObject::tr("about %1 min left").arg(qRound(seconds / 60));
}

class ProgressWatch {
  public:
    ProgressWatch(QWidget& owner, int total) : owner_(owner), total_(total) { clock_.start(); }

    // After done frames: takes the window's events when it is time, and
    // says whether the write goes on.
    bool KeepGoing(int done) {
        if (clock_.elapsed() - lastEvents_ >= kEventMilliseconds) {
            lastEvents_ = clock_.elapsed();
            if (dialog_ == nullptr && lastEvents_ >= kQuietMilliseconds && done < total_) {
                ShowDialog();
            }
            if (dialog_ != nullptr) {
                Update(done);
            }
            // Until the modal dialog is up, clicks and keys wait: none may
            // start another write inside this one.
            QCoreApplication::processEvents(
                dialog_ != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
        const bool cancelled = dialog_ != nullptr && dialog_->wasCanceled();
        return !cancelled && owner_.isVisible() && TerminationSignals::Pending() == 0;
    }

  private:
    void ShowDialog() {
        dialog_ =
            std::make_unique<QProgressDialog>(QString(), QObject::tr("Cancel"), 0, total_, &owner_);
        dialog_->setObjectName(QStringLiteral("WriteProgress"));
        dialog_->setWindowTitle(QObject::tr("Writing the AVI file"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        // Escape closes a dialog by rejecting it: for this one, a cancel.
        QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(),
                         &QProgressDialog::cancel);
        dialog_->show();
    }

    void Update(int done) {
        const double perFrame = static_cast<double>(clock_.elapsed()) / 1000.0 / std::max(done, 1);
        dialog_->setLabelText(QObject::tr("Frame %1 of %2 written, %3")
                                  .arg(done)
                                  .arg(total_)
                                  .arg(TimeLeftText(perFrame * (total_ - done))));
        dialog_->setValue(done);
    }

    QWidget& owner_;
    int total_;
    QElapsedTimer clock_;
    qint64 lastEvents_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

FramesEnd WriteFramesWithProgress(QWidget& owner, int count, const std::function<void(int)>& load) {
    ProgressWatch progress(owner, count);
    for (int i = 0; i < count; ++i) {
        load(i);
        AddAviFrame(i);
        if (!progress.KeepGoing(i + 1) && i + 1 < count) {
            // Dropped now, not at the next open: nothing stays behind.
            FinalizeAviWriter();
            return TerminationSignals::Pending() != 0 ? FramesEnd::Interrupted
                                                      : FramesEnd::Cancelled;
        }
    }
    return CloseAviWriter() ? FramesEnd::Saved : FramesEnd::NotSaved;
}
