// The Configure dialog of one compressor: its own settings (avi/CodecOptions.h),
// one list per option, in the frame that CompressorSettingsDialog.ui lays out.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "avi/CodecOptions.h"

class QComboBox;
class QLabel;

namespace Ui {
class CompressorSettingsDialog;
}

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
    ~CompressorSettingsDialog() override;

    // The choices as the lists now show them.
    avi::CodecChoices Choices() const;

  private:
    void AddOptionRows(const avi::CodecChoices& choices);
    void SetUpButtons();
    void UpdateEnabledOptions();

    avi::FourCc handler_;
    bool qualityInEffect_;
    std::unique_ptr<Ui::CompressorSettingsDialog> ui_;
    std::vector<QLabel*> labels_;
    std::vector<QComboBox*> lists_;
};

}  // namespace avifile
