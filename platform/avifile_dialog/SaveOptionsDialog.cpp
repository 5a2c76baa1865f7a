#include "SaveOptionsDialog.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>
#include <exception>

#include "CodecLogging.h"
#include "CompressorAboutDialog.h"
#include "CompressorSettingsDialog.h"
#include "TabOrder.h"
#include "avi/Compressors.h"
#include "avi/DataRateFloor.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"
#include "ui_SaveOptionsDialog.h"

namespace avifile {
namespace {

constexpr int kQualityStep = kSliderStepsPerPercent;  // one percent per arrow key

int CompressorIndexOf(FOURCC handler) {
    const auto& compressors = avi::AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        if (compressors[i].handler == handler) {
            return static_cast<int>(i);
        }
    }
    return 0;  // handler 0 and handlers this build lacks mean Full Frames, the first entry
}

int KeyFrameLimitOf(const avi::CompressorInfo& info) {
    return info.usesKeyFrames
               ? static_cast<int>(std::min<std::uint32_t>(
                     info.longestKeyInterval, static_cast<std::uint32_t>(kMaxKeyFrameEvery)))
               : kMaxKeyFrameEvery;
}

// Numbers up to maximum, wide enough for seven digits in the dialog's font.
void SetUpNumberField(QSpinBox& field, int maximum) {
    field.setRange(1, maximum);
    field.setMinimumWidth(field.fontMetrics().horizontalAdvance("0000000") + 30);
}

}  // namespace

SaveOptionsDialog::SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options,
                                     std::optional<StreamFrames> stream, QWidget* owner)
    : QDialog(owner),
      opened_(options),
      stream_(stream),
      offersAll_(!stream || (flags & ICMF_CHOOSE_ALLCOMPRESSORS) != 0),
      showsKeyFrames_((flags & ICMF_CHOOSE_KEYFRAME) != 0),
      showsDataRate_((flags & ICMF_CHOOSE_DATARATE) != 0),
      ui_(std::make_unique<Ui::SaveOptionsDialog>()) {
    ui_->setupUi(this);
    SetUpControls();
    ConnectControls();
    ShowOptions(options);
    UpdateEnabledControls();
    StateDataRateFloor();
}

SaveOptionsDialog::~SaveOptionsDialog() = default;

// What the form description cannot say: the list of compressors, scales
// taken from the record's limits, sizes that follow the font, which rows
// the caller asked for, and the buttons' tab order and default.
void SaveOptionsDialog::SetUpControls() {
    FillCompressorList();
    ui_->quality->setRange(0, kMaxSliderQuality);
    ui_->quality->setSingleStep(kQualityStep);
    ui_->quality->setPageStep(10 * kQualityStep);
    ui_->quality->setTickInterval(10 * kQualityStep);
    // Room for "100" so the layout does not jump while the slider moves.
    ui_->qualityValue->setMinimumWidth(ui_->qualityValue->fontMetrics().horizontalAdvance("1000"));
    SetUpNumberField(*ui_->keyFrameEvery, kMaxKeyFrameEvery);
    SetUpNumberField(*ui_->kilobytesPerSecond, kMaxKilobytesPerSecond);
    ShowAskedRows();

    QPushButton* ok = ui_->buttons->button(QDialogButtonBox::Ok);
    ChainTabOrder({ui_->kilobytesPerSecond, ok, ui_->buttons->button(QDialogButtonBox::Cancel)});
    // Return presses the push button that has the focus, and OK whenever
    // none has it.
    ok->setDefault(true);
}

// Each optional row shows only when the caller asked for it. Its check box
// carries the accelerator, as the native dialog's rows do, and its number
// follows it in the tab order.
void SaveOptionsDialog::ShowAskedRows() {
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->keyFrames), static_cast<QWidget*>(ui_->keyFrameEvery),
          static_cast<QWidget*>(ui_->keyFrameUnit)}) {
        w->setVisible(showsKeyFrames_);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->dataRate), static_cast<QWidget*>(ui_->kilobytesPerSecond),
          static_cast<QWidget*>(ui_->dataRateUnit)}) {
        w->setVisible(showsDataRate_);
    }
}

void SaveOptionsDialog::FillCompressorList() {
    QComboBox& list = *ui_->compressor;
    if (avi::AvailableCompressors().empty()) {
        // Nothing to choose: the empty list says why, and OK stays greyed.
        const QString why = QString::fromStdString(avi::CompressorsUnavailable());
        list.setPlaceholderText(QStringLiteral("No compressors: %1").arg(why));
        list.setToolTip(why);
        return;
    }
    auto* model = qobject_cast<QStandardItemModel*>(list.model());
    for (const avi::CompressorInfo& info : avi::AvailableCompressors()) {
        const std::string refusal =
            offersAll_ ? std::string()
                       : avi::FrameSizeRefusal(info, stream_->size.width(), stream_->size.height());
        QString text = QString::fromStdString(info.displayName);
        if (!refusal.empty()) {
            // Listed, greyed, with the reason: the user sees why it is not offered.
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(refusal));
        }
        list.addItem(text, QVariant::fromValue<uint>(info.handler));
        offered_.push_back(refusal.empty());
        if (!refusal.empty() && model != nullptr) {
            model->item(list.count() - 1)->setEnabled(false);
        }
    }
}

void SaveOptionsDialog::ConnectControls() {
    connect(ui_->compressor, &QComboBox::currentIndexChanged, this,
            &SaveOptionsDialog::OnCompressorChanged);
    connect(ui_->configure, &QPushButton::clicked, this, &SaveOptionsDialog::OnConfigure);
    connect(ui_->about, &QPushButton::clicked, this, &SaveOptionsDialog::OnAbout);
    connect(ui_->quality, &QSlider::valueChanged, this, &SaveOptionsDialog::OnQualityChanged);
    connect(ui_->keyFrames, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(ui_->keyFrameEvery, &QSpinBox::valueChanged, this,
            &SaveOptionsDialog::OnKeyFrameEveryEdited);
    connect(ui_->dataRate, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SaveOptionsDialog::ShowOptions(const AVICOMPRESSOPTIONS& options) {
    const SaveOptionsControls shown = ControlsOfRecord(options);
    choices_[shown.handler] = avi::ReadCodecState(shown.handler, options.lpParms, options.cbParms);
    if (HasCompressors()) {
        // A recorded compressor that cannot code this stream's frame size
        // gives way to the first one that can; the record keeps it until OK.
        const int recorded = CompressorIndexOf(shown.handler);
        const auto firstOffered = std::find(offered_.begin(), offered_.end(), true);
        lastOffered_ = offered_[static_cast<std::size_t>(recorded)]
                           ? recorded
                           : static_cast<int>(firstOffered - offered_.begin());
        ui_->compressor->setCurrentIndex(lastOffered_);
    }

    ui_->quality->setValue(shown.quality);
    OnQualityChanged(ui_->quality->value());
    ui_->keyFrames->setChecked(shown.keyFrames);
    keyFrameWish_ = shown.keyFrameEvery;
    FitKeyFrameLimit();
    ui_->dataRate->setChecked(shown.dataRate);
    ui_->kilobytesPerSecond->setValue(shown.kilobytesPerSecond);
}

AVICOMPRESSOPTIONS SaveOptionsDialog::ChosenOptions() const {
    SaveOptionsControls shown;
    shown.handler = SelectedCompressor().handler;
    shown.quality = ui_->quality->value();
    shown.keyFrames = ui_->keyFrames->isChecked();
    shown.keyFrameEvery = ui_->keyFrameEvery->value();
    shown.dataRate = ui_->dataRate->isChecked();
    shown.kilobytesPerSecond = ui_->kilobytesPerSecond->value();
    const UINT rows = (showsKeyFrames_ ? ICMF_CHOOSE_KEYFRAME : 0u) |
                      (showsDataRate_ ? ICMF_CHOOSE_DATARATE : 0u);
    AVICOMPRESSOPTIONS chosen = RecordOfControls(opened_, rows, shown);
    // The record keeps the compressor's own settings as they came, or the
    // defaults of a newly chosen compressor; settings confirmed in its
    // Configure dialog replace them.
    if (configured_.count(shown.handler) != 0) {
        const avi::CodecState state = avi::CodecStateOf(shown.handler, choices_.at(shown.handler));
        SetCompressorState(chosen, state.data(), state.size());
    }
    return chosen;
}

void SaveOptionsDialog::OnCompressorChanged(int index) {
    if (!HasCompressors()) {
        return;
    }
    if (index < 0 || !offered_[static_cast<std::size_t>(index)]) {
        // Greyed entries cannot be chosen, however the selection got there.
        ui_->compressor->setCurrentIndex(lastOffered_);
        return;
    }
    lastOffered_ = index;
    FitKeyFrameLimit();
    UpdateEnabledControls();
    StateDataRateFloor();
}

void SaveOptionsDialog::OnQualityChanged(int quality) {
    ui_->qualityValue->setText(QString::number(quality / kQualityStep));
}

void SaveOptionsDialog::OnKeyFrameEveryEdited(int frames) {
    if (!fittingLimit_) {
        keyFrameWish_ = frames;
    }
}

// The field takes no more than the chosen compressor does, so the encoder
// never shortens the interval behind the user's back; the value typed comes
// back when a compressor that takes it is chosen again.
void SaveOptionsDialog::FitKeyFrameLimit() {
    const avi::CompressorInfo& info = SelectedCompressor();
    const int limit = KeyFrameLimitOf(info);
    fittingLimit_ = true;
    ui_->keyFrameEvery->setMaximum(limit);
    ui_->keyFrameEvery->setValue(std::min(keyFrameWish_, limit));
    fittingLimit_ = false;
    ui_->keyFrameEvery->setToolTip(info.usesKeyFrames && limit < kMaxKeyFrameEvery
                                       ? QStringLiteral("%1 takes at most %2")
                                             .arg(QString::fromStdString(info.displayName))
                                             .arg(limit)
                                       : QString());
}

// Asked for less than its floor, a compressor writes its smallest frames
// and the file comes out above the rate: the field says where that starts
// for the chosen compressor at the stream's frame size and rate.
void SaveOptionsDialog::StateDataRateFloor() {
    const avi::CompressorInfo& info = SelectedCompressor();
    const int floor =
        showsDataRate_ && stream_ && info.usesDataRate ? DataRateFloorKilobytes(info.handler) : 0;
    ui_->kilobytesPerSecond->setToolTip(
        floor > 0 ? QStringLiteral("At least %1 KB/sec for this compressor at %2 x %3")
                        .arg(floor)
                        .arg(stream_->size.width())
                        .arg(stream_->size.height())
                  : QString());
}

int SaveOptionsDialog::DataRateFloorKilobytes(avi::FourCc handler) {
    const auto known = floors_.find(handler);
    if (known != floors_.end()) {
        return known->second;
    }
    std::uint32_t bytes = 0;
    try {
        bytes = avi::DataRateFloor(handler, stream_->size.width(), stream_->size.height(),
                                   stream_->rate, stream_->scale);
    } catch (const std::exception& error) {
        // The floor is a hint: an encoder that cannot be tried now leaves it
        // unsaid, and the write itself reports what is wrong with it; why it
        // is unsaid goes to the log.
        qCWarning(codecLog, "No lowest data rate for %s at %d x %d: %s",
                  avi::FourCcText(handler).c_str(), stream_->size.width(), stream_->size.height(),
                  error.what());
    }
    const int kilobytes =
        static_cast<int>((std::uint64_t{bytes} + kBytesPerKilobyte - 1) / kBytesPerKilobyte);
    return floors_[handler] = kilobytes;
}

void SaveOptionsDialog::OnConfigure() {
    const avi::CompressorInfo& info = SelectedCompressor();
    CompressorSettingsDialog dialog(info, ChoicesOf(info.handler), QualityInEffect(), this);
    if (dialog.exec() == QDialog::Accepted) {
        ChoicesOf(info.handler) = dialog.Choices();
        configured_.insert(info.handler);
    }
}

void SaveOptionsDialog::OnAbout() {
    CompressorAboutDialog dialog(SelectedCompressor(), this);
    dialog.exec();
}

bool SaveOptionsDialog::QualityInEffect() const {
    return avi::ControlsInEffectFor(SelectedCompressor(), ui_->keyFrames->isChecked(),
                                    ui_->dataRate->isChecked())
        .quality;
}

// One rule for every control: enabled exactly when changing it changes what
// the compressor is asked to do. Greyed controls keep their value and stay
// visible, so the dialog keeps its shape while the user moves through the list.
void SaveOptionsDialog::UpdateEnabledControls() {
    const avi::CompressorInfo& info = SelectedCompressor();
    const avi::ControlsInEffect controls =
        avi::ControlsInEffectFor(info, ui_->keyFrames->isChecked(), ui_->dataRate->isChecked());
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->qualityLabel), static_cast<QWidget*>(ui_->quality),
          static_cast<QWidget*>(ui_->qualityValue)}) {
        w->setEnabled(controls.quality);
    }
    ui_->keyFrames->setEnabled(controls.keyFrames);
    ui_->keyFrameEvery->setEnabled(controls.keyFrameEvery);
    ui_->keyFrameUnit->setEnabled(controls.keyFrameEvery);
    ui_->dataRate->setEnabled(controls.dataRate);
    ui_->kilobytesPerSecond->setEnabled(controls.bytesPerSecond);
    ui_->dataRateUnit->setEnabled(controls.bytesPerSecond);
    ui_->configure->setEnabled(!avi::CodecOptionsOf(info.handler).empty());
    ui_->about->setEnabled(HasCompressors() && avi::HasAbout(info));
    ui_->buttons->button(QDialogButtonBox::Ok)->setEnabled(HasCompressors());
}

bool SaveOptionsDialog::HasCompressors() const {
    return !offered_.empty();
}

// Without compressors, an entry that takes no setting, so that every
// control but Cancel is greyed.
const avi::CompressorInfo& SaveOptionsDialog::SelectedCompressor() const {
    static const avi::CompressorInfo none;
    const auto& compressors = avi::AvailableCompressors();
    if (compressors.empty()) {
        return none;
    }
    const int index = std::max(0, ui_->compressor->currentIndex());
    return compressors.at(static_cast<std::size_t>(index));
}

avi::CodecChoices& SaveOptionsDialog::ChoicesOf(avi::FourCc handler) {
    const auto found = choices_.find(handler);
    if (found != choices_.end()) {
        return found->second;
    }
    return choices_[handler] = avi::DefaultCodecChoices(handler);
}

}  // namespace avifile
