#include "Main.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeySequence>
#include <QScopedValueRollback>

#include "Drops.h"
#include "FrameChoicesDialog.h"
#include "KeptChoices.h"
#include "KeptFrameChoices.h"
#include "OutputFileChooser.h"
#include "OwnPicturesNote.h"
#include "ResultBox.h"
#include "WindowWrite.h"
#include "app/inputs/OwnPictures.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureToBitmap.h"
#include "platform/vcl/AfterFirstPaint.h"
#include "platform/vcl/Exceptions.h"
#include "writer/AviWriter_Single_Compressed.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    setupUi(this);
    OnCreate = Handler(this, &TForm1::FormCreate);
    Button1->OnClick = Handler(this, &TForm1::Button1Click);
    RadioButton1->OnClick = Handler(this, &TForm1::RadioButton1Click);
    RadioButton2->OnClick = Handler(this, &TForm1::RadioButton2Click);
    RadioButton3->OnClick = Handler(this, &TForm1::RadioButton3Click);
    AddOutputFileChooser(*Edit1);
    AddOwnPicturesChooser();
    AddFrameChoicesChooser();
    Loaded();
}

void TForm1::FormCreate(TObject*) {
    // Selecting the button runs its click handler, which fills the preview.
    RadioButton1->SetChecked(true);
    SetCaption(QStringLiteral("AVI Compressed File Writer by Tolvaran"));
}

void TForm1::Button1Click(TObject*) {
    WriteImagesToAvi();
}

void TForm1::RadioButton1Click(TObject*) {
    ShowFirstPictureOf(PresetSet::Colour);
}

void TForm1::RadioButton2Click(TObject*) {
    ShowFirstPictureOf(PresetSet::BlackAndWhite);
}

void TForm1::RadioButton3Click(TObject*) {
    ShowFirstPictureOf(PresetSet::All);
}

// ---- The preset sets and the preview --------------------------------------

PresetSet TForm1::ChosenSet() const {
    if (RadioButton1->Checked()) {
        return PresetSet::Colour;
    }
    if (RadioButton2->Checked()) {
        return PresetSet::BlackAndWhite;
    }
    return PresetSet::All;
}

TRadioButton* TForm1::ButtonOf(PresetSet set) const {
    switch (set) {
        case PresetSet::Colour:
            return RadioButton1;
        case PresetSet::BlackAndWhite:
            return RadioButton2;
        case PresetSet::All:
            break;
    }
    return RadioButton3;
}

void TForm1::ShowFirstPictureOf(PresetSet set) {
    // A preset set chosen again replaces the user's own pictures.
    ForgetOwnPictures();
    LoadNextPicture(RangeOf(set).first);
}

void TForm1::LoadNextPicture(int index) {
    const QString name = QStringLiteral("Image%1").arg(index + 1);
    auto* preset = qobject_cast<TImage*>(FindComponent(name));
    if (preset == nullptr || preset->Picture().Graphic() == nullptr) {
        throw Exception("No preset picture " + name.toStdString());
    }
    // Copied into the preview's bitmap in place: whoever holds that bitmap
    // (the writer during a write) sees the new picture.
    TargetImage->Picture().Bitmap()->Assign(*preset->Picture().Graphic());
    TargetImage->update();
}

// ---- The write command ----------------------------------------------------

void TForm1::WriteImagesToAvi() {
    // Between two frames the window takes its events: a second press that
    // slipped through then must not start a write inside this one.
    if (writing_) {
        return;
    }
    const QScopedValueRollback<bool> busy(writing_, true);
    // The pictures are checked again as they are written: the files may
    // have changed since they were chosen. The first picture fixes the
    // frame size; later ones of another size are drawn at its top-left
    // corner. The name is taken exactly as typed.
    // The frame choices apply to the user's own pictures; a preset set is
    // written as it always was.
    const WindowWriteEnd end = WriteFromWindow(
        *this, Handle(), *TargetImage->Picture().Bitmap(),
        ownPictures_ ? ownPictures_ : PresetPictures(ChosenSet()),
        ownPictures_ ? ownPictureChoices_ : FrameChoices{}, Edit1->text(), *writeClock_);
    if (end.how == WindowWriteEnd::How::ProgramEnding) {
        return;  // no one is there to read a box
    }
    KeepSettings();
    ShowWriteResult(end.how == WindowWriteEnd::How::Saved, end.reason);
}

// ---- The choices kept from one run to the next -----------------------------

void TForm1::RestoreSettings() {
    const KeptChoices kept = ReadKeptChoices(UserSettingsPath());
    if (kept.compressor) {
        SetAviWriterCompressorChoice(*kept.compressor);
        // Whether this build has that compressor is asked once the window
        // shows: the compressors are a module that loads all of libav.
        AfterFirstPaint(*this, [record = *kept.compressor] {
            if (!CheckKeptCompressor(UserSettingsPath(), record)) {
                SetAviWriterCompressorChoice(AVICOMPRESSOPTIONS{});
            }
        });
    }
    if (kept.outputName) {
        Edit1->setText(*kept.outputName);
        Edit1->selectAll();
    }
    if (kept.set) {
        // Runs the button's handler when the set changes, as a click would.
        ButtonOf(*kept.set)->SetChecked(true);
    }
    if (kept.frames) {
        ownPictureChoices_ = *kept.frames;
    }
}

void TForm1::KeepSettings() const {
    // While the user's own pictures are chosen, no set is: the one kept stays.
    const bool setChosen =
        RadioButton1->isChecked() || RadioButton2->isChecked() || RadioButton3->isChecked();
    WriteKeptChoices(
        UserSettingsPath(),
        KeptChoices{AviWriterCompressorChoice(), Edit1->text(),
                    setChosen ? std::optional(ChosenSet()) : std::nullopt, ownPictureChoices_});
}

void TForm1::closeEvent(QCloseEvent* event) {
    KeepSettings();
    TForm::closeEvent(event);
}

// ---- The user's own pictures: dropped, opened with Ctrl+O, or named ---------

void TForm1::AddOwnPicturesChooser() {
    setAcceptDrops(true);
    auto* open = new QAction(tr("Open your own pictures"), this);
    open->setObjectName(QStringLiteral("OpenOwnPictures"));
    open->setShortcut(QKeySequence::Open);
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this,
            [this] { RunEventHandler([this](TObject*) { OpenOwnPictures(); }, this); });
    addAction(open);
    ownNote_ = new OwnPicturesNote(*TargetImage);
}

void TForm1::OpenOwnPictures() {
    const QStringList names = QFileDialog::getOpenFileNames(this, tr("Open your own pictures"),
                                                            QString(), OwnPictureFilter());
    if (!names.isEmpty()) {
        ChooseOwnPictures(names);
    }
}

void TForm1::ChooseOwnPictures(const QStringList& names) {
    auto pictures =
        std::make_shared<const PictureList>(OwnPicturesOf(names, ownPictureChoices_.order));
    CheckOwnPictures(*pictures);
    // Decoded before anything changes: a picture that fails here changes nothing either.
    LoadIntoBitmap(DecodePicture(pictures->At(0)), *TargetImage->Picture().Bitmap());
    TargetImage->update();
    ownPictures_ = std::move(pictures);
    ownNames_ = names;
    // None of the preset sets will be written now.
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    ShowOwnPicturesNote();
}

void TForm1::ShowOwnPicturesNote() {
    ownNote_->ShowCount(OwnPictureCount(), !AtTheirDefaults(ownPictureChoices_));
}

void TForm1::ForgetOwnPictures() {
    ownPictures_.reset();
    ownNames_.clear();
    if (ownNote_ != nullptr) {
        ownNote_->hide();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!writing_ && !LocalFilesOf(*event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList names = LocalFilesOf(*event->mimeData());
    if (writing_ || names.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // A refusal goes to the error box, naming the picture.
    RunEventHandler([this, names](TObject*) { ChooseOwnPictures(names); }, this);
}

// ---- The frame choices for the user's own pictures --------------------------

void TForm1::AddFrameChoicesChooser() {
    auto* edit = new QAction(tr("Frame choices..."), this);
    edit->setObjectName(QStringLiteral("EditFrameChoices"));
    edit->setShortcut(FrameChoicesShortcut());
    edit->setShortcutContext(Qt::WindowShortcut);
    connect(edit, &QAction::triggered, this,
            [this] { RunEventHandler([this](TObject*) { EditFrameChoices(); }, this); });
    addAction(edit);
    // Also on the preview, where the pictures they are for show.
    TargetImage->addAction(edit);
    TargetImage->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::EditFrameChoices() {
    // A write takes its choices as it starts; a dialog opened inside it
    // would run its event loop between two frames.
    if (writing_) {
        return;
    }
    FrameChoicesDialog dialog(ownPictureChoices_, this);
    if (dialog.exec() == QDialog::Accepted) {
        SetOwnPictureChoices(dialog.Chosen());
    }
}

void TForm1::SetOwnPictureChoices(const FrameChoices& choices) {
    const bool reordered = choices.order != ownPictureChoices_.order;
    ownPictureChoices_ = choices;
    if (ownPictures_) {
        ShowOwnPicturesNote();
        if (reordered) {
            ChooseOwnPictures(ownNames_);
        }
    }
}
