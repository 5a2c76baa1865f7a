// The Configure dialog of one compressor: its own settings (avi/CodecOptions.h),
// one list per option.
#pragma once

#include <QDialog>
#include <vector>

#include "avi/CodecOptions.h"

class QComboBox;
class QLabel;

namespace avi {
struct CompressorInfo;
}

namespace avifile {

class CompressorSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // qualityInEffect: whether the main dialog's quality reaches the
    // compressor now; options that only change how it does are greyed otherwise.
    CompressorSettingsDialog(const avi::CompressorInfo& compressor,
                             const avi::CodecChoices& choices, bool qualityInEffect,
                             QWidget* parent);

    // The choices as the lists now show them.
    avi::CodecChoices Choices() const;

  private:
    void UpdateEnabledOptions();

    avi::FourCc handler_;
    bool qualityInEffect_;
    std::vector<QLabel*> labels_;
    std::vector<QComboBox*> lists_;
};

}  // namespace avifile
