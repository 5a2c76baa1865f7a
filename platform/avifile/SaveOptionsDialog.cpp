/*
 * Shows one AVICOMPRESSOPTIONS record as Qt controls and builds a record back from them. The combo
 * box lists AvailableCompressors in their order, so a row index and a catalogue index are the same
 * thing. The constructor keeps a copy of the record, builds the widgets, fills them from the
 * record and then sets which controls are enabled, in that order. ChosenOptions starts from that
 * copy and overwrites only what the visible controls govern. The quality slider holds the record's
 * raw value, and its label shows that value divided by 100.
 */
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
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"

namespace avifile {
namespace {

constexpr int kMaxQuality = static_cast<int>(avi::kMaxQuality);
constexpr int kQualityStep = 100;  // one percent per arrow key
// For a record that holds no choice yet.
constexpr int kDefaultQuality = static_cast<int>(avi::kDefaultQuality);
constexpr int kDefaultKeyFrameEvery = static_cast<int>(avi::kDefaultKeyFrameEvery);
constexpr int kDefaultKilobytesPerSecond = 1000;
constexpr int kMaxKeyFrameEvery = 9999;
constexpr int kMaxKilobytesPerSecond = 999999;
constexpr DWORD kBytesPerKilobyte = 1024;

// Clamping is done in DWORD before the int cast, so a huge DWORD cannot turn into a negative int;
// low and high must not be negative.
int ClampToRange(DWORD value, int low, int high) {
    return static_cast<int>(
        std::clamp<DWORD>(value, static_cast<DWORD>(low), static_cast<DWORD>(high)));
}

// Rounds to the nearest kilobyte: 1536 gives (1536+512)/1024 = 2, 1535 gives 1, and values under
// 512 give 0, which is clamped up to 1.
int KilobytesOf(DWORD bytesPerSecond) {
    return ClampToRange((bytesPerSecond + kBytesPerKilobyte / 2) / kBytesPerKilobyte, 1,
                        kMaxKilobytesPerSecond);
}

// Gives the combo row for handler; this holds only because BuildControls adds the rows in
// AvailableCompressors order.
int CompressorIndexOf(FOURCC handler) {
    const auto& compressors = avi::AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        if (compressors[i].handler == handler) {
            return static_cast<int>(i);
        }
    }
    return 0;  // handler 0 and handlers this build lacks mean Full Frames, the first entry
}

void SetFlag(DWORD& flags, DWORD flag, bool on) {
    flags = on ? (flags | flag) : (flags & ~flag);
}

QSpinBox* MakeSpinBox(int maximum) {
    auto* spin = new QSpinBox;
    spin->setRange(1, maximum);
    spin->setAlignment(Qt::AlignRight);
    // Wide enough for seven digits plus the arrow buttons, so 999999 shows in full.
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

// opened_ and the two show flags are declared before the widgets, so they are set before
// BuildControls reads them.
SaveOptionsDialog::SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options, QWidget* owner)
    : QDialog(owner),
      opened_(options),
      showsKeyFrames_((flags & ICMF_CHOOSE_KEYFRAME) != 0),
      showsDataRate_((flags & ICMF_CHOOSE_DATARATE) != 0) {
    setWindowTitle(QStringLiteral("Video Compression"));
    BuildControls();
    // Filling the controls can emit currentIndexChanged, but not when row 0 stays selected.
    ShowOptions(options);
    // So the enabled state is set explicitly here for every case.
    UpdateEnabledControls();
}

void SaveOptionsDialog::BuildControls() {
    compressor_ = new QComboBox;
    compressor_->setObjectName(QStringLiteral("compressor"));
    compressor_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const avi::CompressorInfo& info : avi::AvailableCompressors()) {
        // Item order must match AvailableCompressors, since SelectedCompressor reads by index; the
        // handler is also kept as item data.
        compressor_->addItem(QString::fromStdString(info.displayName),
                             QVariant::fromValue<uint>(info.handler));
    }
    auto* compressorLabel = new QLabel(QStringLiteral("&Compressor:"));
    compressorLabel->setBuddy(compressor_);

    quality_ = new QSlider(Qt::Horizontal);
    quality_->setObjectName(QStringLiteral("quality"));
    quality_->setRange(0, kMaxQuality);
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
    // The Return key accepts the dialog.
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(compressorLabel, 0, 0);
    grid->addWidget(compressor_, 0, 1, 1, 2);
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
    // The dialog is fixed to its contents, so hiding rows shrinks it instead of leaving gaps.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Rows the caller did not ask for are hidden, and ChosenOptions then leaves their fields as
    // opened.
    for (QWidget* w : {static_cast<QWidget*>(keyFrames_), static_cast<QWidget*>(keyFrameEvery_),
                       static_cast<QWidget*>(keyFrameUnit_)}) {
        w->setVisible(showsKeyFrames_);
    }
    for (QWidget* w : {static_cast<QWidget*>(dataRate_), static_cast<QWidget*>(kilobytesPerSecond_),
                       static_cast<QWidget*>(dataRateUnit_)}) {
        w->setVisible(showsDataRate_);
    }

    // Connected only after every widget exists: adding the first item emits currentIndexChanged,
    // and UpdateEnabledControls would otherwise reach widgets that are still null.
    connect(compressor_, &QComboBox::currentIndexChanged, this,
            &SaveOptionsDialog::OnCompressorChanged);
    connect(quality_, &QSlider::valueChanged, this, &SaveOptionsDialog::OnQualityChanged);
    connect(keyFrames_, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(dataRate_, &QCheckBox::toggled, this, &SaveOptionsDialog::UpdateEnabledControls);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SaveOptionsDialog::ShowOptions(const AVICOMPRESSOPTIONS& options) {
    // A record without the valid flag has never been through the dialog:
    // the settings it does not name get the defaults.
    const bool holdsChoice = (options.dwFlags & AVICOMPRESSF_VALID) != 0;
    compressor_->setCurrentIndex(CompressorIndexOf(options.fccHandler));
    // A nonzero quality is kept even without the valid flag; an unflagged 0 gets kDefaultQuality,
    // while a flagged 0 stays 0.
    const bool useRecordedQuality = holdsChoice || options.dwQuality != 0;
    quality_->setValue(useRecordedQuality ? ClampToRange(options.dwQuality, 0, kMaxQuality)
                                          : kDefaultQuality);
    // setValue emits nothing when the value is unchanged (for example 0), so the label is set
    // directly.
    OnQualityChanged(quality_->value());
    // An unflagged record starts with key frames on; a flagged one keeps its own choice.
    keyFrames_->setChecked((options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0 || !holdsChoice);
    // A value of 0 means the default; other values are clamped to 1..9999 to fit the spin box.
    keyFrameEvery_->setValue(options.dwKeyFrameEvery != 0
                                 ? ClampToRange(options.dwKeyFrameEvery, 1, kMaxKeyFrameEvery)
                                 : kDefaultKeyFrameEvery);
    // Data rate is on only when the record says so, even for a record that was never flagged.
    dataRate_->setChecked((options.dwFlags & AVICOMPRESSF_DATARATE) != 0);
    kilobytesPerSecond_->setValue(options.dwBytesPerSecond != 0
                                      ? KilobytesOf(options.dwBytesPerSecond)
                                      : kDefaultKilobytesPerSecond);
}

AVICOMPRESSOPTIONS SaveOptionsDialog::ChosenOptions() const {
    // Starting from the opened record keeps every field the dialog does not show, such as
    // lpFormat.
    AVICOMPRESSOPTIONS chosen = opened_;
    chosen.fccType = avi::MakeFourCc("vids");
    chosen.fccHandler = SelectedCompressor().handler;
    // Switching compressor clears the saved state, which was only meaningful to the old one.
    if (chosen.fccHandler != opened_.fccHandler) {
        // The saved settings belonged to the compressor that was chosen before.
        std::memset(chosen.compressorState, 0, sizeof chosen.compressorState);
    }
    // Quality is written even when the chosen compressor ignores it.
    chosen.dwQuality = static_cast<DWORD>(quality_->value());
    // A hidden row leaves both the flag and the value exactly as they were opened.
    if (showsKeyFrames_) {
        SetFlag(chosen.dwFlags, AVICOMPRESSF_KEYFRAMES, keyFrames_->isChecked());
        chosen.dwKeyFrameEvery = static_cast<DWORD>(keyFrameEvery_->value());
    }
    if (showsDataRate_) {
        SetFlag(chosen.dwFlags, AVICOMPRESSF_DATARATE, dataRate_->isChecked());
        // Kilobytes are a rounded view of the record: an untouched value keeps its exact bytes.
        const bool rateUnchanged =
            opened_.dwBytesPerSecond != 0 &&
            kilobytesPerSecond_->value() == KilobytesOf(opened_.dwBytesPerSecond);
        if (!rateUnchanged) {
            chosen.dwBytesPerSecond =
                static_cast<DWORD>(kilobytesPerSecond_->value()) * kBytesPerKilobyte;
        }
    }
    // Marks the record as a real choice, so reopening it keeps a zero quality and an unchecked
    // key-frame box.
    chosen.dwFlags |= AVICOMPRESSF_VALID;
    return chosen;
}

void SaveOptionsDialog::OnCompressorChanged() {
    UpdateEnabledControls();
}

void SaveOptionsDialog::OnQualityChanged(int quality) {
    // Integer division: 7550 shows as 75.
    qualityValue_->setText(QString::number(quality / kQualityStep));
}

// Settings that the chosen compressor ignores stay visible, greyed, so the
// dialog keeps its shape while the user moves through the list.
void SaveOptionsDialog::UpdateEnabledControls() {
    const avi::CompressorInfo& info = SelectedCompressor();
    for (QWidget* w : {static_cast<QWidget*>(qualityLabel_), static_cast<QWidget*>(quality_),
                       static_cast<QWidget*>(qualityValue_)}) {
        w->setEnabled(info.usesQuality);
    }
    keyFrames_->setEnabled(info.usesKeyFrames);
    // A spin box is usable only when the compressor honours the setting and its box is checked;
    // its unit label follows the spin box.
    keyFrameEvery_->setEnabled(info.usesKeyFrames && keyFrames_->isChecked());
    keyFrameUnit_->setEnabled(keyFrameEvery_->isEnabled());
    dataRate_->setEnabled(info.usesDataRate);
    kilobytesPerSecond_->setEnabled(info.usesDataRate && dataRate_->isChecked());
    dataRateUnit_->setEnabled(kilobytesPerSecond_->isEnabled());
}

const avi::CompressorInfo& SaveOptionsDialog::SelectedCompressor() const {
    const auto& compressors = avi::AvailableCompressors();
    // currentIndex is -1 for an empty combo; at() then throws if the catalogue is also empty.
    const int index = std::max(0, compressor_->currentIndex());
    return compressors.at(static_cast<std::size_t>(index));
}

}  // namespace avifile
