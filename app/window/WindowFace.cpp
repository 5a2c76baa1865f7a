#include "WindowFace.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QWidget>
#include <chrono>

#include "app/frames/WriteProgress.h"

namespace {

Q_LOGGING_CATEGORY(lcWrite, "aviwriter.file", QtWarningMsg)

// A write that has taken this long gets its dialog.
constexpr std::chrono::milliseconds kQuiet{500};
// Events are taken at most this often: a fast compressor writes frames far
// quicker than anyone looks.
constexpr std::chrono::milliseconds kEventInterval{30};

QString TimeLeftText(double seconds) {
    if (seconds < 60) {
        return QObject::tr("about %1 s left").arg(std::max(1, qRound(seconds)));
    }
    return QObject::tr("about %1 min left").arg(qRound(seconds / 60));
}

}  // namespace

WindowFace::WindowFace(QWidget& owner, const Clock& clock)
    : owner_(owner), clock_(clock), lastEvents_(clock.Now()) {}

WindowFace::~WindowFace() = default;

void WindowFace::PictureOfAnotherSize(const QString& name, QSize size, QSize frame) {
    qCInfo(lcWrite,
           "'%s' is %d x %d, the frames %d x %d: it and any other such picture are "
           "drawn at the frame's top-left corner",
           qUtf8Printable(name), size.width(), size.height(), frame.width(), frame.height());
}

bool WindowFace::KeepGoing(const WriteProgress& progress) {
    const Clock::Duration now = clock_.Now();
    if (now - lastEvents_ >= kEventInterval) {
        lastEvents_ = now;
        if (dialog_ == nullptr && progress.Elapsed() >= kQuiet &&
            progress.Done() < progress.Total()) {
            ShowDialog(progress);
        } else if (dialog_ != nullptr) {
            Update(progress);
        }
        // Until the modal dialog is up, clicks and keys wait: none may
        // start another write inside this one.
        QCoreApplication::processEvents(dialog_ != nullptr ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
    }
    const bool cancelled = dialog_ != nullptr && dialog_->wasCanceled();
    return !cancelled && owner_.isVisible();
}

void WindowFace::Finish() {
    dialog_.reset();
}

void WindowFace::ShowDialog(const WriteProgress& progress) {
    dialog_ = std::make_unique<QProgressDialog>(QString(), QObject::tr("Cancel"), 0,
                                                progress.Total(), &owner_);
    dialog_->setObjectName(QStringLiteral("WriteProgress"));
    dialog_->setWindowTitle(QObject::tr("Writing the AVI file"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    // Escape closes a dialog by rejecting it: for this one, a cancel.
    QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), &QProgressDialog::cancel);
    Update(progress);
    dialog_->show();
    // Placed by us, centred on the window, not left to the window manager,
    // which may put it in a corner of the screen.
    const QPoint centre = owner_.frameGeometry().center();
    dialog_->move(dialog_->pos() + centre - dialog_->frameGeometry().center());
}

void WindowFace::Update(const WriteProgress& progress) {
    dialog_->setLabelText(QObject::tr("Frame %1 of %2 written, %3")
                              .arg(progress.Done())
                              .arg(progress.Total())
                              .arg(TimeLeftText(progress.SecondsLeft().value_or(0))));
    dialog_->setValue(progress.Done());
}
