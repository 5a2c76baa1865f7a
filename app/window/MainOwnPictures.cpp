// The main window taking the user's own pictures: dropped on it, or chosen
// with Ctrl+O.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "Main.h"
#include "app/inputs/OwnPictures.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureToBitmap.h"

namespace {

// The local files and folders a drag carries; empty when it carries
// anything else as well.
QStringList LocalNamesOf(const QMimeData& data) {
    QStringList names;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        names.append(url.toLocalFile());
    }
    return names;
}

}  // namespace

void TForm1::AddOwnPicturesChooser() {
    setAcceptDrops(true);
    auto* open = new QAction(tr("Open your own pictures"), this);
    open->setObjectName(QStringLiteral("OpenOwnPictures"));
    open->setShortcut(QKeySequence::Open);
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this,
            [this] { RunEventHandler([this](TObject*) { OpenOwnPictures(); }, this); });
    addAction(open);
    // Over the preview's bottom edge, so that no control moves.
    ownNote_ = new QLabel(TargetImage);
    ownNote_->setObjectName(QStringLiteral("OwnPicturesNote"));
    ownNote_->setAlignment(Qt::AlignCenter);
    ownNote_->setStyleSheet(
        QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 3px;"));
    ownNote_->hide();
}

void TForm1::OpenOwnPictures() {
    const QStringList names = QFileDialog::getOpenFileNames(this, tr("Open your own pictures"),
                                                            QString(), OwnPictureFilter());
    if (!names.isEmpty()) {
        ChooseOwnPictures(names);
    }
}

void TForm1::ChooseOwnPictures(const QStringList& names) {
    auto pictures = std::make_shared<const PictureList>(OwnPicturesOf(names));
    CheckOwnPictures(*pictures);
    // Decoded before anything changes: a picture that fails here changes nothing either.
    LoadIntoBitmap(DecodePicture(pictures->At(0)), *TargetImage->Picture().Bitmap());
    TargetImage->update();
    ownPictures_ = std::move(pictures);
    // None of the preset sets will be written now.
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    ownNote_->setText(OwnPictureCount() == 1
                          ? tr("1 picture of your own")
                          : tr("%1 pictures of your own").arg(OwnPictureCount()));
    ownNote_->setGeometry(0, TargetImage->height() - ownNote_->sizeHint().height(),
                          TargetImage->width(), ownNote_->sizeHint().height());
    ownNote_->show();
}

void TForm1::ForgetOwnPictures() {
    ownPictures_.reset();
    if (ownNote_ != nullptr) {
        ownNote_->hide();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!writing_ && !LocalNamesOf(*event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList names = LocalNamesOf(*event->mimeData());
    if (writing_ || names.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // A refusal goes to the error box, naming the picture.
    RunEventHandler([this, names](TObject*) { ChooseOwnPictures(names); }, this);
}
