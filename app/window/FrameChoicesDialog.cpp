/*
 * Edits a copy of FrameChoices in a form. The constructor fills the lists and ranges, connects the
 * controls and then shows the choices. Chosen reads the controls back over the copy it opened on,
 * so any field the dialog has no control for keeps its value. Each list entry carries its enum
 * value as an int, which Select writes and Selected reads. UpdateEnabledControls runs after every
 * change that bears on which controls count, and it holds OK back until the background text reads
 * as a colour. fitChosen_ decides whether picking a size also switches the fit to Scale.
 */
#include "FrameChoicesDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <utility>
#include <vector>

#include "FrameChoiceBounds.h"
#include "KeptFrameChoices.h"
#include "app/names/LocalNames.h"
#include "avi/SoundFile.h"
#include "ui_FrameChoicesDialog.h"

namespace {

// The frame size as the size list offers it.
enum SizeKind { kPicturesSize, kWidthAndHeight, kWidthOnly, kHeightOnly };

// The sides the fields show while the picture's own size is chosen.
constexpr QSize kShownSize{640, 480};
// Shown in the seconds field while the choices are untimed, so ticking Timed starts from a usable
// value.
constexpr double kShownSecondsPerPicture = 2;
// Shown while the choices hold no background.
const QColor kShownColour = Qt::black;

// A side counts when it is positive. QSize(800, 0) gives kWidthOnly, and a size with neither side
// positive gives kPicturesSize.
SizeKind KindOf(QSize size) {
    if (size.width() > 0 && size.height() > 0) {
        return kWidthAndHeight;
    }
    if (size.width() > 0) {
        return kWidthOnly;
    }
    return size.height() > 0 ? kHeightOnly : kPicturesSize;
}

// The data is the enum cast to int; Select and Selected depend on this.
template <typename Value>
void Fill(QComboBox& list, const std::vector<std::pair<Value, QString>>& entries) {
    for (const auto& [value, text] : entries) {
        list.addItem(text, QVariant::fromValue(static_cast<int>(value)));
    }
}

// findData gives -1 for a value that is not listed, and max turns that into the first entry.
template <typename Value>
void Select(QComboBox& list, Value value) {
    list.setCurrentIndex(std::max(0, list.findData(QVariant::fromValue(static_cast<int>(value)))));
}

// A list with no current entry has invalid data, which reads as 0.
template <typename Value>
Value Selected(const QComboBox& list) {
    return static_cast<Value>(list.currentData().toInt());
}

// A swatch of colour for the colour button, framed in the text's colour.
QIcon Swatch(QColor colour, const QWidget& button) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(button.palette().color(QPalette::ButtonText));
    painter.setBrush(colour);
    // Offset by half a pixel, the 15-pixel square keeps the 1-pixel outline inside the 16 by 16
    // pixmap.
    painter.drawRect(QRectF(0.5, 0.5, 15, 15));
    return QIcon(pixmap);
}

}  // namespace

// setupUi must come first, since every later step uses its widgets. Show runs after the
// connections, though it ends by updating the enabled controls itself. The fit flag is set last:
// Show's setCurrentIndex does not emit activated, so it never sets the flag. Given Crop and a size
// of 0 by 0, the flag stays false, and later choosing a width switches the fit to Scale.
FrameChoicesDialog::FrameChoicesDialog(const FrameChoices& choices, QWidget* parent)
    : QDialog(parent), opened_(choices), ui_(std::make_unique<Ui::FrameChoicesDialog>()) {
    ui_->setupUi(this);
    SetUpControls();
    ConnectControls();
    Show(choices);
    // A fit already in effect with a chosen size is the user's own.
    fitChosen_ = choices.fit != FrameFit::Crop || KindOf(choices.size) != kPicturesSize;
}

FrameChoicesDialog::~FrameChoicesDialog() = default;

// The lists' entries, the fields' ranges and the buttons' tab order and
// default: what the form description cannot say.
void FrameChoicesDialog::SetUpControls() {
    Fill<SizeKind>(*ui_->sizeKind, {{kPicturesSize, tr("The first picture's")},
                                    {kWidthAndHeight, tr("Width and height")},
                                    {kWidthOnly, tr("Width, aspect kept")},
                                    {kHeightOnly, tr("Height, aspect kept")}});
    Fill<FrameFit>(*ui_->fit, {{FrameFit::Crop, tr("Crop: as it is, at the top-left")},
                               {FrameFit::Pad, tr("Pad: as it is, centred")},
                               {FrameFit::Scale, tr("Scale: aspect kept, centred")}});
    Fill<PictureOrder>(*ui_->order, {{PictureOrder::Name, tr("By name, or as chosen")},
                                     {PictureOrder::Time, tr("By file time, oldest first")},
                                     {PictureOrder::Exif, tr("By EXIF time taken")}});
    // MP3 stays listed either way; without an encoder its entry is greyed below.
    const bool hasMp3 = !avi::SoundCodingSupport().mp3Encoder.empty();
    Fill<AviSoundCoding>(*ui_->coding,
                         {{AviSoundCoding::Pcm, tr("16-bit PCM")},
                          {AviSoundCoding::Copy, tr("MP3 frames copied")},
                          {AviSoundCoding::Mp3, hasMp3 ? tr("MP3") : tr("MP3 (no encoder here)")}});
    // Only a QStandardItemModel lets one item be disabled; Show can still select that entry when
    // the choices hold it.
    if (auto* model = qobject_cast<QStandardItemModel*>(ui_->coding->model()); !hasMp3 && model) {
        model->item(ui_->coding->findData(static_cast<int>(AviSoundCoding::Mp3)))
            ->setEnabled(false);
    }
    Fill<AviSoundLength>(*ui_->soundLength, {{AviSoundLength::Video, tr("The video's")},
                                             {AviSoundLength::Shortest, tr("The shorter one's")}});
    // Both sides are limited to 1 to kLargestFrameSide.
    for (QSpinBox* side : {ui_->frameWidth, ui_->frameHeight}) {
        side->setRange(1, kLargestFrameSide);
    }
    // The minimum is 0.001 and not 0, since Chosen writes 0 for an untimed choice.
    ui_->secondsPerPicture->setDecimals(3);
    ui_->secondsPerPicture->setRange(0.001, kLongestSecondsPerPicture);
    ui_->soundOffset->setDecimals(3);
    ui_->soundOffset->setRange(-kLongestSoundOffset, kLongestSoundOffset);
    ui_->colourName->setPlaceholderText(tr("a name or #rrggbb"));
    ui_->soundFile->setPlaceholderText(tr("none"));
    // Wide enough for about 24 characters of a path.
    ui_->soundFile->setMinimumWidth(
        ui_->soundFile->fontMetrics().horizontalAdvance(QString(24, u'x')));

    QPushButton* ok = ui_->buttons->button(QDialogButtonBox::Ok);
    QPushButton* defaults = ui_->buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setText(tr("&Restore Defaults"));
    // The form cannot name the standard buttons: Tab goes on to them in the
    // order the style lays them out.
    QWidget* previous = ui_->soundOffset;
    // Only the layout items that hold a widget are chained; spacers have none.
    for (int i = 0; i < ui_->buttons->layout()->count(); ++i) {
        if (QWidget* button = ui_->buttons->layout()->itemAt(i)->widget()) {
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
    // Return presses the push button that has the focus, and OK whenever none has it.
    ok->setDefault(true);
    // An auto-default button takes Return while it has the focus.
    for (QPushButton* button : {ui_->pickColour, ui_->chooseSoundFile, defaults}) {
        button->setAutoDefault(true);
    }
}

void FrameChoicesDialog::ConnectControls() {
    // activated fires only on the user's own pick, not on Show's setCurrentIndex, so a restore or
    // an opening never changes the fit. currentIndexChanged fires in both cases and keeps the
    // enabled controls in step.
    connect(ui_->sizeKind, &QComboBox::activated, this, &FrameChoicesDialog::OnSizeKindChosen);
    connect(ui_->sizeKind, &QComboBox::currentIndexChanged, this,
            &FrameChoicesDialog::UpdateEnabledControls);
    // Here too activated is the user's own pick, so Show's selection leaves the flag alone.
    connect(ui_->fit, &QComboBox::activated, this, [this] { fitChosen_ = true; });
    connect(ui_->timed, &QCheckBox::toggled, this, &FrameChoicesDialog::UpdateEnabledControls);
    connect(ui_->coloured, &QCheckBox::toggled, this, &FrameChoicesDialog::UpdateEnabledControls);
    connect(ui_->pickColour, &QPushButton::clicked, this, &FrameChoicesDialog::OnPickColour);
    // textEdited, not textChanged: ShowColour's setText must not run this handler again. The sound
    // field uses textChanged, so a file picked by browsing also updates the controls.
    connect(ui_->colourName, &QLineEdit::textEdited, this, &FrameChoicesDialog::OnColourNameEdited);
    connect(ui_->soundFile, &QLineEdit::textChanged, this,
            &FrameChoicesDialog::UpdateEnabledControls);
    connect(ui_->chooseSoundFile, &QPushButton::clicked, this,
            &FrameChoicesDialog::OnChooseSoundFile);
    connect(ui_->buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &FrameChoicesDialog::OnRestoreDefaults);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Unset values leave their fields showing stand-by numbers. QSize(0, 720) selects Height only,
// with the width field at 640 and the height field at 720.
void FrameChoicesDialog::Show(const FrameChoices& choices) {
    Select(*ui_->sizeKind, KindOf(choices.size));
    ui_->frameWidth->setValue(choices.size.width() > 0 ? choices.size.width() : kShownSize.width());
    ui_->frameHeight->setValue(choices.size.height() > 0 ? choices.size.height()
                                                         : kShownSize.height());
    Select(*ui_->fit, choices.fit);
    // A positive seconds value means timed, and 0 means untimed.
    ui_->timed->setChecked(choices.secondsPerPicture > 0);
    ui_->secondsPerPicture->setValue(choices.secondsPerPicture > 0 ? choices.secondsPerPicture
                                                                   : kShownSecondsPerPicture);
    ui_->coloured->setChecked(choices.background.has_value());
    ShowColour(choices.background ? QColor(*choices.background) : kShownColour);
    ui_->autoRotate->setChecked(choices.autoRotate);
    Select(*ui_->order, choices.order);
    // The stored name is bytes; Chosen turns the text back with BytesOfName.
    ui_->soundFile->setText(NameFromBytes(choices.sound.FileName));
    Select(*ui_->coding, choices.sound.Coding);
    Select(*ui_->soundLength, choices.sound.Length);
    ui_->soundOffset->setValue(choices.sound.OffsetSeconds);
    UpdateEnabledControls();
}

// Starts from the opened choices so that fields without a control survive. Sides that are not
// chosen become 0: Width only with fields at 800 and 600 gives QSize(800, 0).
FrameChoices FrameChoicesDialog::Chosen() const {
    FrameChoices chosen = opened_;
    const auto kind = Selected<SizeKind>(*ui_->sizeKind);
    const bool width = kind == kWidthAndHeight || kind == kWidthOnly;
    const bool height = kind == kWidthAndHeight || kind == kHeightOnly;
    chosen.size =
        QSize(width ? ui_->frameWidth->value() : 0, height ? ui_->frameHeight->value() : 0);
    chosen.fit = Selected<FrameFit>(*ui_->fit);
    chosen.secondsPerPicture = ui_->timed->isChecked() ? ui_->secondsPerPicture->value() : 0;
    // Comes from colour_, not from the text; while the text does not read as a colour, OK is off
    // whenever Coloured is ticked.
    chosen.background =
        ui_->coloured->isChecked() ? std::optional<QRgb>(colour_.rgb()) : std::nullopt;
    chosen.autoRotate = ui_->autoRotate->isChecked();
    chosen.order = Selected<PictureOrder>(*ui_->order);
    // The name as typed, back to the bytes it stands for.
    chosen.sound.FileName = BytesOfName(ui_->soundFile->text()).toStdString();
    chosen.sound.Coding = Selected<AviSoundCoding>(*ui_->coding);
    chosen.sound.Length = Selected<AviSoundLength>(*ui_->soundLength);
    chosen.sound.OffsetSeconds = ui_->soundOffset->value();
    return chosen;
}

// Keeps colour_, the text and the swatch in agreement, then rechecks OK.
void FrameChoicesDialog::ShowColour(QColor colour) {
    colour_ = colour;
    ui_->colourName->setText(colour.name());
    ui_->pickColour->setIcon(Swatch(colour, *ui_->pickColour));
    UpdateEnabledControls();
}

// A size of the user's own scales the pictures into it, unless the user
// has chosen how they fit.
void FrameChoicesDialog::OnSizeKindChosen() {
    // Going back to the picture's own size leaves the fit as it is.
    if (!fitChosen_ && Selected<SizeKind>(*ui_->sizeKind) != kPicturesSize) {
        Select(*ui_->fit, FrameFit::Scale);
    }
}

void FrameChoicesDialog::OnPickColour() {
    // A cancelled colour dialog returns an invalid colour, and nothing changes.
    const QColor picked = QColorDialog::getColor(colour_, this, tr("Background"));
    if (picked.isValid()) {
        ShowColour(picked);
    }
}

void FrameChoicesDialog::OnColourNameEdited() {
    // Text that does not read as a colour leaves colour_ and the swatch at the last colour that
    // did.
    if (const std::optional<QRgb> colour = BackgroundNamed(ui_->colourName->text().trimmed())) {
        colour_ = QColor(*colour);
        ui_->pickColour->setIcon(Swatch(colour_, *ui_->pickColour));
    }
    UpdateEnabledControls();
}

void FrameChoicesDialog::OnChooseSoundFile() {
    const QString typed = ui_->soundFile->text();
    // Starts in the typed file's folder, resolved against the current folder when the name is
    // relative, or in the current folder when the field is empty.
    QFileDialog dialog(this, tr("Choose the soundtrack"),
                       typed.isEmpty() ? QDir::currentPath() : QFileInfo(typed).absolutePath(),
                       tr("Sound files (*.wav *.mp3 *.flac *.ogg *.oga *.opus *.m4a *.aac *.aif "
                          "*.aiff *.wma *.mka);;All files (*)"));
    dialog.setObjectName(QStringLiteral("SoundFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only an existing file can be picked; the empty check guards constFirst.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        ui_->soundFile->setText(dialog.selectedFiles().constFirst());
        ui_->soundFile->setFocus(Qt::OtherFocusReason);
    }
}

// Show leaves the flag alone, so clearing it here lets a later size choice switch the fit to Scale
// again.
void FrameChoicesDialog::OnRestoreDefaults() {
    Show(FrameChoices{});
    fitChosen_ = false;
}

// Each control enabled exactly when it counts: greyed ones keep their value
// and the dialog its shape. OK waits for a background it can read.
void FrameChoicesDialog::UpdateEnabledControls() {
    const auto kind = Selected<SizeKind>(*ui_->sizeKind);
    ui_->frameWidth->setEnabled(kind == kWidthAndHeight || kind == kWidthOnly);
    ui_->frameHeight->setEnabled(kind == kWidthAndHeight || kind == kHeightOnly);
    ui_->sizeBy->setEnabled(kind != kPicturesSize);
    ui_->secondsPerPicture->setEnabled(ui_->timed->isChecked());
    ui_->secondsUnit->setEnabled(ui_->timed->isChecked());
    ui_->pickColour->setEnabled(ui_->coloured->isChecked());
    ui_->colourName->setEnabled(ui_->coloured->isChecked());
    // The sound controls count only while a file name is typed.
    const bool sound = !ui_->soundFile->text().isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->codingLabel, ui_->coding, ui_->lengthLabel, ui_->soundLength, ui_->offsetLabel,
             ui_->soundOffset, ui_->offsetUnit}) {
        w->setEnabled(sound);
    }
    // With Coloured unticked, OK stays on whatever the text says.
    const bool colourRead = BackgroundNamed(ui_->colourName->text().trimmed()).has_value();
    ui_->colourName->setToolTip(colourRead ? QString() : tr("Not a colour name or #rrggbb"));
    ui_->buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!ui_->coloured->isChecked() || colourRead);
}
