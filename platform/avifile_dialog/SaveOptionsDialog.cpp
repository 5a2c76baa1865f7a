#include "SaveOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "CompressorAboutDialog.h"
#include "CompressorSettingsDialog.h"
#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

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

QSpinBox* MakeSpinBox(int maximum) {
    auto* spin = new QSpinBox;
    spin->setRange(1, maximum);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance("0000000") + 30);
    return spin;
}

// A number followed by its unit, kept together at the left of the row.
QHBoxLayout* ValueWithUnit(QSpinBox* value, QLabel* unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(value);
    row->addWidget(unit);
    row->addStretch(1);
    return row;
}

}  // namespace

SaveOptionsDialog::SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options,
                                     std::optional<QSize> frameSize, QWidget* owner)
    : QDialog(owner),
      opened_(options),
      frameSize_(frameSize),
      showsKeyFrames_((flags & ICMF_CHOOSE_KEYFRAME) != 0),
      showsDataRate_((flags & ICMF_CHOOSE_DATARATE) != 0) {
    setWindowTitle(QStringLiteral("Video Compression"));
    BuildControls();
    ShowOptions(options);
    UpdateEnabledControls();
}

void SaveOptionsDialog::BuildCompressorList() {
    compressor_ = new QComboBox;
    compressor_->setObjectName(QStringLiteral("compressor"));
    compressor_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* model = qobject_cast<QStandardItemModel*>(compressor_->model());
    for (const avi::CompressorInfo& info : avi::AvailableCompressors()) {
        const std::string refusal =
            frameSize_ ? avi::FrameSizeRefusal(info, frameSize_->width(), frameSize_->height())
                       : std::string();
        QString text = QString::fromStdString(info.displayName);
        if (!refusal.empty()) {
            // Listed, greyed, with the reason: the user sees why it is not offered.
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(refusal));
        }
        compressor_->addItem(text, QVariant::fromValue<uint>(info.handler));
        offered_.push_back(refusal.empty());
        if (!refusal.empty() && model != nullptr) {
            model->item(compressor_->count() - 1)->setEnabled(false);
        }
    }
}

void SaveOptionsDialog::BuildControls() {
    BuildCompressorList();
    auto* compressorLabel = new QLabel(QStringLiteral("&Compressor:"));
    compressorLabel->setBuddy(compressor_);
    configure_ = new QPushButton(QStringLiteral("Con&figure..."));
    configure_->setObjectName(QStringLiteral("configure"));
    about_ = new QPushButton(QStringLiteral("&About..."));
    about_->setObjectName(QStringLiteral("about"));

    quality_ = new QSlider(Qt::Horizontal);
    quality_->setObjectName(QStringLiteral("quality"));
    quality_->setRange(0, kMaxSliderQuality);
    quality_->setSingleStep(kQualityStep);
    quality_->setPageStep(10 * kQualityStep);
    quality_->setTickInterval(10 * kQualityStep);
    quality_->setTickPosition(QSlider::TicksBelow);
    quality_->setMinimumWidth(180);
    qualityLabel_ = new QLabel(QStringLiteral("&Quality:"));
    qualityLabel_->setBuddy(quality_);
    qualityValue_ = new QLabel;
    qualityValue_->setObjectName(QStringLiteral("qualityValue"));
    // Room for "100" so the layout does not jump while the slider moves.
    qualityValue_->setMinimumWidth(qualityValue_->fontMetrics().horizontalAdvance("1000"));
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The check boxes carry the accelerators: the native dialog's rows are
    // switched on and off there, and the spin box follows in the tab order.
    keyFrames_ = new QCheckBox(QStringLiteral("&Key frame every"));
    keyFrames_->setObjectName(QStringLiteral("keyFrames"));
    keyFrameEvery_ = MakeSpinBox(kMaxKeyFrameEvery);
    keyFrameEvery_->setObjectName(QStringLiteral("keyFrameEvery"));
    keyFrameUnit_ = new QLabel(QStringLiteral("frames"));

    dataRate_ = new QCheckBox(QStringLiteral("&Data rate"));
    dataRate_->setObjectName(QStringLiteral("dataRate"));
    kilobytesPerSecond_ = MakeSpinBox(kMaxKilobytesPerSecond);
    kilobytesPerSecond_->setObjectName(QStringLiteral("kilobytesPerSecond"));
    dataRateUnit_ = new QLabel(QStringLiteral("KB/sec"));

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->setObjectName(QStringLiteral("buttons"));

    auto* grid = new QGridLayout;
    grid->addWidget(compressorLabel, 0, 0);
    grid->addWidget(compressor_, 0, 1, 1, 2);
    grid->addWidget(configure_, 0, 3);
    grid->addWidget(about_, 1, 3);
    grid->addWidget(qualityLabel_, 1, 0);
    grid->addWidget(quality_, 1, 1);
    grid->addWidget(qualityValue_, 1, 2);
    grid->addWidget(keyFrames_, 2, 0);
    grid->addLayout(ValueWithUnit(keyFrameEvery_, keyFrameUnit_), 2, 1, 1, 2);
    grid->addWidget(dataRate_, 3, 0);
    grid->addLayout(ValueWithUnit(kilobytesPerSecond_, dataRateUnit_), 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(buttons_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only once the button is inside the dialog does the dialog learn that OK
    // is its default: Return then presses the push button that has the
    // focus, and OK whenever none has it.
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    SetTabOrder();

    for (QWidget* w : {static_cast<QWidget*>(keyFrames_), static_cast<QWidget*>(keyFrameEvery_),
                       static_cast<QWidget*>(keyFrameUnit_)}) {
        w->setVisible(showsKeyFrames_);
    }
    for (QWidget* w : {static_cast<QWidget*>(dataRate_), static_cast<QWidget*>(kilobytesPerSecond_),
                       static_cast<QWidget*>(dataRateUnit_)}) {
        w->setVisible(showsDataRate_);
    }

    connect(compressor_, &QComboBox::currentIndexChanged, this,
            &SaveOptionsDialog::OnCompressorChanged);
    connect(configure_, &QPushButton::clicked, this, &SaveOptionsDialog::OnConfigure);
    connect(about_, &QPushButton::clicked, this, &SaveOptionsDialog::OnAbout);
    connect(quality_, &QSlider::valueChanged, this, &SaveOptionsDialog::OnQualityChanged);
    connect(keyFrames_, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(keyFrameEvery_, &QSpinBox::valueChanged, this,
            &SaveOptionsDialog::OnKeyFrameEveryEdited);
    connect(dataRate_, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Top to bottom, left to right, as the rows read.
void SaveOptionsDialog::SetTabOrder() {
    const QWidget* order[] = {compressor_,
                              configure_,
                              about_,
                              quality_,
                              keyFrames_,
                              keyFrameEvery_,
                              dataRate_,
                              kilobytesPerSecond_,
                              buttons_->button(QDialogButtonBox::Ok),
                              buttons_->button(QDialogButtonBox::Cancel)};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
}

void SaveOptionsDialog::ShowOptions(const AVICOMPRESSOPTIONS& options) {
    const SaveOptionsControls shown = ControlsOfRecord(options);
    const int recorded = CompressorIndexOf(shown.handler);
    choices_[shown.handler] = avi::ReadCodecState(shown.handler, options.lpParms, options.cbParms);
    // A recorded compressor that cannot code this stream's frame size gives
    // way to the first one that can; the record keeps it until OK.
    const auto firstOffered = std::find(offered_.begin(), offered_.end(), true);
    lastOffered_ = offered_[static_cast<std::size_t>(recorded)]
                       ? recorded
                       : static_cast<int>(firstOffered - offered_.begin());
    compressor_->setCurrentIndex(lastOffered_);

    quality_->setValue(shown.quality);
    OnQualityChanged(quality_->value());
    keyFrames_->setChecked(shown.keyFrames);
    keyFrameWish_ = shown.keyFrameEvery;
    FitKeyFrameLimit();
    dataRate_->setChecked(shown.dataRate);
    kilobytesPerSecond_->setValue(shown.kilobytesPerSecond);
}

AVICOMPRESSOPTIONS SaveOptionsDialog::ChosenOptions() const {
    SaveOptionsControls shown;
    shown.handler = SelectedCompressor().handler;
    shown.quality = quality_->value();
    shown.keyFrames = keyFrames_->isChecked();
    shown.keyFrameEvery = keyFrameEvery_->value();
    shown.dataRate = dataRate_->isChecked();
    shown.kilobytesPerSecond = kilobytesPerSecond_->value();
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
    if (index < 0 || !offered_[static_cast<std::size_t>(index)]) {
        // Greyed entries cannot be chosen, however the selection got there.
        compressor_->setCurrentIndex(lastOffered_);
        return;
    }
    lastOffered_ = index;
    FitKeyFrameLimit();
    UpdateEnabledControls();
}

void SaveOptionsDialog::OnQualityChanged(int quality) {
    qualityValue_->setText(QString::number(quality / kQualityStep));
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
    keyFrameEvery_->setMaximum(limit);
    keyFrameEvery_->setValue(std::min(keyFrameWish_, limit));
    fittingLimit_ = false;
    keyFrameEvery_->setToolTip(info.usesKeyFrames && limit < kMaxKeyFrameEvery
                                   ? QStringLiteral("%1 takes at most %2")
                                         .arg(QString::fromStdString(info.displayName))
                                         .arg(limit)
                                   : QString());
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
    return avi::ControlsInEffectFor(SelectedCompressor(), keyFrames_->isChecked(),
                                    dataRate_->isChecked())
        .quality;
}

// One rule for every control: enabled exactly when changing it changes what
// the compressor is asked to do. Greyed controls keep their value and stay
// visible, so the dialog keeps its shape while the user moves through the list.
void SaveOptionsDialog::UpdateEnabledControls() {
    const avi::CompressorInfo& info = SelectedCompressor();
    const avi::ControlsInEffect controls =
        avi::ControlsInEffectFor(info, keyFrames_->isChecked(), dataRate_->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(qualityLabel_), static_cast<QWidget*>(quality_),
                       static_cast<QWidget*>(qualityValue_)}) {
        w->setEnabled(controls.quality);
    }
    keyFrames_->setEnabled(controls.keyFrames);
    keyFrameEvery_->setEnabled(controls.keyFrameEvery);
    keyFrameUnit_->setEnabled(controls.keyFrameEvery);
    dataRate_->setEnabled(controls.dataRate);
    kilobytesPerSecond_->setEnabled(controls.bytesPerSecond);
    dataRateUnit_->setEnabled(controls.bytesPerSecond);
    configure_->setEnabled(!avi::CodecOptionsOf(info.handler).empty());
    about_->setEnabled(avi::HasAbout(info));
}

const avi::CompressorInfo& SaveOptionsDialog::SelectedCompressor() const {
    const auto& compressors = avi::AvailableCompressors();
    const int index = std::max(0, compressor_->currentIndex());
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
