// The modal "Video Compression" dialog behind AVISaveOptions.
#pragma once

#include <QDialog>

#include "platform/avifile/AviFile.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace avi {
struct CompressorInfo;
}

namespace avifile {

// Shows one options record as controls and turns the controls back into a
// record. It never touches the caller's record: the entry point decides
// whether the choice is written back.
class SaveOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // flags: ICMF_CHOOSE_KEYFRAME and ICMF_CHOOSE_DATARATE show those rows.
    SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options, QWidget* owner);

    // The record the dialog opened on, changed as the controls now say.
    AVICOMPRESSOPTIONS ChosenOptions() const;

  private:
    void BuildControls();
    void ShowOptions(const AVICOMPRESSOPTIONS& options);
    void OnCompressorChanged();
    void OnQualityChanged(int quality);
    void UpdateEnabledControls();
    const avi::CompressorInfo& SelectedCompressor() const;

    AVICOMPRESSOPTIONS opened_;
    bool showsKeyFrames_ = false;
    bool showsDataRate_ = false;
    QComboBox* compressor_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QSlider* quality_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QCheckBox* keyFrames_ = nullptr;
    QSpinBox* keyFrameEvery_ = nullptr;
    QLabel* keyFrameUnit_ = nullptr;
    QCheckBox* dataRate_ = nullptr;
    QSpinBox* kilobytesPerSecond_ = nullptr;
    QLabel* dataRateUnit_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace avifile
